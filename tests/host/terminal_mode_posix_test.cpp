#include "host/terminal_mode_posix.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A terminal in line mode, as a shell leaves it.
termios line_mode() {
    termios mode{};
    mode.c_iflag = ICRNL | IXON;
    mode.c_oflag = OPOST | ONLCR;
    mode.c_cflag = CS8 | CREAD;
    mode.c_lflag = ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
    mode.c_cc[VINTR] = 3;
    mode.c_cc[VERASE] = 0x7f;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

void clear(tcflag_t& flags, tcflag_t bits) { flags &= ~bits; }

TEST(TerminalMode, RawModeTurnsOffTheWaitsSettingsOnly) {
    const termios found = line_mode();
    const termios raw = raw_mode_of(found);
    EXPECT_EQ(raw.c_lflag & (ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag, found.c_oflag);
    EXPECT_EQ(raw.c_cflag, found.c_cflag);
    EXPECT_EQ(raw.c_cc[VINTR], found.c_cc[VINTR]);
}

// The found mode (line mode, `found` applied), what the terminal holds at
// the end, made from our raw mode (`from_raw`) or from the found one, and
// what must be given back, made from the found one.
struct GiveBackCase {
    const char* name;
    std::function<void(termios&)> found;
    bool from_raw;
    std::function<void(termios&)> change;
    std::function<void(termios&)> want;
};

const auto nothing = [](termios&) {};

const GiveBackCase give_back_cases[] = {
    {"raw mode untouched", nothing, true, nothing, nothing},
    {"intr set on raw mode", nothing, true, [](termios& m) { m.c_cc[VINTR] = 0x18; },
     [](termios& m) { m.c_cc[VINTR] = 0x18; }},
    {"-opost on raw mode", nothing, true, [](termios& m) { clear(m.c_oflag, OPOST); },
     [](termios& m) { clear(m.c_oflag, OPOST); }},
    {"tostop on raw mode", nothing, true, [](termios& m) { m.c_lflag |= TOSTOP; },
     [](termios& m) { m.c_lflag |= TOSTOP; }},
    {"echo on raw mode", nothing, true, [](termios& m) { m.c_lflag |= ECHO; }, nothing},
    {"-echo on raw mode: nothing to see", nothing, true, [](termios& m) { clear(m.c_lflag, ECHO); }, nothing},
    {"min 5 on raw mode", nothing, true, [](termios& m) { m.c_cc[VMIN] = 5; },
     [](termios& m) { m.c_cc[VMIN] = 5; }},
    {"isig and intr on raw mode", nothing, true,
     [](termios& m) {
         m.c_lflag |= ISIG;
         m.c_cc[VINTR] = 0x18;
     },
     [](termios& m) { m.c_cc[VINTR] = 0x18; }},
    // Most of the wait's settings set from outside: those left at raw
    // mode's value were not set, and come back as found.
    {"sane on raw mode: ixon, which it leaves alone, as found", nothing, true,
     [](termios& m) {
         m.c_lflag |= ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE;
         m.c_iflag |= ICRNL;
     },
     nothing},
    {"icanon echo isig iexten icrnl ixon on raw mode: the other echoes as found", nothing, true,
     [](termios& m) {
         m.c_lflag |= ICANON | ECHO | ISIG | IEXTEN;
         m.c_iflag |= ICRNL | IXON;
     },
     nothing},
    {"half of the wait's settings on raw mode", nothing, true,
     [](termios& m) {
         m.c_lflag |= ICANON | ISIG | IEXTEN | ECHO;
         m.c_iflag |= ICRNL;
     },
     nothing},
    // A full-screen program's mode found: of the wait's settings only isig,
    // iexten and icrnl were on.
    {"isig and iexten on raw mode over a full-screen mode: icrnl as found",
     [](termios& m) {
         clear(m.c_lflag, ICANON | ECHO | ECHOE | ECHOK | ECHOCTL | ECHOKE);
         clear(m.c_iflag, IXON);
     },
     true, [](termios& m) { m.c_lflag |= ISIG | IEXTEN; }, nothing},
    // A mode put back whole: what it holds at raw mode's value cannot be
    // told from ours, and comes back as found (echoctl).
    {"a saved mode with -echoctl put back", nothing, false, [](termios& m) { clear(m.c_lflag, ECHOCTL); },
     nothing},
    {"a saved mode with -opost put back", nothing, false, [](termios& m) { clear(m.c_oflag, OPOST); },
     [](termios& m) { clear(m.c_oflag, OPOST); }},
};

TEST(TerminalMode, GivesBackTheFoundModeWithOutsideChanges) {
    for (const GiveBackCase& c : give_back_cases) {
        SCOPED_TRACE(c.name);
        termios found = line_mode();
        c.found(found);
        const LentMode lent{found, raw_mode_of(found)};
        termios current = c.from_raw ? lent.raw : lent.found;
        c.change(current);
        termios want = lent.found;
        c.want(want);
        const termios back = mode_to_give_back(lent, current);
        EXPECT_TRUE(same_mode(back, want)) << std::hex << "lflag " << back.c_lflag << " want " << want.c_lflag
                                           << ", iflag " << back.c_iflag << " want " << want.c_iflag;
    }
}

}  // namespace
