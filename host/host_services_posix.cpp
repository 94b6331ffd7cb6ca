// POSIX backend of host_services: the interpreter through posix_spawn and
// the key wait on the controlling terminal, borrowed in raw mode.
#include "host/host_services.h"

#include "host/search_path.h"
#include "host/terminal_loan_posix.h"
#include "keys/terminal_keys.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

bool is_not_found(int error) { return error == ENOENT || error == ENOTDIR || error == EACCES; }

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
// The terminal is borrowed (terminal_loan_posix.h): its mode comes back on
// every way out.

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

// Reads one press whole, one byte at a time, so that nothing after it is
// taken from the terminal.
std::int32_t read_key(int fd, TerminalLoan& terminal) {
    char buffer[max_key_sequence];
    std::size_t length = 0;
    bool input_idle = false;
    for (;;) {
        if (!terminal.retake_if_continued()) return no_input;
        if (length > 0) {
            const KeyDecoding decoded = decode_terminal_key({buffer, length}, input_idle);
            if (decoded.outcome == KeyScan::key) {
                console_input.pending_code = decoded.codes.second ? *decoded.codes.second : -1;
                return decoded.codes.first;
            }
            if (decoded.outcome == KeyScan::skip) {
                std::memmove(buffer, buffer + decoded.consumed, length - decoded.consumed);
                length -= decoded.consumed;
                continue;
            }
        }
        // While the press so far may still be all of it, wait only briefly.
        const bool may_be_whole = length > 0 && !input_idle;
        const int ready = terminal.wait_for_input(may_be_whole ? escape_wait_ms : -1);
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
    TerminalLoan terminal(console_input.fd);
    if (!terminal.taken()) return no_input;
    return read_key(console_input.fd, terminal);
}

void close_console_input() {
    if (console_input.state == DeviceState::open) close(console_input.fd);
    console_input.fd = -1;
    console_input.state = DeviceState::not_opened;
}
