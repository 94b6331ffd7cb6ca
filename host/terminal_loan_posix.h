// The controlling terminal in raw mode for the length of one key wait, and
// given back as it was on every way out: the normal end, every signal that
// ends the program, a stop and a continue, a start in a background job.
// POSIX only; the key wait of host_services_posix.cpp is its one user.
#pragma once

#include <memory>

class TerminalLoan {
public:
    // Installs the signal handlers and takes the terminal: in a background
    // job this first waits, stopped, until the job holds the foreground; a
    // job that SIGTTOU cannot stop does not take it at all.
    explicit TerminalLoan(int fd);
    // Gives the mode back, then the handlers and the signal mask.
    ~TerminalLoan();
    TerminalLoan(const TerminalLoan&) = delete;
    TerminalLoan& operator=(const TerminalLoan&) = delete;

    // Whether the terminal is in raw mode and ours.
    bool taken() const { return taken_; }
    // After a stop and a continue, takes the terminal again, keeping what
    // the shell changed meanwhile in the mode to give back. False when it
    // can no longer be taken.
    bool retake_if_continued();
    // Sleeps until the terminal has a byte, for at most `timeout_ms` (-1: no
    // limit), with stop and continue let through. It wakes every 100 ms to
    // look at the mode: what another program changed meanwhile goes into
    // the mode to give back, and raw mode is set again. 1: a byte, 0: none
    // in time, -1: interrupted (errno EINTR) or failed.
    int wait_for_input(int timeout_ms);

private:
    struct State;
    int fd_;
    bool taken_ = false;
    std::unique_ptr<State> state_;
};
