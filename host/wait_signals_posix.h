// The signals of one key wait, POSIX only: every signal that would end the
// program gives the terminal back and then ends it with that same signal; a
// stop (SIGTSTP, SIGTTIN, SIGTTOU) gives it back first, and a continue is
// noted so that the wait takes the terminal again. The handlers take the
// loan's steps (terminal_loan_posix.h), whose record is the one they read;
// terminal_loan_posix.cpp is the one user of this room.
#pragma once

#include <csignal>
#include <vector>

// The handlers for the length of one wait. Stop and continue from outside
// (SIGTSTP, SIGCONT) are blocked except while the wait sleeps in
// `wait_mask`, so that a continue can never slip in between the wait's look
// for one and its sleep. SIGTTIN and SIGTTOU stay unblocked: the
// terminal sends them to a background job, which must stop at once.
class WaitSignals {
public:
    WaitSignals();
    ~WaitSignals();
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

    const sigset_t& wait_mask() const { return wait_mask_; }

    // Whether touching the terminal from a background job stops the
    // process: only when SIGTTOU had its default action and was not
    // blocked as the wait began. Otherwise tcdrain() and tcsetattr() just
    // go ahead.
    bool stopped_by_terminal_access() const { return stopped_by_terminal_access_; }

private:
    struct Installed {
        int number;
        struct sigaction previous;
    };
    void install(int number, void (*handler)(int), const sigset_t& mask);

    sigset_t previous_mask_{};
    sigset_t wait_mask_{};
    bool stopped_by_terminal_access_ = false;
    std::vector<Installed> installed_;
};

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
