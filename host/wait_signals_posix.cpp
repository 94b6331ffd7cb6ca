// The signals of one key wait, POSIX only: the handlers, which take the
// loan's steps, and the mask under which the wait sleeps.
#include "host/wait_signals_posix.h"

#include "host/terminal_loan_posix.h"

#include <cerrno>
#include <iterator>

namespace {

// Catchable signals whose default action ends the process, as far as the
// platform defines them; the real-time ones, where there are any, are added
// when the handlers go in. SIGPIPE is not here: it stays ignored.
// clang-format off
constexpr int ending_signals[] = {
    SIGHUP, SIGINT, SIGQUIT, SIGILL, SIGTRAP, SIGABRT, SIGBUS, SIGFPE, SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGEMT
    SIGEMT,  // MIPS, SPARC, macOS and the BSDs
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

// The signals that stop the process by default.
constexpr int stop_signals[] = {SIGTSTP, SIGTTIN, SIGTTOU};

void set_default_action(int signal_number, struct sigaction* previous) {
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    sigaction(signal_number, &default_action, previous);
}

// SIGTTOU is blocked in every handler, so giving the mode back never stops
// the process.
extern "C" void on_ending_signal(int signal_number) {
    give_back_loan();
    set_default_action(signal_number, nullptr);
    // Still blocked in this handler; delivered with the default action
    // once the handler returns.
    raise(signal_number);
}

extern "C" void on_stop_signal(int signal_number) {
    const int saved_errno = errno;
    stop_loan();
    struct sigaction ours {};
    set_default_action(signal_number, &ours);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, signal_number);
    raise(signal_number);
    // Stops here, as soon as the signal is unblocked, until continued.
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    sigprocmask(SIG_BLOCK, &stop, nullptr);
    sigaction(signal_number, &ours, nullptr);
    continue_loan();
    errno = saved_errno;
}

extern "C" void on_continue_signal(int) { continue_loan(); }

bool has_default_action(const struct sigaction& action) {
    return !(action.sa_flags & SA_SIGINFO) && action.sa_handler == SIG_DFL;
}

}  // namespace

WaitSignals::WaitSignals() {
    struct sigaction terminal_output {};
    if (sigaction(SIGTTOU, nullptr, &terminal_output) == 0 && has_default_action(terminal_output)) {
        sigset_t blocked;
        stopped_by_terminal_access_ =
            sigprocmask(SIG_BLOCK, nullptr, &blocked) == 0 && sigismember(&blocked, SIGTTOU) == 0;
    }

    std::vector<int> numbers(std::begin(ending_signals), std::end(ending_signals));
#if defined(SIGRTMIN) && defined(SIGRTMAX)
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number) numbers.push_back(number);
#endif
    sigset_t handled;
    sigemptyset(&handled);
    for (int number : numbers) sigaddset(&handled, number);
    for (int number : stop_signals) sigaddset(&handled, number);
    sigaddset(&handled, SIGCONT);

    sigset_t stop_and_continue;
    sigemptyset(&stop_and_continue);
    sigaddset(&stop_and_continue, SIGTSTP);
    sigaddset(&stop_and_continue, SIGCONT);
    sigprocmask(SIG_BLOCK, &stop_and_continue, &previous_mask_);
    wait_mask_ = previous_mask_;
    sigdelset(&wait_mask_, SIGTSTP);
    sigdelset(&wait_mask_, SIGCONT);

    for (int number : numbers) install(number, on_ending_signal, handled);
    for (int number : stop_signals) install(number, on_stop_signal, handled);
    install(SIGCONT, on_continue_signal, handled);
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
