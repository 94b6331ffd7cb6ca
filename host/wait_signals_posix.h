// The signals of one key wait, POSIX only: every signal that would end the
// program puts the terminal's mode back and then ends it with that same
// signal; a stop puts the mode back first, and a continue is noted so that
// the wait takes the terminal again. terminal_loan_posix.cpp is its one
// user.
#pragma once

#include <csignal>
#include <vector>

#include <termios.h>

// The mode that a handler puts back on `fd`, from the moment the terminal
// is in raw mode until it has been given back.
void arm_restore(int fd, const termios& saved);
void disarm_restore();
bool restore_armed();

// Whether the process was continued after a stop since the last call.
bool take_continued();

// Whether touching the terminal from a background job stops the process:
// only while SIGTTOU has its default action and is not blocked. Otherwise
// tcdrain() and tcsetattr() just go ahead.
bool stopped_by_terminal_access();

// The handlers for the length of one wait. Stop and continue are blocked
// except while the wait sleeps in `wait_mask`, so that a continue can never
// slip in between a look at take_continued() and the sleep.
class WaitSignals {
public:
    WaitSignals();
    ~WaitSignals();
    WaitSignals(const WaitSignals&) = delete;
    WaitSignals& operator=(const WaitSignals&) = delete;

    const sigset_t& wait_mask() const { return wait_mask_; }

private:
    struct Installed {
        int number;
        struct sigaction previous;
    };
    void install(int number, void (*handler)(int), const sigset_t& mask);

    sigset_t previous_mask_{};
    sigset_t wait_mask_{};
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
