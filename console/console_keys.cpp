// The PC keyboard's extended key codes, looked up from a console key event.
#include "console/console_keys.h"

#include <array>

namespace {

constexpr unsigned char extended_prefix = 0;
// The separate cursor block and F11/F12 came later than the keypad and got
// their own first code, so that programs can tell them apart.
constexpr unsigned char grey_prefix = 224;

struct CursorKey {
    std::uint16_t virtual_key;
    unsigned char plain;  // Shift gives the same code
    unsigned char with_ctrl;
    unsigned char with_alt;
};

constexpr std::array<CursorKey, 10> cursor_keys{{
    {virtual_key_home, 71, 119, 151},
    {virtual_key_up, 72, 141, 152},
    {virtual_key_page_up, 73, 132, 153},
    {virtual_key_left, 75, 115, 155},
    {virtual_key_right, 77, 116, 157},
    {virtual_key_end, 79, 117, 159},
    {virtual_key_down, 80, 145, 160},
    {virtual_key_page_down, 81, 118, 161},
    {virtual_key_insert, 82, 146, 162},
    {virtual_key_delete, 83, 147, 163},
}};

struct FunctionKeyBlock {
    unsigned char prefix;
    unsigned char plain, with_shift, with_ctrl, with_alt;  // for its first key
};

constexpr FunctionKeyBlock f1_to_f10{extended_prefix, 59, 84, 94, 104};
constexpr FunctionKeyBlock f11_and_f12{grey_prefix, 133, 135, 137, 139};

// Main block scan codes (set 1) that do not give Alt + key its scan code.
constexpr std::uint16_t scan_escape = 0x01;
constexpr std::uint16_t scan_digit_1 = 0x02;
constexpr std::uint16_t scan_equals = 0x0D;  // digit row ends with - and =
constexpr std::uint16_t scan_tab = 0x0F;
constexpr std::uint16_t scan_left_ctrl = 0x1D;
constexpr std::uint16_t scan_left_shift = 0x2A;
constexpr std::uint16_t scan_slash = 0x35;  // last key of the main block
constexpr unsigned char alt_digit_1 = 120;
constexpr unsigned char alt_tab = 165;

constexpr unsigned char ctrl_keypad_divide = 149;
constexpr unsigned char alt_keypad_divide = 164;
constexpr unsigned char alt_keypad_enter = 166;

enum class Modifier { none, shift, ctrl, alt };

// Alt outranks Ctrl, which outranks Shift, as on the PC keyboard.
Modifier strongest_modifier(std::uint32_t state) {
    if (state & (control_left_alt | control_right_alt)) return Modifier::alt;
    if (state & (control_left_ctrl | control_right_ctrl)) return Modifier::ctrl;
    if (state & control_shift) return Modifier::shift;
    return Modifier::none;
}

bool is_modifier_key(std::uint16_t virtual_key) {
    constexpr std::array<std::uint16_t, 12> modifiers{
        0x10, 0x11, 0x12,                    // Shift, Ctrl, Alt
        0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5,  // their left and right forms
        0x14, 0x90, 0x91,                    // Caps, Num and Scroll Lock
    };
    for (std::uint16_t key : modifiers)
        if (key == virtual_key) return true;
    return false;
}

constexpr KeyCodes no_key{0, 0, 0};

KeyCodes two_codes(unsigned char first, unsigned char second) { return {2, first, second}; }

KeyCodes function_key(const ConsoleEvent& event, Modifier modifier) {
    const bool is_high = event.virtual_key >= virtual_key_f1 + 10;
    const FunctionKeyBlock& block = is_high ? f11_and_f12 : f1_to_f10;
    const int index = event.virtual_key - (is_high ? virtual_key_f1 + 10 : virtual_key_f1);
    unsigned char base = block.plain;
    if (modifier == Modifier::shift) base = block.with_shift;
    if (modifier == Modifier::ctrl) base = block.with_ctrl;
    if (modifier == Modifier::alt) base = block.with_alt;
    return two_codes(block.prefix, static_cast<unsigned char>(base + index));
}

KeyCodes cursor_key(const CursorKey& key, bool is_separate_block, Modifier modifier) {
    if (modifier == Modifier::alt) {
        // Alt with the keypad composes a character code instead.
        if (!is_separate_block) return no_key;
        return two_codes(extended_prefix, key.with_alt);
    }
    const unsigned char prefix = is_separate_block ? grey_prefix : extended_prefix;
    return two_codes(prefix, modifier == Modifier::ctrl ? key.with_ctrl : key.plain);
}

bool is_main_block(const ConsoleEvent& event) {
    if (event.control_state & control_enhanced_key) return false;
    if (is_modifier_key(event.virtual_key)) return false;
    const std::uint16_t scan = event.scan_code;
    return scan >= scan_escape && scan <= scan_slash && scan != scan_left_ctrl &&
           scan != scan_left_shift;
}

KeyCodes alt_main_block_key(std::uint16_t scan) {
    if (scan >= scan_digit_1 && scan <= scan_equals)
        return two_codes(extended_prefix, static_cast<unsigned char>(alt_digit_1 + scan - scan_digit_1));
    if (scan == scan_tab) return two_codes(extended_prefix, alt_tab);
    return two_codes(extended_prefix, static_cast<unsigned char>(scan));
}

}  // namespace

KeyCodes decode_console_event(const ConsoleEvent& event) {
    if (event.kind != ConsoleEventKind::key || !event.key_down) return no_key;
    if (event.character != 0) return {1, event.character, 0};

    const Modifier modifier = strongest_modifier(event.control_state);
    const bool is_enhanced = (event.control_state & control_enhanced_key) != 0;

    if (event.virtual_key >= virtual_key_f1 && event.virtual_key <= virtual_key_f12)
        return function_key(event, modifier);
    for (const CursorKey& key : cursor_keys)
        if (key.virtual_key == event.virtual_key) return cursor_key(key, is_enhanced, modifier);

    // Keypad Enter and / carry a character except in these combinations.
    if (event.virtual_key == virtual_key_divide) {
        if (modifier == Modifier::ctrl) return two_codes(extended_prefix, ctrl_keypad_divide);
        if (modifier == Modifier::alt) return two_codes(extended_prefix, alt_keypad_divide);
        return no_key;
    }
    if (event.virtual_key == virtual_key_return && is_enhanced && modifier == Modifier::alt)
        return two_codes(extended_prefix, alt_keypad_enter);

    if (modifier == Modifier::alt && is_main_block(event)) return alt_main_block_key(event.scan_code);
    return no_key;
}
