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
    mode.c_lflag = ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK;
    mode.c_cc[VINTR] = 3;
    mode.c_cc[VERASE] = 0x7f;
    mode.c_cc[VMIN] = 1;
    mode.c_cc[VTIME] = 0;
    return mode;
}

TEST(TerminalMode, RawModeTurnsOffTheWaitsSettingsOnly) {
    const termios found = line_mode();
    const termios raw = raw_mode_of(found);
    EXPECT_EQ(raw.c_lflag & (ICANON | ISIG | IEXTEN | ECHO | ECHOE | ECHOK), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | IXON), 0u);
    EXPECT_EQ(raw.c_oflag, found.c_oflag);
    EXPECT_EQ(raw.c_cflag, found.c_cflag);
    EXPECT_EQ(raw.c_cc[VINTR], found.c_cc[VINTR]);
}

// What the terminal holds at the end, made from our raw mode (`from_raw`)
// or from the found one, and what must be given back, made from the found
// one.
struct GiveBackCase {
    const char* name;
    bool from_raw;
    std::function<void(termios&)> change;
    std::function<void(termios&)> want;
};

const GiveBackCase give_back_cases[] = {
    {"raw mode untouched", true, [](termios&) {}, [](termios&) {}},
    {"intr set on raw mode", true, [](termios& m) { m.c_cc[VINTR] = 0x18; },
     [](termios& m) { m.c_cc[VINTR] = 0x18; }},
    {"-opost on raw mode", true, [](termios& m) { m.c_oflag &= ~OPOST; },
     [](termios& m) { m.c_oflag &= ~OPOST; }},
    {"tostop on raw mode", true, [](termios& m) { m.c_lflag |= TOSTOP; },
     [](termios& m) { m.c_lflag |= TOSTOP; }},
    {"echo on raw mode", true, [](termios& m) { m.c_lflag |= ECHO; }, [](termios&) {}},
    {"-echo on raw mode: nothing to see", true, [](termios& m) { m.c_lflag &= ~ECHO; }, [](termios&) {}},
    {"min 5 on raw mode", true, [](termios& m) { m.c_cc[VMIN] = 5; }, [](termios& m) { m.c_cc[VMIN] = 5; }},
    {"isig and intr on raw mode", true,
     [](termios& m) {
         m.c_lflag |= ISIG;
         m.c_cc[VINTR] = 0x18;
     },
     [](termios& m) { m.c_cc[VINTR] = 0x18; }},
    // A mode put back whole, nearer the found one than ours: it stands,
    // also where it agrees with raw mode (echok off).
    {"a saved mode put back", false, [](termios& m) { m.c_lflag &= ~ECHOK; },
     [](termios& m) { m.c_lflag &= ~ECHOK; }},
};

TEST(TerminalMode, GivesBackTheFoundModeWithOutsideChanges) {
    for (const GiveBackCase& c : give_back_cases) {
        SCOPED_TRACE(c.name);
        const LentMode lent{line_mode(), raw_mode_of(line_mode())};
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
