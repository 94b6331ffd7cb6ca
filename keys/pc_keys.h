// The PC keyboard's two-code values for keys without a character: a first
// code (0, or 224 for keys added after the original keyboard) and a second
// code per key and modifier. Both key decoders take their codes from here.
#pragma once

#include <cstdint>
#include <optional>

// clang-format off
enum class PcKey : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, page_up, left, right, end, down, page_down, insert, del,
    back_tab,
};
// clang-format on

// The one modifier that counts: Alt outranks Ctrl, which outranks Shift.
enum class PcModifier : std::uint8_t { none, shift, ctrl, alt };

PcModifier strongest_modifier(bool shift, bool ctrl, bool alt);

// What one key press gives the key wait: its character, or the first of a
// two-code value and then the second, kept for the next wait.
struct KeyCodes {
    std::uint8_t first;
    std::optional<std::uint8_t> second;

    friend bool operator==(const KeyCodes&, const KeyCodes&) = default;
};

// `on_keypad`: a cursor key of the numeric keypad, which keeps first code 0,
// rather than of the separate cursor block.
KeyCodes pc_codes(PcKey key, PcModifier modifier, bool on_keypad);

// Alt with a key of the main block, named by its scan code (set 1).
KeyCodes pc_alt_codes(std::uint8_t scan_code);

// Keypad / and Enter have codes of their own only with these modifiers.
inline constexpr KeyCodes pc_ctrl_keypad_divide{0, 149};
inline constexpr KeyCodes pc_alt_keypad_divide{0, 164};
inline constexpr KeyCodes pc_alt_keypad_enter{0, 166};
