// The controlling terminal borrowed for one key wait, POSIX only. Its mode
// comes back on every way out: a wait that starts in a background job first
// waits, stopped, for the foreground, so the mode it finds is the one its
// user will get back (a job that SIGTTOU cannot stop finds no console); a
// continue takes the terminal again; the signals that stop or end the
// program give the mode back through wait_signals_posix. What is given back
// follows what others change meanwhile (terminal_mode_posix.h).
#include "host/terminal_loan_posix.h"

#include "host/terminal_mode_posix.h"
#include "host/wait_signals_posix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <optional>

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How often a wait looks whether another program changed the terminal's
// mode: at most ten wake-ups a second.
constexpr int mode_look_ms = 100;

// Raw mode for the length of one wait. Another program on the same
// terminal (`zonefee | less`) may set its own mode at any time, or put
// back one it saved while ours was set: each look folds what it changed
// into the mode to give back, and sets raw mode over that again.
class RawMode {
public:
    RawMode(int fd, bool stopped_by_terminal_access) : fd_(fd), stoppable_(stopped_by_terminal_access) {}

    ~RawMode() {
        if (!lent_) return;
        sigset_t all;
        sigfillset(&all);
        const BlockedSignals blocked(all);
        give_back_mode(fd_, *lent_);
        end_loan();
    }

    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Takes the terminal, at the start and again after a continue or a
    // change of mode.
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
            const pid_t foreground = tcgetpgrp(fd_);
            if (foreground == -1) return false;
            if (foreground != getpgrp()) {
                // A job that cannot be stopped would only go round again. It
                // has no way to ask for the foreground, and the user of
                // `zonefee &` expects it to run to its end: no console. After
                // a stop the mode went back then, and the terminal's mode is
                // now the shell's: leave it.
                if (!stoppable_) {
                    end_loan();
                    return false;
                }
                // Lost the terminal again in between: wait once more.
                continue;
            }
            termios current{};
            if (tcgetattr(fd_, &current) != 0) return false;
            LentMode next{};
            next.found = lent_ ? mode_to_give_back(*lent_, current) : current;
            next.raw = raw_mode_of(next.found);
            if (!same_mode(current, next.raw)) {
                // TCSANOW: keys already typed must stay queued.
                if (tcsetattr(fd_, TCSANOW, &next.raw) != 0) return false;
                // What the terminal took, which later looks compare with.
                tcgetattr(fd_, &next.raw);
            }
            lend(next);
            return true;
        }
    }

    // After a wake-up: takes the terminal again when its mode is no longer
    // our raw mode. False when it can no longer be taken.
    bool keep() {
        termios current{};
        if (lent_ && tcgetattr(fd_, &current) == 0 && same_mode(current, lent_->raw)) return true;
        return take();
    }

private:
    // Called with every signal blocked.
    void lend(const LentMode& lent) {
        lent_ = lent;
        share_loan(fd_, lent);
    }

    void end_loan() {
        lent_.reset();
        withdraw_loan();
    }

    int fd_;
    bool stoppable_;
    // Set while the terminal holds our raw mode and must be given back.
    std::optional<LentMode> lent_;
};

}  // namespace

struct TerminalLoan::State {
    WaitSignals signals;
    RawMode raw_mode;
    explicit State(int fd) : raw_mode(fd, signals.stopped_by_terminal_access()) {}
};

TerminalLoan::TerminalLoan(int fd) : fd_(fd), state_(std::make_unique<State>(fd)) {
    taken_ = state_->raw_mode.take();
}

TerminalLoan::~TerminalLoan() = default;

bool TerminalLoan::retake_if_continued() {
    if (!take_continued()) return true;
    return taken_ = state_->raw_mode.take();
}

int TerminalLoan::wait_for_input(int timeout_ms) {
    // select() cannot watch a descriptor past its set's size.
    if (fd_ >= FD_SETSIZE) {
        errno = EBADF;
        return -1;
    }
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int slice = mode_look_ms;
        if (timeout_ms >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            slice = static_cast<int>(std::clamp<long long>(timeout_ms - spent, 0, mode_look_ms));
        }
        fd_set watched;
        FD_ZERO(&watched);
        FD_SET(fd_, &watched);
        const timespec timeout{0, slice * 1000000L};
        const int ready =
            pselect(fd_ + 1, &watched, nullptr, nullptr, &timeout, &state_->signals.wait_mask());
        if (ready < 0) return -1;
        if (!state_->raw_mode.keep()) {
            taken_ = false;
            errno = EIO;
            return -1;
        }
        if (ready > 0) return 1;
        if (timeout_ms >= 0 && slice < mode_look_ms) return 0;
    }
}
