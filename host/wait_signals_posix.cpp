// The signals of one key wait, POSIX only: the handlers, what they put
// back, and the mask under which the wait sleeps.
#include "host/wait_signals_posix.h"

#include <atomic>
#include <cerrno>
#include <iterator>

#include <unistd.h>

namespace {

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

}  // namespace

void arm_restore(int fd, const termios& saved) {
    terminal_fd = fd;
    terminal_saved = saved;
    set_armed(true);
}

void disarm_restore() { set_armed(false); }

bool restore_armed() { return armed(); }

bool take_continued() {
    if (!continued) return false;
    continued = 0;
    return true;
}

bool stopped_by_terminal_access() {
    struct sigaction action {};
    sigset_t blocked;
    if (sigaction(SIGTTOU, nullptr, &action) != 0 || sigprocmask(SIG_BLOCK, nullptr, &blocked) != 0) {
        return false;
    }
    const bool default_action = !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
    return default_action && sigismember(&blocked, SIGTTOU) == 0;
}

WaitSignals::WaitSignals() {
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

WaitSignals::~WaitSignals() {
    for (const Installed& entry : installed_) sigaction(entry.number, &entry.previous, nullptr);
    sigprocmask(SIG_SETMASK, &previous_mask_, nullptr);
}

void WaitSignals::install(int number, void (*handler)(int), const sigset_t& mask) {
    Installed entry{number, {}};
    if (sigaction(number, nullptr, &entry.previous) != 0) return;
    // An ignored signal neither ends nor stops the program: leave it so.
    if (!(entry.previous.sa_flags & SA_SIGINFO) && entry.previous.sa_handler == SIG_IGN) return;
    struct sigaction action {};
    action.sa_handler = handler;
    action.sa_mask = mask;
    if (sigaction(number, &action, nullptr) == 0) installed_.push_back(entry);
}
