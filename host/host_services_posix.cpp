// POSIX steps of the host services: the interpreter through posix_spawn
// and the key wait on the controlling terminal, borrowed in raw mode.
#include "host/host_platform.h"

#include "host/terminal_loan_posix.h"
#include "keys/terminal_keys.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace {

// --- Interpreter launch ----------------------------------------------------

using host_platform::not_started;
using host_platform::StartResult;

// A child ended by a signal reports as a shell would: 128 + the signal.
constexpr std::int32_t signal_status_base = 128;

StartResult start_result_of(int error) {
    if (error == ENOENT || error == ENOTDIR) return StartResult::not_found;
    if (error == EACCES) return StartResult::access_denied;
    return StartResult::other;
}

// The interrupt keys belong to the interpreter while it runs, as under the
// platform's system(): we ignore SIGINT and SIGQUIT until it has ended, so
// that Ctrl+C in bc ends no more than bc, and then put our own actions
// back. The interpreter gets them at their default action, unless they were
// ignored already.
class InterruptKeysIgnored {
public:
    InterruptKeysIgnored() {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        for (Saved& key : saved_) key.valid = sigaction(key.number, &ignore, &key.previous) == 0;
    }
    ~InterruptKeysIgnored() {
        for (const Saved& key : saved_) {
            if (key.valid) sigaction(key.number, &key.previous, nullptr);
        }
    }
    InterruptKeysIgnored(const InterruptKeysIgnored&) = delete;
    InterruptKeysIgnored& operator=(const InterruptKeysIgnored&) = delete;

    // The keys that the interpreter must get at their default action: all
    // but those that were ignored before.
    void add_defaults(sigset_t& defaults) const {
        for (const Saved& key : saved_) {
            if (!key.valid || was_ignored(key.previous)) continue;
            sigaddset(&defaults, key.number);
        }
    }

private:
    struct Saved {
        int number;
        struct sigaction previous;
        bool valid;
    };
    static bool was_ignored(const struct sigaction& action) {
        return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_IGN;
    }
    Saved saved_[2] = {{SIGINT, {}, false}, {SIGQUIT, {}, false}};
};

struct SpawnAttributes {
    posix_spawnattr_t attributes;
    bool ready = false;

    explicit SpawnAttributes(const InterruptKeysIgnored& interrupt_keys) {
        if (posix_spawnattr_init(&attributes) != 0) return;
        // We ignore SIGPIPE for ourselves, and the interrupt keys while it
        // runs; the interpreter must not inherit that, nor any signal we
        // happen to block.
        sigset_t defaults;
        sigset_t mask;
        sigemptyset(&defaults);
        sigaddset(&defaults, SIGPIPE);
        interrupt_keys.add_defaults(defaults);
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

// --- Key wait --------------------------------------------------------------
//
// The terminal is borrowed (terminal_loan_posix.h): its mode comes back on
// every way out.

constexpr const char* console_device = "/dev/tty";
// How long the rest of a press may take to follow its first byte (its ESC,
// say): a key's bytes can come apart on a slow link (200 ms), and what
// follows its ESC must not reach the next program, while a lone Esc still
// ends the wait at once to the user (under 0.3 s). Past that, what follows
// is a press of its own.
constexpr auto escape_wait = std::chrono::milliseconds(250);
constexpr int no_time_limit = -1;
constexpr int no_descriptor = -1;

// Once a key has ended the wait, what else the terminal holds (the rest of
// a paste, keys typed with it) is dropped, so that none of it reaches the
// shell as a command. Only what is pending now, and only while the
// terminal is ours: the loan still holds, and our group has the foreground.
void discard_pending_input(int fd) {
    if (tcgetpgrp(fd) == getpgrp()) tcflush(fd, TCIFLUSH);
}

// Reads presses one byte at a time until one ends the wait; the decoder
// keeps the state of the press under way. The descriptor does not block: a
// byte that the wait saw may be read by another program first.
std::optional<KeyCodes> read_key(int fd, TerminalLoan& terminal) {
    using clock = std::chrono::steady_clock;
    TerminalKeyDecoder decoder;
    // The time for the press under way ends here, counted from its first
    // byte (from its latest for a paste).
    clock::time_point deadline{};
    for (;;) {
        if (!terminal.retake_if_continued()) return std::nullopt;
        // While the press so far may still be all of it, wait only for the
        // rest of its time.
        int timeout_ms = no_time_limit;
        if (decoder.in_press()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - clock::now());
            timeout_ms = static_cast<int>(std::max<long long>(left.count(), 0));
        }
        const int ready = terminal.wait_for_input(timeout_ms);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return std::nullopt;
        // A byte that comes once the time is up is no part of the press.
        if (decoder.in_press() && (ready == 0 || clock::now() >= deadline)) {
            const KeyStep step = decoder.time_up();
            if (step.outcome == KeyScan::key) {
                discard_pending_input(fd);
                return step.codes;
            }
            continue;
        }
        if (ready == 0) continue;
        unsigned char byte = 0;
        const ssize_t count = read(fd, &byte, 1);
        // Another reader of the terminal (`zonefee | less`) took the byte.
        if (count < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
        // End of file or an error: a closed terminal must not make us spin.
        if (count <= 0) return std::nullopt;
        bool began = !decoder.in_press();
        KeyStep step = decoder.add(byte);
        if (step.outcome == KeyScan::skip && !step.byte_taken) {
            // The byte begins the next press.
            step = decoder.add(byte);
            began = true;
        }
        if (step.outcome == KeyScan::key) {
            discard_pending_input(fd);
            return step.codes;
        }
        if (decoder.in_press() && (began || decoder.in_paste())) deadline = clock::now() + escape_wait;
    }
}

// The terminal's descriptor once the first wait has opened it.
int console_fd = no_descriptor;

}  // namespace

namespace host_platform {

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

PathStyle search_path_style() { return PathStyle::posix; }

std::vector<std::string> directories_before_search_path() { return {}; }

std::string file_in_directory(std::string_view directory, std::string_view name) {
    std::string file{directory};
    file += '/';
    file += name;
    return file;
}

// exec takes an executable regular file only. The look tells why not,
// also where a start cannot report a failed exec (under an emulator, say).
StartResult check_start(const std::string& file) {
    struct stat status {};
    if (stat(file.c_str(), &status) != 0) return start_result_of(errno);
    if (!S_ISREG(status.st_mode)) return StartResult::access_denied;
    if (access(file.c_str(), X_OK) != 0) return start_result_of(errno);
    return StartResult::startable;
}

// glibc reports a failed exec as the spawn's error too, and has already
// reaped that child.
Start start_and_wait(const std::string& file, std::string_view name, std::string_view command_text) {
    // Ignored before the start: a key pressed as it starts is its own too.
    const InterruptKeysIgnored interrupt_keys;
    const SpawnAttributes attributes(interrupt_keys);
    if (!attributes.ready) return {StartResult::other, not_started};
    std::string argument0{name};
    std::string argument1 = run_switch;
    std::string argument2{command_text};
    char* const arguments[] = {argument0.data(), argument1.data(), argument2.data(), nullptr};
    pid_t child = 0;
    const int error = posix_spawn(&child, file.c_str(), nullptr, &attributes.attributes, arguments, environ);
    if (error != 0) return {start_result_of(error), not_started};
    return {StartResult::started, wait_for_child(child)};
}

bool open_console_device() {
    int fd = no_descriptor;
    do {
        fd = open(console_device, O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    // A standard stream closed at start would lend the terminal its
    // number, and output still pending for it would reach the terminal.
    if (fd >= 0 && fd <= STDERR_FILENO) {
        const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(fd);
        fd = moved;
    }
    console_fd = fd;
    return fd >= 0;
}

std::optional<KeyCodes> read_console_key() {
    TerminalLoan terminal(console_fd);
    if (!terminal.taken()) return std::nullopt;
    return read_key(console_fd, terminal);
}

void close_console_device() {
    close(console_fd);
    console_fd = no_descriptor;
}

}  // namespace host_platform
