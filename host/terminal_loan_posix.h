// The controlling terminal lent to one key wait, POSIX only, and given back
// as it was on every way out: the normal end, every signal that ends the
// program, a stop and a continue, a start in a background job. The loan is
// one record (terminal_loan_posix.cpp), which the wait and the signal
// handlers of wait_signals_posix both read, changed only by its steps:
//   take       our raw mode over the mode found, in the foreground only;
//   look       after each wake-up: what another program changed goes into
//              the mode to give back, and raw mode is set again;
//   stop       the mode goes back before the process stops;
//   continue   the terminal is taken again;
//   give back  the mode to give back, once, while the terminal is ours.
// The key wait of host_services_posix.cpp is its one user.
#pragma once

#include <memory>

class WaitSignals;

class TerminalLoan {
public:
    // Installs the signal handlers and takes the terminal.
    explicit TerminalLoan(int fd);
    // Gives the mode back, then the handlers and the signal mask.
    ~TerminalLoan();
    TerminalLoan(const TerminalLoan&) = delete;
    TerminalLoan& operator=(const TerminalLoan&) = delete;

    // Whether the terminal is in raw mode and ours.
    bool taken() const { return taken_; }
    // After a continue, takes the terminal again. False when it can no
    // longer be taken.
    bool retake_if_continued();
    // Sleeps until the terminal has a byte, for at most `timeout_ms` (-1: no
    // limit), with stop and continue let through, and looks at the mode
    // every 100 ms and on waking. 1: a byte, 0: none in time, -1:
    // interrupted (errno EINTR) or failed.
    int wait_for_input(int timeout_ms);

private:
    bool taken_ = false;
    std::unique_ptr<WaitSignals> signals_;
};

// The steps that the signal handlers take; async-signal-safe, and called
// with every handled signal blocked.
void stop_loan();
void continue_loan();
void give_back_loan();
