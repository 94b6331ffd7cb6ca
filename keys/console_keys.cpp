// The PC keyboard's extended key codes, looked up from a console key event.
#include "keys/console_keys.h"

#include <array>

namespace {

struct CursorKey {
    std::uint16_t virtual_key;
    PcKey key;
};

constexpr std::array<CursorKey, 10> cursor_keys{{
    {virtual_key_home, PcKey::home},
    {virtual_key_up, PcKey::up},
    {virtual_key_page_up, PcKey::page_up},
    {virtual_key_left, PcKey::left},
    {virtual_key_right, PcKey::right},
    {virtual_key_end, PcKey::end},
    {virtual_key_down, PcKey::down},
    {virtual_key_page_down, PcKey::page_down},
    {virtual_key_insert, PcKey::insert},
    {virtual_key_delete, PcKey::del},
}};

// Main block scan codes (set 1) that do not give Alt + key its scan code.
constexpr std::uint16_t scan_escape = 0x01;
constexpr std::uint16_t scan_left_ctrl = 0x1D;
constexpr std::uint16_t scan_left_shift = 0x2A;
constexpr std::uint16_t scan_slash = 0x35;  // last key of the main block

PcModifier modifier_of(std::uint32_t state) {
    return strongest_modifier((state & control_shift) != 0,
                              (state & (control_left_ctrl | control_right_ctrl)) != 0,
                              (state & (control_left_alt | control_right_alt)) != 0);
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

constexpr std::optional<KeyCodes> no_key = std::nullopt;

std::optional<KeyCodes> cursor_key(PcKey key, bool is_separate_block, PcModifier modifier) {
    // Alt with the keypad composes a character code instead.
    if (modifier == PcModifier::alt && !is_separate_block) return no_key;
    return pc_codes(key, modifier, !is_separate_block);
}

bool is_main_block(const ConsoleEvent& event) {
    if (event.control_state & control_enhanced_key) return false;
    if (is_modifier_key(event.virtual_key)) return false;
    const std::uint16_t scan = event.scan_code;
    return scan >= scan_escape && scan <= scan_slash && scan != scan_left_ctrl && scan != scan_left_shift;
}

}  // namespace

std::optional<KeyCodes> decode_console_event(const ConsoleEvent& event) {
    if (event.kind != ConsoleEventKind::key || !event.key_down) return no_key;
    if (event.character != 0) return KeyCodes{event.character, std::nullopt};

    const PcModifier modifier = modifier_of(event.control_state);
    const bool is_enhanced = (event.control_state & control_enhanced_key) != 0;

    if (event.virtual_key >= virtual_key_f1 && event.virtual_key <= virtual_key_f12) {
        const auto key = static_cast<PcKey>(static_cast<int>(PcKey::f1) + event.virtual_key - virtual_key_f1);
        return pc_codes(key, modifier, false);
    }
    for (const CursorKey& row : cursor_keys)
        if (row.virtual_key == event.virtual_key) return cursor_key(row.key, is_enhanced, modifier);

    // Keypad Enter and / carry a character except in these combinations.
    if (event.virtual_key == virtual_key_divide) {
        if (modifier == PcModifier::ctrl) return pc_ctrl_keypad_divide;
        if (modifier == PcModifier::alt) return pc_alt_keypad_divide;
        return no_key;
    }
    if (event.virtual_key == virtual_key_return && is_enhanced && modifier == PcModifier::alt)
        return pc_alt_keypad_enter;

    if (modifier == PcModifier::alt && is_main_block(event))
        return pc_alt_codes(static_cast<std::uint8_t>(event.scan_code));
    return no_key;
}
