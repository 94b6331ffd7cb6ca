// The key wait's raw mode and the mode it gives back, POSIX only.
#include "host/terminal_mode_posix.h"

#include <algorithm>
#include <iterator>

#include <unistd.h>

namespace {

// The local settings raw mode turns off: line editing, signals, and every
// kind of echo the platform has.
constexpr tcflag_t wait_local_flags = ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK | ECHONL
#ifdef ECHOCTL
                                      | ECHOCTL
#endif
#ifdef ECHOPRT
                                      | ECHOPRT
#endif
#ifdef ECHOKE
                                      | ECHOKE
#endif
    ;

// Enter must stay 13, Ctrl+S and Ctrl+Q ordinary keys, and bytes above
// 127 whole.
constexpr tcflag_t wait_input_flags = IXON | ICRNL | INLCR | IGNCR | ISTRIP;

// A read takes what is there, one byte at least.
constexpr cc_t raw_minimum = 1;
constexpr cc_t raw_time = 0;
constexpr int wait_characters[] = {VMIN, VTIME};

// The rule below for one field: `mask` holds the wait's bits. Raw mode
// clears them all, so this is `current | (found & mask)`, written against
// the raw mode that the terminal took.
tcflag_t given_back_flags(tcflag_t found, tcflag_t raw, tcflag_t current, tcflag_t mask) {
    const tcflag_t as_found = mask & ~(current ^ raw);
    return (current & ~as_found) | (found & as_found);
}

}  // namespace

bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

termios raw_mode_of(const termios& mode) {
    termios raw = mode;
    raw.c_lflag &= ~wait_local_flags;
    raw.c_iflag &= ~wait_input_flags;
    raw.c_cc[VMIN] = raw_minimum;
    raw.c_cc[VTIME] = raw_time;
    return raw;
}

// The one rule: each setting that the wait changed comes back as it was
// found, unless another program changed it during the wait (the terminal no
// longer holds our raw value for it); every other setting stays as it is
// now. A change that sets a wait setting to raw mode's own value (-echo,
// -icanon) cannot be seen, so that setting comes back as found; so does
// one that a mode put back whole from outside holds at raw mode's value
// (`stty SAVED` with -echoctl gives echoctl back as found).
termios mode_to_give_back(const LentMode& lent, const termios& current) {
    termios back = current;
    back.c_lflag = given_back_flags(lent.found.c_lflag, lent.raw.c_lflag, current.c_lflag, wait_local_flags);
    back.c_iflag = given_back_flags(lent.found.c_iflag, lent.raw.c_iflag, current.c_iflag, wait_input_flags);
    for (const int index : wait_characters) {
        if (current.c_cc[index] == lent.raw.c_cc[index]) back.c_cc[index] = lent.found.c_cc[index];
    }
    return back;
}

void give_back_mode(int fd, const LentMode& lent) {
    if (tcgetpgrp(fd) != getpgrp()) return;
    termios current{};
    if (tcgetattr(fd, &current) != 0) {
        tcsetattr(fd, TCSANOW, &lent.found);
        return;
    }
    const termios back = mode_to_give_back(lent, current);
    if (!same_mode(back, current)) tcsetattr(fd, TCSANOW, &back);
}
