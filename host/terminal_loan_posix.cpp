// The controlling terminal borrowed for one key wait, POSIX only: the one
// record of the loan and its steps. What is given back follows what others
// change meanwhile (terminal_mode_posix.h); the signals that stop or end
// the program take the steps through wait_signals_posix.
#include "host/terminal_loan_posix.h"

#include "host/terminal_mode_posix.h"
#include "host/wait_signals_posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>

#include <sys/select.h>
#include <termios.h>
#include <unistd.h>

namespace {

// How often a wait looks whether another program changed the terminal's
// mode: at most ten wake-ups a second.
constexpr int mode_look_ms = 100;

// The loan. The wait writes it only with every signal blocked, and `mode`
// before `lent` is set; the handlers run on this thread, so a signal fence
// orders the two. The flags are sig_atomic_t, which every target stores
// without a lock (a one-byte atomic is not lock-free on armel, nor to GCC
// on riscv64).
struct Loan {
    int fd = -1;
    // Whether touching the terminal from a background job stops us
    // (WaitSignals::stopped_by_terminal_access()).
    bool stoppable = false;
    // The mode to give back as last looked at, and the raw mode set over it.
    LentMode mode{};
    // Set while the terminal holds our raw mode and must be given back.
    volatile std::sig_atomic_t lent = 0;
    // Set by a continue; the wait then takes the terminal again.
    volatile std::sig_atomic_t continued = 0;
};

Loan loan;

bool is_lent() {
    const bool value = loan.lent != 0;
    std::atomic_signal_fence(std::memory_order_acquire);
    return value;
}

// Both with every signal blocked.
void record(const LentMode& mode) {
    loan.mode = mode;
    std::atomic_signal_fence(std::memory_order_release);
    loan.lent = 1;
}

void end_loan() { loan.lent = 0; }

sigset_t all_signals() {
    sigset_t all;
    sigfillset(&all);
    return all;
}

// Take: only while our process group holds the terminal, so that the mode
// found is the one its user gets back. In a background job tcdrain() stops
// us (SIGTTOU) until the shell hands the terminal over; a job that cannot
// be stopped takes nothing and finds no console. The mode found is the
// terminal's, with what others changed during the loan looked at
// (mode_to_give_back()).
bool take() {
    for (;;) {
        if (tcdrain(loan.fd) != 0) {
            if (errno == EINTR) continue;
            return false;
        }
        const BlockedSignals blocked(all_signals());
        const pid_t foreground = tcgetpgrp(loan.fd);
        if (foreground == -1) return false;
        if (foreground != getpgrp()) {
            // `zonefee &` cannot ask for the foreground, and its user expects
            // it to run to its end. After a stop the mode went back then,
            // and the terminal's mode is now the shell's: leave it.
            if (!loan.stoppable) {
                end_loan();
                return false;
            }
            // Lost the terminal again in between: wait once more.
            continue;
        }
        termios current{};
        if (tcgetattr(loan.fd, &current) != 0) return false;
        LentMode next{};
        next.found = is_lent() ? mode_to_give_back(loan.mode, current) : current;
        next.raw = raw_mode_of(next.found);
        if (!same_mode(current, next.raw)) {
            // TCSANOW: keys already typed must stay queued.
            if (tcsetattr(loan.fd, TCSANOW, &next.raw) != 0) return false;
            // What the terminal took, which later looks compare with.
            tcgetattr(loan.fd, &next.raw);
        }
        record(next);
        return true;
    }
}

// Look: a terminal that no longer holds our raw mode was set by another
// program meanwhile (`zonefee | less`, stty from elsewhere): take it again,
// which folds that into the mode to give back.
bool look() {
    termios current{};
    if (is_lent() && tcgetattr(loan.fd, &current) == 0 && same_mode(current, loan.mode.raw)) return true;
    return take();
}

}  // namespace

// Stop: the mode goes back before the process stops, so that the shell
// finds its own; the loan stays, and the continue takes the terminal again.
void stop_loan() {
    if (is_lent()) give_back_mode(loan.fd, loan.mode);
}

// Continue: noted here, taken at the wait's next step.
void continue_loan() { loan.continued = 1; }

// Give back: the mode to give back, once, and only while our process group
// holds the terminal (give_back_mode()): a shell that took it back has set
// its own. At the normal end and at an end by a signal alike.
void give_back_loan() {
    const BlockedSignals blocked(all_signals());
    if (is_lent()) give_back_mode(loan.fd, loan.mode);
    end_loan();
}

TerminalLoan::TerminalLoan(int fd) : signals_(std::make_unique<WaitSignals>()) {
    loan.fd = fd;
    loan.stoppable = signals_->stopped_by_terminal_access();
    loan.continued = 0;
    taken_ = take();
}

TerminalLoan::~TerminalLoan() { give_back_loan(); }

bool TerminalLoan::retake_if_continued() {
    if (!loan.continued) return true;
    loan.continued = 0;
    return taken_ = take();
}

int TerminalLoan::wait_for_input(int timeout_ms) {
    // select() cannot watch a descriptor past its set's size.
    if (loan.fd >= FD_SETSIZE) {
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
        FD_SET(loan.fd, &watched);
        const timespec timeout{0, slice * 1000000L};
        const int ready = pselect(loan.fd + 1, &watched, nullptr, nullptr, &timeout, &signals_->wait_mask());
        if (ready < 0) return -1;
        if (!look()) {
            taken_ = false;
            errno = EIO;
            return -1;
        }
        if (ready > 0) return 1;
        if (timeout_ms >= 0 && slice < mode_look_ms) return 0;
    }
}
