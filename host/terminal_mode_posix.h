// The key wait's terminal modes, POSIX only: the raw mode it sets, and the
// mode it gives back when another program (`zonefee | less`, stty from
// another shell) changed settings meanwhile. Pure, except give_back_mode().
// The rule of what is given back is in terminal_mode_posix.cpp, beside
// mode_to_give_back().
#pragma once

#include <termios.h>

// The loan of the terminal to one wait: the mode to give back as last
// looked at, and the raw mode set over it.
struct LentMode {
    termios found;
    termios raw;
};

bool same_mode(const termios& a, const termios& b);

// `mode` with the wait's settings made raw.
termios raw_mode_of(const termios& mode);

// The mode to give back once the terminal holds `current`; also the found
// mode of the loan's next state.
termios mode_to_give_back(const LentMode& lent, const termios& current);

// Puts mode_to_give_back() on the terminal, but only while our process
// group holds it: a shell that has taken it back has set its own mode.
// Async-signal-safe, so that every signal handler gives back what the
// normal end would. The caller blocks SIGTTOU (a handler's mask does).
void give_back_mode(int fd, const LentMode& lent);
