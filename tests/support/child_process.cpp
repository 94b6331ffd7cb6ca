#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>

extern char** environ;

namespace child_process {

namespace {

// Owns one descriptor: every way out of a step closes what it opened.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

bool make_pipe(Pipe& pipe) {
    int fds[2];
#ifdef __APPLE__
    // No pipe2 there. The harness starts children from one thread, so no
    // start can come between the pipe and its flags.
    if (::pipe(fds) != 0) return false;
    pipe.read = Descriptor(fds[0]);
    pipe.write = Descriptor(fds[1]);
    return fcntl(fds[0], F_SETFD, FD_CLOEXEC) == 0 && fcntl(fds[1], F_SETFD, FD_CLOEXEC) == 0;
#else
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    pipe.read = Descriptor(fds[0]);
    pipe.write = Descriptor(fds[1]);
    return true;
#endif
}

// A started child and our ends of its streams. Until it is reaped, its end
// kills and reaps it, so that no path leaves a child behind.
struct Child {
    pid_t pid = -1;
    std::chrono::steady_clock::time_point start;
    Descriptor input;   // our end of its standard input
    Descriptor output;  // our end of its standard output, when we read it
    Descriptor errors;  // our end of its standard error
    std::optional<std::chrono::steady_clock::time_point> reader_gone;

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
};

std::vector<std::string> build_environment(const Options& options) {
    std::vector<std::string> result;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view text{*entry};
        bool replaced = false;
        for (const auto& [name, value] : options.environment)
            replaced = replaced || (text.size() > name.size() && text.substr(0, name.size()) == name &&
                                    text[name.size()] == '=');
        if (!replaced) result.emplace_back(text);
    }
    for (const auto& [name, value] : options.environment)
        if (value) result.push_back(name + "=" + *value);
    return result;
}

std::string failed(const std::string& what) { return what + ": " + std::strerror(errno); }

// A pseudo-terminal in raw mode: the master for us, the slave for the child.
bool open_terminal(Descriptor& master, Descriptor& slave) {
    master = Descriptor(posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
    const char* name =
        master && grantpt(master.get()) == 0 && unlockpt(master.get()) == 0 ? ptsname(master.get()) : nullptr;
    // O_NOCTTY: the terminal is the child's standard output, never its console.
    if (name != nullptr) slave = Descriptor(open(name, O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!slave) return false;
    termios settings{};
    if (tcgetattr(slave.get(), &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(slave.get(), TCSANOW, &settings);
    }
    return true;
}

// Opens the streams and starts the child; false, with the reason in
// `result.errors`, when it could not be started.
bool start(const Options& options, Child& child, Result& result) {
    std::vector<std::string> env_strings = build_environment(options);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::string binary = options.binary;
    std::string runner = options.runner;
    std::vector<char*> argv;
    if (!runner.empty()) argv.push_back(runner.data());
    argv.push_back(binary.data());
    std::vector<std::string> arguments = options.arguments;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    Pipe input, errors;
    if (!make_pipe(input) || !make_pipe(errors)) {
        result.errors = failed("pipe");
        return false;
    }
    // The child's standard output: a pipe's far end, a terminal's, or a sink.
    Descriptor ours, theirs;
    int child_out = -1;
    switch (options.output) {
    case OutputTarget::pipe:
    case OutputTarget::pipe_closed: {
        Pipe output;
        if (!make_pipe(output)) {
            result.errors = failed("pipe");
            return false;
        }
        ours = std::move(output.read);
        theirs = std::move(output.write);
        break;
    }
    case OutputTarget::terminal:
        if (!open_terminal(ours, theirs)) {
            result.errors = failed("cannot open a pseudo-terminal");
            return false;
        }
        break;
    // Linux's and the BSDs' device that refuses every write with ENOSPC.
    case OutputTarget::dev_full: theirs = Descriptor(open("/dev/full", O_WRONLY | O_CLOEXEC)); break;
    case OutputTarget::dev_null: theirs = Descriptor(open("/dev/null", O_WRONLY | O_CLOEXEC)); break;
    case OutputTarget::file:
        theirs =
            Descriptor(open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        break;
    case OutputTarget::descriptor: child_out = options.output_descriptor; break;
    }
    if (theirs) child_out = theirs.get();
    if (child_out < 0) {
        if (options.output == OutputTarget::descriptor) errno = EBADF;
        result.errors = failed("cannot open the output");
        return false;
    }
    if (options.nonblocking_pipes) {
        fcntl(input.read.get(), F_SETFL, O_NONBLOCK);
        fcntl(child_out, F_SETFL, O_NONBLOCK);
    }
    // Whatever the child cannot do before it runs the binary comes back as
    // an errno through this pipe, which exec closes.
    Pipe report;
    if (!make_pipe(report)) {
        result.errors = failed("pipe");
        return false;
    }
    // fork, not posix_spawn: a child that borrows our memory until exec, as
    // posix_spawn's does, inherits our peak resident size in its own.
    child.start = std::chrono::steady_clock::now();
    child.pid = fork();
    if (child.pid == 0) {
        // A session of its own: no controlling terminal, so the key wait
        // ends at once; and SIGPIPE at its default, whatever the test
        // runner set. Only async-signal-safe calls from here on.
        setsid();
        signal(SIGPIPE, SIG_DFL);
        if (options.in_child) options.in_child();
        if (dup2(input.read.get(), 0) == 0 && dup2(child_out, 1) == 1 && dup2(errors.write.get(), 2) == 2 &&
            (options.directory.empty() || chdir(options.directory.c_str()) == 0))
            execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        (void)!write(report.write.get(), &error, sizeof error);
        _exit(127);
    }
    if (child.pid < 0) {
        result.errors = failed("fork");
        return false;
    }
    report.write.reset();
    int start_error = 0;
    while (read(report.read.get(), &start_error, sizeof start_error) < 0 && errno == EINTR) {
    }
    if (start_error != 0) {
        result.errors = std::string("cannot start ") + argv[0] + ": " + std::strerror(start_error);
        return false;
    }
    child.input = std::move(input.write);
    child.output = std::move(ours);
    child.errors = std::move(errors.read);
    // The child's ends close here, so that its end shows as ours reading 0.
    return true;
}

// Feeds the input and drains the output until both output streams end or
// time runs out.
void pump(const Options& options, Child& child, Result& result) {
    // Our writes to a program that stopped reading must not end the test.
    signal(SIGPIPE, SIG_IGN);
    fcntl(child.input.get(), F_SETFL, O_NONBLOCK);
    if (!options.input) child.input.reset();
    if (options.output == OutputTarget::pipe_closed && options.keep_bytes == 0) {
        child.output.reset();
        child.reader_gone = std::chrono::steady_clock::now();
    }

    std::vector<char> pending(1 << 16);
    std::size_t pending_at = 0, pending_size = 0;
    std::vector<char> chunk(1 << 16);
    const auto deadline = child.start + options.time_limit;
    while (child.output || child.errors) {
        const auto now = std::chrono::steady_clock::now();
        if (now > deadline) {
            result.timed_out = true;
            kill(child.pid, SIGKILL);
            return;
        }
        // A stream still held back is not watched; the poll wakes up when
        // its time comes.
        int timeout_ms = 500;
        const auto held_back = [&](std::chrono::milliseconds delay) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(child.start + delay - now).count();
            if (left > 0) timeout_ms = std::min(timeout_ms, static_cast<int>(left));
            return left > 0;
        };
        pollfd fds[3];
        nfds_t count = 0;
        if (child.output && !held_back(options.output_pause)) fds[count++] = {child.output.get(), POLLIN, 0};
        if (child.errors) fds[count++] = {child.errors.get(), POLLIN, 0};
        if (child.input && !held_back(options.input_delay)) fds[count++] = {child.input.get(), POLLOUT, 0};
        if (poll(fds, count, timeout_ms) < 0 && errno != EINTR) return;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == child.input.get()) {
                // Keep the pipe full: write until it would block.
                for (;;) {
                    if (pending_at == pending_size) {
                        pending_at = 0;
                        pending_size = options.input(pending.data(), pending.size());
                        if (pending_size == 0) {
                            child.input.reset();
                            break;
                        }
                    }
                    const ssize_t n =
                        write(child.input.get(), pending.data() + pending_at, pending_size - pending_at);
                    if (n > 0) {
                        pending_at += static_cast<std::size_t>(n);
                        result.input_fed += static_cast<std::size_t>(n);
                        continue;
                    }
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
                    // The program closed its input: it read all it wanted.
                    child.input.reset();
                    break;
                }
                continue;
            }
            const bool is_out = fds[i].fd == child.output.get();
            const ssize_t n = read(fds[i].fd, chunk.data(), chunk.size());
            std::string& sink = is_out ? result.output : result.errors;
            if (n > 0) sink.append(chunk.data(), static_cast<std::size_t>(n));
            const bool reader_done = is_out && options.output == OutputTarget::pipe_closed &&
                                     result.output.size() >= options.keep_bytes;
            // A terminal's master reads EIO once the child's end is closed.
            if (n == 0 || (n < 0 && errno != EINTR) || reader_done) {
                (is_out ? child.output : child.errors).reset();
                if (reader_done) child.reader_gone = std::chrono::steady_clock::now();
            }
        }
    }
}

double seconds_of(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// Closes our ends and waits for the child's end and its resource use.
void reap(Child& child, Result& result) {
    child.input.reset();
    child.output.reset();
    child.errors.reset();
    int wait_status = 0;
    rusage usage{};
    while (wait4(child.pid, &wait_status, 0, &usage) < 0 && errno == EINTR) {
    }
    child.pid = -1;
    const auto end = std::chrono::steady_clock::now();
    result.wall_seconds = std::chrono::duration<double>(end - child.start).count();
    if (child.reader_gone)
        result.seconds_after_close = std::chrono::duration<double>(end - *child.reader_gone).count();
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    result.peak_rss_kib = usage.ru_maxrss;
}

}  // namespace

Result run(const Options& options) {
    Result result;
    Child child;
    if (!start(options, child, result)) return result;
    pump(options, child, result);
    reap(child, result);
    return result;
}

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string make_temp_directory(const std::string& prefix) {
    const std::string tmp = env_or_empty("TMPDIR");
    std::string pattern = (tmp.empty() ? std::string("/tmp") : tmp) + "/" + prefix + "XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

std::size_t PieceStream::operator()(char* buffer, std::size_t size) {
    std::size_t placed = 0;
    while (placed < size && piece_ < pieces_.size()) {
        const Piece& piece = pieces_[piece_];
        if (repeat_ == piece.times || piece.text.empty()) {
            ++piece_;
            repeat_ = 0;
            offset_ = 0;
            continue;
        }
        const std::size_t count = std::min(size - placed, piece.text.size() - offset_);
        std::memcpy(buffer + placed, piece.text.data() + offset_, count);
        placed += count;
        offset_ += count;
        if (offset_ == piece.text.size()) {
            offset_ = 0;
            ++repeat_;
        }
    }
    return placed;
}

std::vector<Piece> repeated(char c, std::size_t count) {
    constexpr std::size_t block = 1 << 16;
    return {{std::string(block, c), count / block}, {std::string(count % block, c), 1}};
}

}  // namespace child_process
