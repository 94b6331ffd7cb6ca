// The controlling terminal borrowed for one key wait, POSIX only. Its mode
// comes back on every way out: a wait that starts in a background job first
// waits, stopped, for the foreground, so the mode it saves is the one its
// user will get back (a job that SIGTTOU cannot stop finds no console); a
// continue takes the terminal again; the signals that stop or end the
// program put the mode back through wait_signals_posix. A mode that another
// program on the terminal set during the wait, seen at the next wake-up, is
// taken as the one to give back.
#include "host/terminal_loan_posix.h"

#include "host/wait_signals_posix.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <iterator>
#include <vector>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How often a wait looks whether another program changed the terminal's
// mode: at most ten wake-ups a second.
constexpr int mode_look_ms = 100;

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

// Raw mode for the length of one wait. Another program on the same
// terminal (`zonefee | less`) may set its own mode at any time, or put
// back one it saved while ours was set: the wait then takes the terminal
// again, and what it gives back at the end is the last mode another
// program set, never its own raw mode.
class RawMode {
public:
    explicit RawMode(int fd) : fd_(fd) {}

    ~RawMode() {
        if (!restore_armed()) return;
        termios current{};
        const termios back = tcgetattr(fd_, &current) == 0 ? mode_to_give_back(current) : saved_;
        // A mode set since the last look is someone else's: it stays.
        if (!same_mode(back, current)) tcsetattr(fd_, TCSANOW, &back);
        disarm_restore();
    }

    RawMode(const RawMode&) = delete;
    RawMode& operator=(const RawMode&) = delete;

    // Takes the terminal, at the start and again after a continue or a
    // change of mode.
    bool take() {
        sigset_t all;
        sigfillset(&all);
        const bool stoppable = stopped_by_terminal_access();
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
                if (!stoppable) {
                    disarm_restore();
                    return false;
                }
                // Lost the terminal again in between: wait once more.
                continue;
            }
            termios current{};
            if (tcgetattr(fd_, &current) != 0) return false;
            saved_ = mode_to_give_back(current);
            raw_ = raw_mode_of(saved_);
            remember_raw_mode();
            // TCSANOW: keys already typed must stay queued.
            if (!same_mode(current, raw_) && tcsetattr(fd_, TCSANOW, &raw_) != 0) return false;
            arm_restore(fd_, saved_);
            return true;
        }
    }

    // After a wake-up: takes the terminal again when its mode is no longer
    // our raw mode. False when it can no longer be taken.
    bool keep() {
        termios current{};
        if (tcgetattr(fd_, &current) == 0 && same_mode(current, raw_)) return true;
        return take();
    }

private:
    struct Lent {
        termios raw;
        termios saved;
    };

    // A raw mode of ours, put back by a program that saved it while it was
    // set, stands for the mode it was made from (after a SIGSTOP too, when
    // ours simply stayed). Any other mode is someone else's, and the one.
    termios mode_to_give_back(const termios& current) const {
        if (restore_armed()) {
            for (const Lent& lent : lent_) {
                if (same_mode(current, lent.raw)) return lent.saved;
            }
        }
        return current;
    }

    // Two modes can have the same raw mode: the later one is meant.
    void remember_raw_mode() {
        for (Lent& lent : lent_) {
            if (same_mode(lent.raw, raw_)) {
                lent.saved = saved_;
                return;
            }
        }
        // Modes change a few times in a wait, not without end.
        if (lent_.size() == max_lent) lent_.erase(lent_.begin());
        lent_.push_back({raw_, saved_});
    }

    static constexpr std::size_t max_lent = 16;
    int fd_;
    termios saved_{};
    termios raw_{};
    std::vector<Lent> lent_;
};

}  // namespace

struct TerminalLoan::State {
    WaitSignals signals;
    RawMode raw_mode;
    explicit State(int fd) : raw_mode(fd) {}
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
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        int slice = mode_look_ms;
        if (timeout_ms >= 0) {
            const auto spent = std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now() - start)
                                   .count();
            slice = static_cast<int>(std::clamp<long long>(timeout_ms - spent, 0, mode_look_ms));
        }
        pollfd watched{fd_, POLLIN, 0};
        const timespec timeout{0, slice * 1000000L};
        const int ready = ppoll(&watched, 1, &timeout, &state_->signals.wait_mask());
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
