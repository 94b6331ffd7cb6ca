// The controlling terminal borrowed for one key wait, POSIX only. Its mode
// comes back on every way out: a wait that starts in a background job first
// waits, stopped, for the foreground, so the mode it saves is the one its
// user will get back (a job that SIGTTOU cannot stop finds no console); a
// stop (SIGTSTP) puts the mode back first, and a continue takes the
// terminal again; every signal that would end the program puts the mode
// back and then ends it with that same signal. A mode that another program
// on the terminal set during the wait, seen at the next wake-up, is taken
// as the one to give back.
#include "host/terminal_loan_posix.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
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

// What the signal handlers need to put the terminal back. Written only
// while those signals are blocked, and before `terminal_armed` is set. A
// handler runs on this thread, so a signal fence orders the two; the flag is
// a sig_atomic_t, which every target can store without a lock (a one-byte
// atomic is not lock-free on armel, nor to GCC on riscv64).
int terminal_fd = -1;
termios terminal_saved{};
volatile std::sig_atomic_t terminal_armed = 0;

bool armed() {
    const bool value = terminal_armed != 0;
    std::atomic_signal_fence(std::memory_order_acquire);
    return value;
}

void set_armed(bool value) {
    std::atomic_signal_fence(std::memory_order_release);
    terminal_armed = value ? 1 : 0;
}
// Set when the process is continued after a stop: the wait then takes the
// terminal again, whose mode the shell may have changed meanwhile.
volatile std::sig_atomic_t continued = 0;

// Catchable signals whose default action ends the process, as far as the
// platform defines them; the real-time ones are added when the handlers go
// in. SIGPIPE is not here: it stays ignored.
// clang-format off
constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGEMT
    SIGEMT,  // MIPS, SPARC and the BSDs
#endif
#ifdef SIGSTKFLT
    SIGSTKFLT,  // Linux, but not on MIPS
#endif
#ifdef __linux__
    // Elsewhere these are ignored by default.
    SIGIO, SIGPWR,
#endif
};
// clang-format on

// Puts the saved mode back from a handler, but only while the terminal is
// ours: a shell that has taken it back has set its own mode. SIGTTOU is
// blocked in every handler, so this never stops the process.
void restore_from_handler() {
    if (!armed()) return;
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

// Whether touching the terminal from a background job stops the process:
// only while SIGTTOU has its default action and is not blocked. Otherwise
// tcdrain() and tcsetattr() just go ahead.
bool stopped_by_terminal_access() {
    struct sigaction action {};
    sigset_t blocked;
    if (sigaction(SIGTTOU, nullptr, &action) != 0 || sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) {
        return false;
    }
    const bool default_action = !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
    return default_action && sigismember(&blocked, SIGTTOU) == 0;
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

// Raw mode for the length of one wait. Another program on the same
// terminal (`zonefee | less`) may set its own mode at any time, or put
// back one it saved while ours was set: the wait then takes the terminal
// again, and what it gives back at the end is the last mode another
// program set, never its own raw mode.
class RawMode {
public:
    explicit RawMode(int fd) : fd_(fd) {}

    ~RawMode() {
        if (!armed()) return;
        termios current{};
        const termios back = tcgetattr(fd_, &current) == 0 ? mode_to_give_back(current) : saved_;
        // A mode set since the last look is someone else's: it stays.
        if (!same_mode(back, current)) tcsetattr(fd_, TCSANOW, &back);
        set_armed(false);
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
                    set_armed(false);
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
            terminal_fd = fd_;
            terminal_saved = saved_;
            set_armed(true);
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
        if (armed()) {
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
    if (!continued) return true;
    continued = 0;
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
