// Runs the program under test as a child process, for the end-to-end
// robustness tests and the listing benchmark: its environment as given,
// standard input streamed from a generator through a pipe (so that no input
// is ever held whole), its standard output captured or sent to a chosen
// sink, its standard error captured, and its own resource use from wait4.
// POSIX only.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace child_process {

// Fills `buffer` with at most `size` bytes of input; 0 ends the input.
using InputGenerator = std::function<std::size_t(char* buffer, std::size_t size)>;

enum class OutputTarget {
    pipe,         // all of it is kept
    pipe_closed,  // the reader goes away after `keep_bytes`, as `| head -c N`
    dev_full,     // every write fails with ENOSPC
    dev_null,     // nothing is kept
    file,         // Options::output_file, truncated first
    terminal,     // a pseudo-terminal in raw mode; all of it is kept
    // Read and thrown away every 200 us instead of at every write: a reader
    // that waits in read(2) is woken by nearly every line from another CPU,
    // and what that costs varies by a third between runs, drowning the
    // writer's own cost. The pipe holds a megabyte, far more than a pause's
    // worth, so the writer never waits for the reader.
    pipe_paced,
};

struct Options {
    std::string binary;
    // Optional program that starts the binary, given its path first (an
    // emulator wrapper); empty: the binary is started itself.
    std::string runner;
    std::vector<std::string> arguments;  // after the binary's path
    // Variables to set or, with no value, to remove; the rest is inherited.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    InputGenerator input;   // empty: no input at all
    std::string directory;  // the child's working directory; empty: ours
    OutputTarget output = OutputTarget::pipe;
    std::size_t keep_bytes = 0;
    std::string output_file;  // for OutputTarget::file
    // The one CPU the child runs on; empty: wherever ours may run.
    std::optional<int> cpu;
    std::chrono::seconds time_limit{60};
    // The program's own ends of its input and output pipes non-blocking,
    // as a parent that shares them may leave them.
    bool nonblocking_pipes = false;
    // The input's first byte is written only this long after the start.
    std::chrono::milliseconds input_delay{0};
    // The output's reader takes its first byte only this long after the
    // start, so that the pipe fills up meanwhile.
    std::chrono::milliseconds output_pause{0};
};

struct Result {
    std::string output;
    std::string errors;
    int status = -1;  // exit status, or 128 + signal
    bool timed_out = false;
    double wall_seconds = 0;
    double cpu_seconds = 0;     // user + system, the child's own
    long peak_rss_kib = 0;      // ru_maxrss of the child
    std::size_t input_fed = 0;  // bytes the child's pipe accepted
    // pipe_closed: from the reader's going away to the child's end.
    double seconds_after_close = 0;
};

inline std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline std::vector<std::string> build_environment(const Options& options) {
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

inline double seconds_of(const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; }

inline Result run(const Options& options) {
    Result result;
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

    int in_pipe[2], out_pipe[2], err_pipe[2];
    if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0 ||
        pipe2(err_pipe, O_CLOEXEC) != 0) {
        result.errors = "pipe failed";
        return result;
    }
    // The child writes to the pipe's far end, or to the terminal's.
    int terminal = -1;
    int child_out = out_pipe[1];
    if (options.output == OutputTarget::terminal) {
        terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        const char* name =
            terminal >= 0 && grantpt(terminal) == 0 && unlockpt(terminal) == 0 ? ptsname(terminal) : nullptr;
        // O_NOCTTY: the terminal is the child's standard output, never its console.
        const int slave = name != nullptr ? open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
        if (slave < 0) {
            result.errors = "cannot open a pseudo-terminal";
            for (const int fd :
                 {terminal, in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]})
                if (fd >= 0) close(fd);
            return result;
        }
        termios settings{};
        if (tcgetattr(slave, &settings) == 0) {
            cfmakeraw(&settings);
            tcsetattr(slave, TCSANOW, &settings);
        }
        close(out_pipe[0]);
        close(out_pipe[1]);
        out_pipe[0] = terminal;
        out_pipe[1] = child_out = slave;
    }
    if (options.nonblocking_pipes) {
        fcntl(in_pipe[0], F_SETFL, O_NONBLOCK);
        fcntl(out_pipe[1], F_SETFL, O_NONBLOCK);
    }
    if (options.output == OutputTarget::pipe_paced) {
        fcntl(out_pipe[1], F_SETPIPE_SZ, 1 << 20);
        fcntl(out_pipe[0], F_SETFL, O_NONBLOCK);
    }
    // Whatever the child cannot do before it runs the binary comes back as
    // an errno through this pipe, which exec closes.
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        result.errors = "pipe failed";
        return result;
    }
    // fork, not posix_spawn: a child that borrows our memory until exec, as
    // posix_spawn's does, inherits our peak resident size in its own.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        // A session of its own: no controlling terminal, so the key wait
        // ends at once; and SIGPIPE at its default, whatever the test
        // runner set. Only async-signal-safe calls from here on.
        setsid();
        signal(SIGPIPE, SIG_DFL);
        if (options.cpu) {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(*options.cpu, &one);
            sched_setaffinity(0, sizeof one, &one);
        }
        int out = child_out;
        switch (options.output) {
        // Linux's and the BSDs' device that refuses every write with ENOSPC.
        case OutputTarget::dev_full: out = open("/dev/full", O_WRONLY | O_CLOEXEC); break;
        case OutputTarget::dev_null: out = open("/dev/null", O_WRONLY | O_CLOEXEC); break;
        case OutputTarget::file:
            out = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            break;
        default: break;
        }
        if (out >= 0 && dup2(in_pipe[0], 0) == 0 && dup2(out, 1) == 1 && dup2(err_pipe[1], 2) == 2 &&
            (options.directory.empty() || chdir(options.directory.c_str()) == 0))
            execve(argv[0], argv.data(), envp.data());
        const int error = errno;
        (void)!write(report[1], &error, sizeof error);
        _exit(127);
    }
    close(report[1]);
    int start_error = pid < 0 ? errno : 0;
    if (pid > 0) {
        while (read(report[0], &start_error, sizeof start_error) < 0 && errno == EINTR) {
        }
    }
    close(report[0]);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    if (start_error != 0) {
        result.errors = std::string("cannot start ") + argv[0] + ": " + std::strerror(start_error);
        if (pid > 0) waitpid(pid, nullptr, 0);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }

    // Our writes to a program that stopped reading must not end the test.
    signal(SIGPIPE, SIG_IGN);
    int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
    fcntl(in_fd, F_SETFL, O_NONBLOCK);
    if (!options.input) {
        close(in_fd);
        in_fd = -1;
    }
    if (options.output == OutputTarget::pipe_closed && options.keep_bytes == 0) {
        close(out_fd);
        out_fd = -1;
    }
    std::optional<std::chrono::steady_clock::time_point> closed;
    if (options.output == OutputTarget::pipe_closed && out_fd < 0) closed = std::chrono::steady_clock::now();
    const bool paced = options.output == OutputTarget::pipe_paced;

    std::vector<char> pending(1 << 16);
    std::size_t pending_at = 0, pending_size = 0;
    char chunk[1 << 16];
    const auto deadline = start + options.time_limit;
    while (out_fd >= 0 || err_fd >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            result.timed_out = true;
            kill(pid, SIGKILL);
            break;
        }
        // A stream still held back is not watched; the poll wakes up when
        // its time comes.
        const auto now = std::chrono::steady_clock::now();
        int timeout_ms = 500;
        const auto held_back = [&](std::chrono::milliseconds delay) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(start + delay - now).count();
            if (left > 0) timeout_ms = std::min(timeout_ms, static_cast<int>(left));
            return left > 0;
        };
        pollfd fds[3];
        nfds_t count = 0;
        if (paced && out_fd >= 0) {
            ssize_t n;
            while ((n = read(out_fd, chunk, sizeof chunk)) > 0) {
            }
            if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                close(out_fd);
                out_fd = -1;
            } else {
                const timespec pause{0, 200000};
                nanosleep(&pause, nullptr);
            }
            if (out_fd < 0 && err_fd < 0) break;
        }
        if (out_fd >= 0 && !paced && !held_back(options.output_pause)) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0 && !held_back(options.input_delay)) fds[count++] = {in_fd, POLLOUT, 0};
        if (paced && out_fd >= 0) timeout_ms = 0;
        if (poll(fds, count, timeout_ms) < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                // Keep the pipe full: write until it would block.
                for (;;) {
                    if (pending_at == pending_size) {
                        pending_at = 0;
                        pending_size = options.input(pending.data(), pending.size());
                        if (pending_size == 0) {
                            close(in_fd);
                            in_fd = -1;
                            break;
                        }
                    }
                    const ssize_t n = write(in_fd, pending.data() + pending_at, pending_size - pending_at);
                    if (n > 0) {
                        pending_at += static_cast<std::size_t>(n);
                        result.input_fed += static_cast<std::size_t>(n);
                        continue;
                    }
                    if (n < 0 && (errno == EAGAIN || errno == EINTR)) break;
                    // The program closed its input: it read all it wanted.
                    close(in_fd);
                    in_fd = -1;
                    break;
                }
                continue;
            }
            const bool is_out = fds[i].fd == out_fd;
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            std::string& sink = is_out ? result.output : result.errors;
            if (n > 0) sink.append(chunk, static_cast<std::size_t>(n));
            const bool reader_done = is_out && options.output == OutputTarget::pipe_closed &&
                                     result.output.size() >= options.keep_bytes;
            // A terminal's master reads EIO once the child's end is closed.
            if (n == 0 || (n < 0 && errno != EINTR) || reader_done) {
                close(fds[i].fd);
                (is_out ? out_fd : err_fd) = -1;
                if (reader_done) closed = std::chrono::steady_clock::now();
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    if (out_fd >= 0) close(out_fd);
    if (err_fd >= 0) close(err_fd);

    int wait_status = 0;
    rusage usage{};
    while (wait4(pid, &wait_status, 0, &usage) < 0 && errno == EINTR) {
    }
    const auto end = std::chrono::steady_clock::now();
    result.wall_seconds = std::chrono::duration<double>(end - start).count();
    if (closed) result.seconds_after_close = std::chrono::duration<double>(end - *closed).count();
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.cpu_seconds = seconds_of(usage.ru_utime) + seconds_of(usage.ru_stime);
    result.peak_rss_kib = usage.ru_maxrss;
    return result;
}

// --- Input generators ---------------------------------------------------------

// Pieces of input, each a text repeated a number of times, streamed in order.
struct Piece {
    std::string text;
    std::size_t times = 1;
};

class PieceStream {
public:
    explicit PieceStream(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

    std::size_t operator()(char* buffer, std::size_t size) {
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

private:
    std::vector<Piece> pieces_;
    std::size_t piece_ = 0;
    std::size_t repeat_ = 0;
    std::size_t offset_ = 0;
};

// `count` copies of `c`, in 64 KiB blocks.
inline std::vector<Piece> repeated(char c, std::size_t count) {
    constexpr std::size_t block = 1 << 16;
    return {{std::string(block, c), count / block}, {std::string(count % block, c), 1}};
}

}  // namespace child_process
