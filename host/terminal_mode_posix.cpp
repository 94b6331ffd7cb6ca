// The key wait's raw mode and the mode it gives back, POSIX only.
#include "host/terminal_mode_posix.h"

#include <algorithm>
#include <bit>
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

// The wait's bits of `mask`: found's, except where the terminal no longer
// holds the raw value; the other bits: the terminal's.
tcflag_t merged_flags(tcflag_t found, tcflag_t raw, tcflag_t current, tcflag_t mask) {
    const tcflag_t set_from_outside = (current ^ raw) & mask;
    const tcflag_t ours = mask & ~set_from_outside;
    return (current & ~ours) | (found & ours);
}

// How many of the wait's settings differ between two modes.
int wait_settings_apart(const termios& a, const termios& b) {
    int apart = std::popcount((a.c_lflag ^ b.c_lflag) & wait_local_flags) +
                std::popcount((a.c_iflag ^ b.c_iflag) & wait_input_flags);
    for (const int index : wait_characters) apart += a.c_cc[index] != b.c_cc[index] ? 1 : 0;
    return apart;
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

termios mode_to_give_back(const LentMode& lent, const termios& current) {
    // Nearer the found mode than ours: set whole by a program that did not
    // start from our raw mode (less putting back the mode it found, stty
    // with a saved mode). All of it stands.
    if (wait_settings_apart(current, lent.found) < wait_settings_apart(current, lent.raw)) return current;
    termios back = current;
    back.c_lflag = merged_flags(lent.found.c_lflag, lent.raw.c_lflag, current.c_lflag, wait_local_flags);
    back.c_iflag = merged_flags(lent.found.c_iflag, lent.raw.c_iflag, current.c_iflag, wait_input_flags);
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
