// Decoding of Windows console input events into the key codes the key wait
// returns: a key's character, or the PC keyboard's two-code value for keys
// without one (F1 gives 0 then 59). Pure and portable, so that every row
// of the mapping is tested on any host; the Win32 backend only copies each
// input record into a ConsoleEvent.
#pragma once

#include "keys/pc_keys.h"

#include <cstdint>
#include <optional>

enum class ConsoleEventKind { key, mouse, window_size, menu, focus };

// Control-key state bits of a key event, as the console reports them.
inline constexpr std::uint32_t control_right_alt = 0x0001;
inline constexpr std::uint32_t control_left_alt = 0x0002;
inline constexpr std::uint32_t control_right_ctrl = 0x0004;
inline constexpr std::uint32_t control_left_ctrl = 0x0008;
inline constexpr std::uint32_t control_shift = 0x0010;
inline constexpr std::uint32_t control_num_lock = 0x0020;
inline constexpr std::uint32_t control_scroll_lock = 0x0040;
inline constexpr std::uint32_t control_caps_lock = 0x0080;
// Set for the separate cursor block, keypad Enter and /, right Ctrl/Alt.
inline constexpr std::uint32_t control_enhanced_key = 0x0100;

// The virtual-key codes the decoder looks at.
inline constexpr std::uint16_t virtual_key_return = 0x0D;
inline constexpr std::uint16_t virtual_key_page_up = 0x21;
inline constexpr std::uint16_t virtual_key_page_down = 0x22;
inline constexpr std::uint16_t virtual_key_end = 0x23;
inline constexpr std::uint16_t virtual_key_home = 0x24;
inline constexpr std::uint16_t virtual_key_left = 0x25;
inline constexpr std::uint16_t virtual_key_up = 0x26;
inline constexpr std::uint16_t virtual_key_right = 0x27;
inline constexpr std::uint16_t virtual_key_down = 0x28;
inline constexpr std::uint16_t virtual_key_insert = 0x2D;
inline constexpr std::uint16_t virtual_key_delete = 0x2E;
inline constexpr std::uint16_t virtual_key_divide = 0x6F;
inline constexpr std::uint16_t virtual_key_f1 = 0x70;
inline constexpr std::uint16_t virtual_key_f12 = 0x7B;

struct ConsoleEvent {
    ConsoleEventKind kind;
    // The fields below matter for key events only.
    bool key_down;
    std::uint16_t virtual_key;
    std::uint16_t scan_code;
    // The event's character in the console's input code page, 0 for none.
    unsigned char character;
    std::uint32_t control_state;
};

// The codes of a press that ends the wait; nothing for any other event.
std::optional<KeyCodes> decode_console_event(const ConsoleEvent& event);
