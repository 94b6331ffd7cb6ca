// Console input events to key codes, one row per case; the Win32 key wait
// is only a loop around this decoder, so every path it can take (also the
// ones a test console cannot produce: mouse and resize events, Ctrl+C
// without processed input, key releases) is checked here.
#include "keys/console_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <vector>

namespace {

// These short names are OR-ed together to form an event's control state. Zero means that no
// modifier is held and no lock or enhanced flag is set.
constexpr std::uint32_t no_control = 0;
constexpr std::uint32_t shift = control_shift;
// Left and right Ctrl are separate bits, and a decoder has to accept either one. Ctrl+F1 is tried
// with the left bit and Ctrl+F10 with the right; both use the same Ctrl series, 94 to 103. The Alt
// bits below are split in the same way.
constexpr std::uint32_t left_ctrl = control_left_ctrl;
constexpr std::uint32_t right_ctrl = control_right_ctrl;
constexpr std::uint32_t left_alt = control_left_alt;
constexpr std::uint32_t right_alt = control_right_alt;
// This bit tells apart keys that share a virtual key and a scan code. Home with scan code 0x47
// gives 224, 71 when the bit is set (the cursor block) and 0, 71 when it is clear (the keypad).
constexpr std::uint32_t enhanced = control_enhanced_key;
// A lock is not a modifier: F1 with this bit set must still give 0, 59, just as without it.
constexpr std::uint32_t num_lock = control_num_lock;

// Builds a key-down event. The arguments follow the field order of ConsoleEvent, so two swapped
// integers would still compile. A character of 0 means that the key produced none, and the decoder
// then has to work from the virtual key, the scan code and the control state.
ConsoleEvent press(std::uint16_t virtual_key, std::uint16_t scan_code, unsigned char character,
                   std::uint32_t control_state) {
    return {ConsoleEventKind::key, true, virtual_key, scan_code, character, control_state};
}

// The same event with the key-down flag false. Releases carry the character too, as in the 'a'
// row, so a decoder that looked at the character before the flag would report each letter twice.
ConsoleEvent release(std::uint16_t virtual_key, std::uint16_t scan_code, unsigned char character,
                     std::uint32_t control_state) {
    return {ConsoleEventKind::key, false, virtual_key, scan_code, character, control_state};
}

// For events that are not about keys. The key fields are filled with zeros because the kind alone
// has to decide the result.
ConsoleEvent other_event(ConsoleEventKind kind) { return {kind, false, 0, 0, 0, 0}; }

// One event and the answer it must get. An empty `expected` means that the event yields no codes
// and the wait goes on.
struct DecodeCase {
    const char* name;
    ConsoleEvent event;
    std::optional<KeyCodes> expected;
};

// GoogleTest finds this operator through the namespace of DecodeCase and uses it to print the
// parameter, so a failing row shows its name and not a dump of its bytes.
std::ostream& operator<<(std::ostream& out, const DecodeCase& row) { return out << row.name; }

// The outer optional is empty here. That differs from one(), which holds a KeyCodes whose second
// code is empty.
constexpr std::optional<KeyCodes> skipped = std::nullopt;
// A character press: the code is the whole answer and no second code is left to deliver.
KeyCodes one(unsigned char code) { return {code, std::nullopt}; }
// A key without a character: the first code is 0 or 224, and the second says which key it was. The
// first code alone is ambiguous, since one(224) is a character and two(224, 71) is Home.
KeyCodes two(unsigned char first, unsigned char second) { return {first, second}; }

// Scan codes (set 1) of the keys used below.
constexpr std::uint16_t scan_a = 0x1E;
constexpr std::uint16_t scan_c = 0x2E;
constexpr std::uint16_t scan_x = 0x2D;
// The digit row has consecutive scan codes from here to scan_equals, and its Alt codes lie 118
// higher: 2 gives 120, 11 gives 129 and 13 gives 131.
constexpr std::uint16_t scan_1 = 0x02;
constexpr std::uint16_t scan_0 = 0x0B;
constexpr std::uint16_t scan_equals = 0x0D;
constexpr std::uint16_t scan_tab = 0x0F;
constexpr std::uint16_t scan_escape = 0x01;
// Both Enter keys have this scan code and the same virtual key, so with Alt held only the enhanced
// bit separates 28 (main block) from 166 (keypad).
constexpr std::uint16_t scan_enter = 0x1C;
// 0x39 is 57, beyond the slash key's 53, the highest scan code that the Alt rows below report
// unchanged. Alt+Space is therefore skipped.
constexpr std::uint16_t scan_space = 0x39;
constexpr std::uint16_t scan_slash = 0x35;
// For F1 to F10 the unmodified second code equals the scan code: 0x3B is 59 and 0x44 is 68. The
// modified series each span ten codes, starting at 84 for Shift, 94 for Ctrl and 104 for Alt, so
// Shift+F10 is 84 + 9 = 93.
constexpr std::uint16_t scan_f1 = 0x3B;
constexpr std::uint16_t scan_f10 = 0x44;
// F11 and F12 do not follow the scan code rule: 0x57 is 87, but the code is 133. Their codes come
// in pairs, 133 plain, 135 with Shift, 137 with Ctrl and 139 with Alt, and F12 is one higher each
// time.
constexpr std::uint16_t scan_f11 = 0x57;
constexpr std::uint16_t scan_f12 = 0x58;
// In the cursor block the plain second code is the scan code, 0x47 being 71, and the Alt code is
// 80 more, 151. The Ctrl codes follow no such step (Home 119, Up 141, Page Up 132), so they need
// values of their own.
constexpr std::uint16_t scan_home = 0x47;
constexpr std::uint16_t scan_up = 0x48;
constexpr std::uint16_t scan_page_up = 0x49;
constexpr std::uint16_t scan_end = 0x4F;
constexpr std::uint16_t scan_down = 0x50;
constexpr std::uint16_t scan_insert = 0x52;
constexpr std::uint16_t scan_delete = 0x53;
// Shift (42) and Ctrl (29) have scan codes that lie between those of A (30) or Enter (28) and
// slash (53). A test on the scan code range alone would turn Shift pressed during Alt into a key
// press, which is why the modifier rows with Alt held exist.
constexpr std::uint16_t scan_shift = 0x2A;
constexpr std::uint16_t scan_right_shift = 0x36;
constexpr std::uint16_t scan_ctrl = 0x1D;
constexpr std::uint16_t scan_alt = 0x38;
constexpr std::uint16_t scan_caps_lock = 0x3A;
constexpr std::uint16_t scan_num_lock = 0x45;
constexpr std::uint16_t scan_left_windows = 0x5B;

// The virtual keys of letters and digits are their upper-case ASCII values whatever the Shift
// state. The typed character travels separately, so the letter row pairs 'A' here with the
// character 'a'.
constexpr std::uint16_t vk_a = 'A';
constexpr std::uint16_t vk_c = 'C';
constexpr std::uint16_t vk_x = 'X';
constexpr std::uint16_t vk_1 = '1';
constexpr std::uint16_t vk_0 = '0';
constexpr std::uint16_t vk_tab = 0x09;
constexpr std::uint16_t vk_escape = 0x1B;
constexpr std::uint16_t vk_space = 0x20;
constexpr std::uint16_t vk_equals = 0xBB;
constexpr std::uint16_t vk_slash = 0xBF;
constexpr std::uint16_t vk_shift = 0x10;
constexpr std::uint16_t vk_right_shift = 0xA1;
constexpr std::uint16_t vk_control = 0x11;
constexpr std::uint16_t vk_menu = 0x12;
constexpr std::uint16_t vk_caps_lock = 0x14;
constexpr std::uint16_t vk_num_lock = 0x90;
constexpr std::uint16_t vk_left_windows = 0x5B;
// Function keys have consecutive virtual keys, so F10 is nine after F1.
constexpr std::uint16_t vk_f10 = virtual_key_f1 + 9;
constexpr std::uint16_t vk_f11 = virtual_key_f1 + 10;

// Rows are independent and may stand in any order. A new row should set the enhanced bit as a real
// keyboard would, because many expected codes depend on it.
const std::vector<DecodeCase> decode_cases = {
    // Events that never end the wait.
    {"mouse event", other_event(ConsoleEventKind::mouse), skipped},
    {"window resize", other_event(ConsoleEventKind::window_size), skipped},
    {"menu event", other_event(ConsoleEventKind::menu), skipped},
    {"focus event", other_event(ConsoleEventKind::focus), skipped},
    {"release of a letter", release(vk_a, scan_a, 'a', no_control), skipped},
    {"release of F1", release(virtual_key_f1, scan_f1, 0, no_control), skipped},
    {"Shift alone", press(vk_shift, scan_shift, 0, shift), skipped},
    {"right Shift alone", press(vk_right_shift, scan_right_shift, 0, shift), skipped},
    {"Ctrl alone", press(vk_control, scan_ctrl, 0, left_ctrl), skipped},
    {"right Ctrl alone", press(vk_control, scan_ctrl, 0, right_ctrl | enhanced), skipped},
    {"Alt alone", press(vk_menu, scan_alt, 0, left_alt), skipped},
    {"Shift while Alt is held", press(vk_shift, scan_shift, 0, left_alt | shift), skipped},
    {"Ctrl while Alt is held", press(vk_control, scan_ctrl, 0, left_alt | left_ctrl), skipped},
    {"Caps Lock while Alt is held", press(vk_caps_lock, scan_caps_lock, 0, left_alt), skipped},
    {"Num Lock", press(vk_num_lock, scan_num_lock, 0, enhanced), skipped},
    {"Windows key", press(vk_left_windows, scan_left_windows, 0, enhanced), skipped},

    // A character ends the wait whatever else the event says.
    {"letter", press(vk_a, scan_a, 'a', no_control), one('a')},
    {"Ctrl+C without processed input", press(vk_c, scan_c, 3, left_ctrl), one(3)},
    {"Alt+A with its character", press(vk_a, scan_a, 'a', left_alt), one('a')},
    {"Enter", press(virtual_key_return, scan_enter, '\r', no_control), one('\r')},
    {"Escape", press(vk_escape, scan_escape, 27, no_control), one(27)},
    {"code page character above 127", press(0xDE, 0x28, 0xE0, no_control), one(224)},
    {"keypad digit with Num Lock on", press(0x68, scan_up, '8', num_lock), one('8')},
    {"keypad / carries its character", press(virtual_key_divide, scan_slash, '/', enhanced), one('/')},

    // Function keys: first code 0, F11 and F12 224; Alt over Ctrl over Shift.
    {"F1", press(virtual_key_f1, scan_f1, 0, no_control), two(0, 59)},
    {"F10", press(vk_f10, scan_f10, 0, no_control), two(0, 68)},
    {"Shift+F1", press(virtual_key_f1, scan_f1, 0, shift), two(0, 84)},
    {"Shift+F10", press(vk_f10, scan_f10, 0, shift), two(0, 93)},
    {"Ctrl+F1", press(virtual_key_f1, scan_f1, 0, left_ctrl), two(0, 94)},
    {"right Ctrl+F10", press(vk_f10, scan_f10, 0, right_ctrl), two(0, 103)},
    {"Alt+F1", press(virtual_key_f1, scan_f1, 0, left_alt), two(0, 104)},
    {"right Alt+F10", press(vk_f10, scan_f10, 0, right_alt), two(0, 113)},
    {"Ctrl+Alt+F1", press(virtual_key_f1, scan_f1, 0, left_ctrl | left_alt), two(0, 104)},
    {"Ctrl+Shift+F1", press(virtual_key_f1, scan_f1, 0, left_ctrl | shift), two(0, 94)},
    {"F1 with Num Lock on", press(virtual_key_f1, scan_f1, 0, num_lock), two(0, 59)},
    {"F11", press(vk_f11, scan_f11, 0, no_control), two(224, 133)},
    {"F12", press(virtual_key_f12, scan_f12, 0, no_control), two(224, 134)},
    {"Shift+F11", press(vk_f11, scan_f11, 0, shift), two(224, 135)},
    {"Shift+F12", press(virtual_key_f12, scan_f12, 0, shift), two(224, 136)},
    {"Ctrl+F11", press(vk_f11, scan_f11, 0, left_ctrl), two(224, 137)},
    {"Ctrl+F12", press(virtual_key_f12, scan_f12, 0, left_ctrl), two(224, 138)},
    {"Alt+F11", press(vk_f11, scan_f11, 0, left_alt), two(224, 139)},
    {"Alt+F12", press(virtual_key_f12, scan_f12, 0, left_alt), two(224, 140)},

    // The separate cursor block (enhanced): 224, but 0 with Alt.
    {"Home", press(virtual_key_home, scan_home, 0, enhanced), two(224, 71)},
    {"Up", press(virtual_key_up, scan_up, 0, enhanced), two(224, 72)},
    {"Page Up", press(virtual_key_page_up, scan_page_up, 0, enhanced), two(224, 73)},
    {"Left", press(virtual_key_left, 0x4B, 0, enhanced), two(224, 75)},
    {"Right", press(virtual_key_right, 0x4D, 0, enhanced), two(224, 77)},
    {"End", press(virtual_key_end, scan_end, 0, enhanced), two(224, 79)},
    {"Down", press(virtual_key_down, scan_down, 0, enhanced), two(224, 80)},
    {"Page Down", press(virtual_key_page_down, 0x51, 0, enhanced), two(224, 81)},
    {"Insert", press(virtual_key_insert, scan_insert, 0, enhanced), two(224, 82)},
    {"Delete", press(virtual_key_delete, scan_delete, 0, enhanced), two(224, 83)},
    {"Shift+Home", press(virtual_key_home, scan_home, 0, enhanced | shift), two(224, 71)},
    {"Ctrl+Home", press(virtual_key_home, scan_home, 0, enhanced | left_ctrl), two(224, 119)},
    {"Ctrl+Up", press(virtual_key_up, scan_up, 0, enhanced | left_ctrl), two(224, 141)},
    {"Ctrl+Page Up", press(virtual_key_page_up, scan_page_up, 0, enhanced | left_ctrl), two(224, 132)},
    {"Ctrl+Page Down", press(virtual_key_page_down, 0x51, 0, enhanced | left_ctrl), two(224, 118)},
    {"Ctrl+Delete", press(virtual_key_delete, scan_delete, 0, enhanced | left_ctrl), two(224, 147)},
    {"Alt+Home", press(virtual_key_home, scan_home, 0, enhanced | left_alt), two(0, 151)},
    {"Alt+Down", press(virtual_key_down, scan_down, 0, enhanced | left_alt), two(0, 160)},
    {"Alt+Delete", press(virtual_key_delete, scan_delete, 0, enhanced | left_alt), two(0, 163)},
    {"Ctrl+Alt+Insert", press(virtual_key_insert, scan_insert, 0, enhanced | left_ctrl | left_alt),
     two(0, 162)},

    // The keypad with Num Lock off (not enhanced): 0; with Alt it composes
    // a character code and gives none of its own.
    {"keypad Home", press(virtual_key_home, scan_home, 0, no_control), two(0, 71)},
    {"keypad Up with Shift over Num Lock", press(virtual_key_up, scan_up, 0, num_lock | shift), two(0, 72)},
    {"keypad End", press(virtual_key_end, scan_end, 0, no_control), two(0, 79)},
    {"keypad Insert", press(virtual_key_insert, scan_insert, 0, no_control), two(0, 82)},
    {"keypad Delete", press(virtual_key_delete, scan_delete, 0, no_control), two(0, 83)},
    {"Ctrl+keypad Home", press(virtual_key_home, scan_home, 0, left_ctrl), two(0, 119)},
    {"Ctrl+keypad Down", press(virtual_key_down, scan_down, 0, left_ctrl), two(0, 145)},
    {"Alt+keypad End", press(virtual_key_end, scan_end, 0, left_alt), skipped},

    // Keypad / and Enter without a character.
    {"Ctrl+keypad /", press(virtual_key_divide, scan_slash, 0, enhanced | left_ctrl), two(0, 149)},
    {"Alt+keypad /", press(virtual_key_divide, scan_slash, 0, enhanced | left_alt), two(0, 164)},
    {"Alt+keypad Enter", press(virtual_key_return, scan_enter, 0, enhanced | left_alt), two(0, 166)},

    // Alt with a key of the main block: 0 and the scan code, except the
    // digit row (120 to 131) and Tab (165).
    {"Alt+A", press(vk_a, scan_a, 0, left_alt), two(0, scan_a)},
    {"right Alt+X", press(vk_x, scan_x, 0, right_alt), two(0, scan_x)},
    {"Alt+Shift+A", press(vk_a, scan_a, 0, left_alt | shift), two(0, scan_a)},
    {"Alt+Escape", press(vk_escape, scan_escape, 0, left_alt), two(0, 1)},
    {"Alt+Enter", press(virtual_key_return, scan_enter, 0, left_alt), two(0, 28)},
    {"Alt+/", press(vk_slash, scan_slash, 0, left_alt), two(0, 53)},
    {"Alt+1", press(vk_1, scan_1, 0, left_alt), two(0, 120)},
    {"Alt+0", press(vk_0, scan_0, 0, left_alt), two(0, 129)},
    {"Alt+=", press(vk_equals, scan_equals, 0, left_alt), two(0, 131)},
    {"Alt+Tab", press(vk_tab, scan_tab, 0, left_alt), two(0, 165)},
    {"Alt+Space is outside the block", press(vk_space, scan_space, 0, left_alt), skipped},
    {"a letter without character or Alt", press(vk_a, scan_a, 0, left_ctrl), skipped},
};

// The fixture holds no state; it exists to bind the table's rows to the test below.
class ConsoleKeyDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(ConsoleKeyDecoding, GivesTheKeyCodes) {
    const DecodeCase& row = GetParam();
    // One call per event and no earlier events: a held modifier is known from the event's own
    // control state, not from a remembered key press.
    const std::optional<KeyCodes> codes = decode_console_event(row.event);
    // Must be fatal. If only one side held codes, the lines below would dereference an empty
    // optional.
    ASSERT_EQ(codes.has_value(), row.expected.has_value());
    // Both sides are empty here, so the row has passed and there are no codes to compare.
    if (!codes) return;
    EXPECT_EQ(codes->first, row.expected->first);
    // Compares optionals, so a missing second code matches only a missing one. A decoder that
    // returned 0 where one() expects nothing would fail.
    EXPECT_EQ(codes->second, row.expected->second);
}

// No name generator is given, so tests are numbered by row position, and a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Events, ConsoleKeyDecoding, testing::ValuesIn(decode_cases));

}  // namespace
