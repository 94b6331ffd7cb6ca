// POSIX backend of host_services: the interpreter through posix_spawn and
// the key wait in raw mode on the controlling terminal.
#include "console/host_services.h"

#include "console/search_path.h"
#include "console/terminal_keys.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

// --- Interpreter launch ----------------------------------------------------

constexpr const char* interpreter_variable = "COMSPEC";
constexpr const char* search_path_variable = "PATH";
constexpr const char* fallback_interpreter = "cmd.exe";
constexpr const char* run_switch = "/c";
constexpr std::int32_t not_started = -1;
// A child ended by a signal reports as a shell would: 128 + the signal.
constexpr std::int32_t signal_status_base = 128;

bool is_not_found(int error) {
    return error == ENOENT || error == ENOTDIR || error == EACCES;
}

// Whether `file` can be started at all: an executable regular file. A
// miss then costs a stat instead of a process start, and it is known as a
// miss also where a process start cannot report a failed exec (under an
// emulator, say).
bool is_program_file(const std::string& file) {
    struct stat status {};
    return stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && access(file.c_str(), X_OK) == 0;
}

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    bool ready = false;

    SpawnAttributes() {
        if (posix_spawnattr_init(&attributes) != 0) return;
        // We ignore SIGPIPE for ourselves; the interpreter must not inherit
        // that, nor any signal we happen to block.
        sigset_t defaults;
        sigset_t mask;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        sigemptyset(&mask);
        ready = posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
                posix_spawnattr_setsigmask(&attributes, &mask) == 0 &&
                posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) == 0;
        if (!ready) posix_spawnattr_destroy(&attributes);
    }
    ~SpawnAttributes() {
        if (ready) posix_spawnattr_destroy(&attributes);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
};

std::int32_t wait_for_child(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) return not_started;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return signal_status_base + WTERMSIG(status);
    return not_started;
}

// Starts `file` and waits for it. Returns the spawn error, 0 on a start;
// glibc reports a failed exec here too and has already reaped that child.
int spawn_and_wait(const SpawnAttributes& attributes, const std::string& file, const char* name,
                   std::string_view command_text, std::int32_t& status) {
    std::string argument0 = name;
    std::string argument1 = run_switch;
    std::string argument2{command_text};
    char* const arguments[] = {argument0.data(), argument1.data(), argument2.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, file.c_str(), nullptr, &attributes.attributes, arguments, environ);
    if (error == 0) status = wait_for_child(child);
    return error;
}

// The fallback name is looked for only in the absolute directories PATH
// lists, never under the working directory.
std::int32_t run_from_search_path(const SpawnAttributes& attributes, std::string_view command_text) {
    const char* search_path = std::getenv(search_path_variable);
    if (search_path == nullptr) return not_started;
    for (const std::string_view directory : search_directories(search_path, PathStyle::posix)) {
        std::string file{directory};
        file += '/';
        file += fallback_interpreter;
        if (!is_program_file(file)) continue;
        std::int32_t status = not_started;
        const int error = spawn_and_wait(attributes, file, fallback_interpreter, command_text, status);
        if (error == 0) return status;
        if (!is_not_found(error)) return not_started;
    }
    return not_started;
}

// --- Key wait --------------------------------------------------------------
//
// The terminal is borrowed: its mode comes back on every way out. A wait
// that starts in a background job first waits for the foreground, so the
// mode it saves is the one its user will get back; a stop (SIGTSTP) puts
// the mode back first, and a continue takes the terminal again; every
// signal that would end the program puts the mode back and then ends it
// with that same signal.

constexpr const char* console_device = "/dev/tty";
constexpr std::int32_t no_input = -1;
// How long the rest of an escape sequence may take to follow its ESC.
constexpr int escape_wait_ms = 50;

enum class DeviceState { not_opened, open, failed };

struct ConsoleInput {
    DeviceState state = DeviceState::not_opened;
    int fd = -1;
    std::int32_t pending_code = -1;
};

ConsoleInput console_input;

// What the signal handlers need to put the terminal back. Written only
// while those signals are blocked, and before `terminal_armed` is set.
int terminal_fd = -1;
termios terminal_saved{};
std::atomic<bool> terminal_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// Set when the process is continued after a stop: the wait then takes the
// terminal again, whose mode the shell may have changed meanwhile.
volatile std::sig_atomic_t continued = 0;

// Catchable signals whose default action ends the process; the real-time
// ones are added when the handlers go in. SIGPIPE is not here: it stays
// ignored.
constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef __linux__
    // Elsewhere these are ignored by default, or do not exist.
    SIGSTKFLT, SIGIO, SIGPWR,
#endif
};

// Puts the saved mode back from a handler, but only while the terminal is
// ours: a shell that has taken it back has set its own mode. SIGTTOU is
// blocked in every handler, so this never stops the process.
void restore_from_handler() {
    if (!terminal_armed.load(std::memory_order_acquire)) return;
    if (tcgetpgrp(terminal_fd) != getpgrp()) return;
    tcsetattr(terminal_fd, TCSANOW, &terminal_saved);
}

extern "C" void on_ending_signal(int signal_number) {
    restore_from_handler();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, nullptr);
    // Still blocked in this handler; delivered with the default action
    // once the handler returns.
    raise(signal_number);
}

extern "C" void on_stop_signal(int) {
    const int saved_errno = errno;
    restore_from_handler();
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    struct sigaction ours {};
    sigaction(SIGTSTP, &default_action, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    raise(SIGTSTP);
    // Stops here, as soon as the signal is unblocked, until continued.
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(SIGTSTP, &ours, nullptr);
    continued = 1;
    errno = saved_errno;
}

extern "C" void on_continue_signal(int) { continued = 1; }

// The handlers for the length of one wait. Stop and continue are blocked
// except while the wait sleeps in `wait_mask`, so that a continue can never
// slip in between a look at `continued` and the sleep.
class WaitSignals {
public:
    WaitSignals() {
        sigset_t handled;
        sigemptyset(&handled);
        std::vector<int> numbers(std::begin(ending_signals), std::end(ending_signals));
        for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
        for (int number : numbers) sigaddset(&handled, number);
        sigaddset(&handled, SIGTSTP);
        sigaddset(&handled, SIGCONT);
        sigaddset(&handled, SIGTTOU);

        sigset_t stop_and_continue;
        sigemptyset(&stop_and_continue);
        sigaddset(&stop_and_continue, SIGTSTP);
        sigaddset(&stop_and_continue, SIGCONT);
        sigprocmask(SIG_BLOCK, &stop_and_continue, &previous_mask_);
        wait_mask_ = previous_mask_;
        sigdelset(&wait_mask_, SIGTSTP);
        sigdelset(&wait_mask_, SIGCONT);

        for (int number : numbers) install(number, on_ending_signal, handled);
        install(SIGTSTP, on_stop_signal, handled);
        install(SIGCONT, on_continue_signal, handled);
        continued = 0;
    }

    ~WaitSignals() {
        for (const Installed& entry : installed_) sigaction(entry.number, &entry.previous, nullptr);
        sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
    }

    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

    const sigset_t& wait_mask() const { return wait_mask_; }

private:
    struct Installed {
        int number;
        struct sigaction previous;
    };

    void install(int number, void (*handler)(int), const sigset_t& mask) {
        Installed entry{number, {}};
        if (sigaction(number, nullptr, &entry.previous) != 0) return;
        // An ignored signal neither ends nor stops the program: leave it so.
        if (!(entry.previous.sa_flags & SA_SIGINFO) && entry.previous.sa_handler == SIG_IGN) return;
        struct sigaction action {};
        action.sa_handler = handler;
        action.sa_mask = mask;
        if (sigaction(number, &action, nullptr) == 0) installed_.push_back(entry);
    }

    sigset_t previous_mask_{};
    sigset_t wait_mask_{};
    std::vector<Installed> installed_;
};

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

termios raw_mode_of(const termios& mode) {
    termios raw = mode;
    raw.c_lflag &= ~(ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK | ECHONL);
#ifdef ECHOCTL
    raw.c_lflag &= ~ECHOCTL;
#endif
#ifdef ECHOPRT
    raw.c_lflag &= ~ECHOPRT;
#endif
#ifdef ECHOKE
    raw.c_lflag &= ~ECHOKE;
#endif
    // Enter must stay 13, Ctrl+S and Ctrl+Q ordinary keys, and bytes
    // above 127 whole.
    raw.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// Blocks the given signals for one scope.
class BlockedSignals {
public:
    explicit BlockedSignals(const sigset_t& signals) { sigprocmask(SIG_BLOCK, &signals, &previous_); }
    ~BlockedSignals() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    BlockedSignals(const BlockedSignals&) = delete;
    BlockedSignals& operator=(const BlockedSignals&) = delete;

private:
    sigset_t previous_{};
};

// Raw mode for the length of one wait. Restores only what it changed.
class RawMode {
public:
    explicit RawMode(int fd) : fd_(fd) {}

    ~RawMode() {
        if (!terminal_armed.load(std::memory_order_relaxed)) return;
        tcsetattr(fd_, TCSANOW, &saved_);
        terminal_armed.store(false, std::memory_order_release);
    }

    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Takes the terminal, at the start and again after a continue. A mode
    // someone else set meanwhile (a shell, after a stop) is the one to give
    // back; our own raw mode, still there after SIGSTOP, is not.
    bool take() {
        sigset_t all;
        sigfillset(&all);
        for (;;) {
            // In a background job this stops the process (SIGTTOU) until the
            // shell hands it the terminal.
            if (tcdrain(fd_) != 0) {
                if (errno == EINTR) continue;
                return false;
            }
            const BlockedSignals blocked(all);
            // Lost the terminal again in between: wait once more.
            if (tcgetpgrp(fd_) != getpgrp()) continue;
            termios current{};
            if (tcgetattr(fd_, &current) != 0) return false;
            const bool armed = terminal_armed.load(std::memory_order_relaxed);
            if (!armed || !same_mode(current, raw_)) saved_ = current;
            raw_ = raw_mode_of(saved_);
            // TCSANOW: keys already typed must stay queued.
            if (tcsetattr(fd_, TCSANOW, &raw_) != 0) return false;
            terminal_fd = fd_;
            terminal_saved = saved_;
            terminal_armed.store(true, std::memory_order_release);
            return true;
        }
    }

private:
    int fd_;
    termios saved_{};
    termios raw_{};
};

// Sleeps until the terminal has a byte, for at most `timeout_ms` (-1: no
// limit), with stop and continue let through. 1: a byte, 0: none in time,
// -1: interrupted (errno EINTR) or failed.
int wait_for_input(int fd, int timeout_ms, const sigset_t& wait_mask) {
    pollfd watched{fd, POLLIN, 0};
    timespec timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000000L};
    const int ready = ppoll(&watched, 1, timeout_ms < 0 ? nullptr : &timeout, &wait_mask);
    return ready > 0 ? 1 : ready;
}

// Reads one press whole, one byte at a time, so that nothing after it is
// taken from the terminal.
std::int32_t read_key(int fd, RawMode& raw_mode, const sigset_t& wait_mask) {
    char buffer[max_key_sequence];
    std::size_t length = 0;
    bool input_idle = false;
    for (;;) {
        if (continued) {
            continued = 0;
            if (!raw_mode.take()) return no_input;
        }
        if (length > 0) {
            const KeyDecoding decoded = decode_terminal_key({buffer, length}, input_idle);
            if (decoded.outcome == KeyScan::key) {
                console_input.pending_code = decoded.pending_code;
                return decoded.code;
            }
            if (decoded.outcome == KeyScan::skip) {
                std::memmove(buffer, buffer + decoded.consumed, length - decoded.consumed);
                length -= decoded.consumed;
                continue;
            }
        }
        // While the press so far may still be all of it, wait only briefly.
        const bool may_be_whole = length > 0 && !input_idle;
        const int ready = wait_for_input(fd, may_be_whole ? escape_wait_ms : -1, wait_mask);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return no_input;
        if (ready == 0) {
            input_idle = true;
            continue;
        }
        const ssize_t count = read(fd, buffer + length, 1);
        if (count < 0 && errno == EINTR) continue;
        // End of file or an error: a closed terminal must not make us spin.
        if (count <= 0) return no_input;
        ++length;
        input_idle = false;
    }
}

bool open_console_input() {
    if (console_input.state == DeviceState::not_opened) {
        int fd = -1;
        do {
            fd = open(console_device, O_RDWR | O_NOCTTY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        // A standard stream closed at start would lend the terminal its
        // number, and output still pending for it would reach the terminal.
        if (fd >= 0 && fd <= STDERR_FILENO) {
            const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            close(fd);
            fd = moved;
        }
        console_input.fd = fd;
        console_input.state = fd < 0 ? DeviceState::failed : DeviceState::open;
    }
    return console_input.state == DeviceState::open;
}

}  // namespace

std::int32_t run_command(std::string_view command_text) {
    const SpawnAttributes attributes;
    if (!attributes.ready) return not_started;
    const char* interpreter = std::getenv(interpreter_variable);
    if (interpreter != nullptr && is_program_file(interpreter)) {
        std::int32_t status = not_started;
        const int error = spawn_and_wait(attributes, interpreter, interpreter, command_text, status);
        if (error == 0) return status;
        if (!is_not_found(error)) return not_started;
    }
    return run_from_search_path(attributes, command_text);
}

std::int32_t wait_for_key() {
    if (console_input.pending_code >= 0) {
        const std::int32_t code = console_input.pending_code;
        console_input.pending_code = -1;
        return code;
    }
    if (!open_console_input()) return no_input;
    const WaitSignals signals;
    RawMode raw_mode(console_input.fd);
    if (!raw_mode.take()) return no_input;
    return read_key(console_input.fd, raw_mode, signals.wait_mask());
}

void close_console_input() {
    if (console_input.state == DeviceState::open) close(console_input.fd);
    console_input.fd = -1;
    console_input.state = DeviceState::not_opened;
}
