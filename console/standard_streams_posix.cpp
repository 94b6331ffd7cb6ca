// POSIX backend of the standard streams: file descriptors 0 and 1, raw
// read(2) and write(2), no translation of line ends.
#include "console/standard_streams.h"

#include <poll.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

namespace {

bool would_block(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

// A parent may leave a stream it shares with us non-blocking. Its "not
// now" is no failure and no end: wait until the stream is ready, without
// touching its flags, which belong to every process that shares it. Out
// of line, so that its pollfd does not bring a stack guard and saved
// registers into every write.
[[gnu::noinline]] bool wait_until_ready(int fd, short events) {
    pollfd watched{fd, events, 0};
    for (;;) {
        if (poll(&watched, 1, -1) > 0) return true;
        if (errno != EINTR && errno != EAGAIN) return false;
    }
}

}  // namespace

void start_standard_streams() {
    // A reader that went away (`zonefee | head -3`) must only make writes
    // fail, not end the program.
    std::signal(SIGPIPE, SIG_IGN);
}

bool standard_output_is_terminal() {
    static const bool is_terminal = isatty(STDOUT_FILENO) == 1;
    return is_terminal;
}

// One write takes a whole line on every sink in practice. The rest is for
// interrupted and partial writes, and for waits while the stream is full.
bool write_standard_output(const char* bytes, std::size_t size) {
    for (;;) {
        const ssize_t written = write(STDOUT_FILENO, bytes, size);
        if (written == static_cast<ssize_t>(size)) return true;
        if (written < 0) {
            if (errno != EINTR && !(would_block(errno) && wait_until_ready(STDOUT_FILENO, POLLOUT)))
                return false;
        } else if (written == 0) {
            // No progress and no error would loop forever.
            return false;
        } else {
            bytes += written;
            size -= static_cast<std::size_t>(written);
        }
    }
}

// A terminal in non-canonical mode with MIN 0 answers a read at once, with
// 0 bytes while nothing is typed: no end of input. Waiting until it is
// readable first leaves a 0 only for a real end (Ctrl+D at the start of a
// line, a hangup). Pipes and files are read straight away.
std::size_t read_standard_input(char* buffer, std::size_t size) {
    static const bool is_terminal = isatty(STDIN_FILENO) == 1;
    // Should the wait fail, the read below still decides.
    if (is_terminal) wait_until_ready(STDIN_FILENO, POLLIN);
    for (;;) {
        const ssize_t count = read(STDIN_FILENO, buffer, size);
        if (count >= 0) return static_cast<std::size_t>(count);
        if (errno == EINTR) continue;
        if (would_block(errno) && wait_until_ready(STDIN_FILENO, POLLIN)) continue;
        return 0;
    }
}
