// What a finished sequence from a terminal means as PC keyboard codes: the
// tables of its final bytes and numbers, the modifier field, and the keys of
// the progressive keyboard protocol.
#include "keys/sequence_keys.h"

#include <string_view>

namespace {

constexpr unsigned char delete_byte = 0x7f;
// Backspace on a PC keyboard gives 8; terminals send DEL for it.
constexpr std::uint8_t backspace_code = 8;

struct FinalLetter {
    char letter;
    PcKey key;
};

// Final bytes shared by the CSI and SS3 forms.
// clang-format off
constexpr std::array<FinalLetter, 10> letter_keys{{
    {'A', PcKey::up}, {'B', PcKey::down}, {'C', PcKey::right}, {'D', PcKey::left},
    {'H', PcKey::home}, {'F', PcKey::end},
    {'P', PcKey::f1}, {'Q', PcKey::f2}, {'R', PcKey::f3}, {'S', PcKey::f4},
}};
// clang-format on

struct TildeNumber {
    int number;
    PcKey key;
};

// clang-format off
constexpr std::array<TildeNumber, 20> tilde_keys{{
    {1, PcKey::home}, {2, PcKey::insert}, {3, PcKey::del}, {4, PcKey::end},
    {5, PcKey::page_up}, {6, PcKey::page_down}, {7, PcKey::home}, {8, PcKey::end},
    {11, PcKey::f1}, {12, PcKey::f2}, {13, PcKey::f3}, {14, PcKey::f4}, {15, PcKey::f5},
    {17, PcKey::f6}, {18, PcKey::f7}, {19, PcKey::f8}, {20, PcKey::f9}, {21, PcKey::f10},
    {23, PcKey::f11}, {24, PcKey::f12},
}};
// clang-format on

struct AltKey {
    char byte;
    std::uint8_t scan_code;  // set 1
};

// The main block by the character its key sends; shifted characters name
// the same key.
// clang-format off
constexpr std::array<AltKey, 100> alt_keys{{
    {'q', 16}, {'w', 17}, {'e', 18}, {'r', 19}, {'t', 20}, {'y', 21},
    {'u', 22}, {'i', 23}, {'o', 24}, {'p', 25}, {'a', 30}, {'s', 31},
    {'d', 32}, {'f', 33}, {'g', 34}, {'h', 35}, {'j', 36}, {'k', 37},
    {'l', 38}, {'z', 44}, {'x', 45}, {'c', 46}, {'v', 47}, {'b', 48},
    {'n', 49}, {'m', 50},
    {'Q', 16}, {'W', 17}, {'E', 18}, {'R', 19}, {'T', 20}, {'Y', 21},
    {'U', 22}, {'I', 23}, {'O', 24}, {'P', 25}, {'A', 30}, {'S', 31},
    {'D', 32}, {'F', 33}, {'G', 34}, {'H', 35}, {'J', 36}, {'K', 37},
    {'L', 38}, {'Z', 44}, {'X', 45}, {'C', 46}, {'V', 47}, {'B', 48},
    {'N', 49}, {'M', 50},
    {'1', 2}, {'2', 3}, {'3', 4}, {'4', 5}, {'5', 6},
    {'6', 7}, {'7', 8}, {'8', 9}, {'9', 10}, {'0', 11},
    {'-', 12}, {'=', 13},
    {'!', 2}, {'@', 3}, {'#', 4}, {'$', 5}, {'%', 6},
    {'^', 7}, {'&', 8}, {'*', 9}, {'(', 10}, {')', 11},
    {'_', 12}, {'+', 13},
    {'[', 26}, {']', 27}, {';', 39}, {'\'', 40}, {'`', 41}, {'\\', 43},
    {',', 51}, {'.', 52}, {'/', 53},
    {'{', 26}, {'}', 27}, {':', 39}, {'"', 40}, {'~', 41}, {'|', 43},
    {'<', 51}, {'>', 52}, {'?', 53},
    {' ', 57}, {'\r', 28}, {'\t', 15}, {'\x7f', 14}, {'\b', 14},
}};
// clang-format on

// The first byte of a code point's UTF-8 form.
std::uint8_t utf8_lead(std::uint32_t code_point) {
    if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
    if (code_point < 0x800) return static_cast<std::uint8_t>(0xc0 | (code_point >> 6));
    if (code_point < 0x10000) return static_cast<std::uint8_t>(0xe0 | (code_point >> 12));
    return static_cast<std::uint8_t>(0xf0 | (code_point >> 18));
}

constexpr KeyCodes one_code(std::uint8_t code) { return {code, std::nullopt}; }

std::optional<PcKey> letter_key(unsigned char final_byte) {
    for (const FinalLetter& row : letter_keys) {
        if (static_cast<unsigned char>(row.letter) == final_byte) return row.key;
    }
    return std::nullopt;
}

std::optional<PcKey> tilde_key(std::uint32_t number) {
    for (const TildeNumber& row : tilde_keys) {
        if (static_cast<std::uint32_t>(row.number) == number) return row.key;
    }
    return std::nullopt;
}

// The modifier field: 1 + a bit each for shift, alt, ctrl, and higher ones
// (meta or super, hyper, caps lock, num lock) that no PC code tells apart;
// then, after a colon, the event: 1 press, 2 repeat, 3 release.
struct Modifiers {
    bool shift;
    bool alt;
    bool ctrl;
    bool caps_lock;
    PcModifier strongest;
};

constexpr std::uint32_t highest_modifier = 256;
constexpr std::uint32_t caps_lock_bit = 64;
constexpr std::uint32_t release_event = 3;

std::optional<Modifiers> modifiers_of(const CsiFields& fields) {
    const std::uint32_t value = fields[1][0] == 0 ? 1 : fields[1][0];
    const std::uint32_t event = fields[1][1];
    // A release is no press; a repeat is one.
    if (value > highest_modifier || event >= release_event) return std::nullopt;
    const std::uint32_t bits = value - 1;
    Modifiers result{(bits & 1) != 0, (bits & 2) != 0, (bits & 4) != 0, (bits & caps_lock_bit) != 0,
                     PcModifier::none};
    result.strongest = strongest_modifier(result.shift, result.ctrl, result.alt);
    return result;
}

// --- The progressive keyboard protocol ------------------------------------

// Keys with a control code of their own, by the codes a PC keyboard gives
// them plain, with Shift, with Ctrl and with Alt.
struct ControlKey {
    std::uint32_t code_point;
    KeyCodes plain, shift, ctrl, alt;
};

// clang-format off
constexpr std::array<ControlKey, 4> control_keys{{
    {27, one_code(27), one_code(27), one_code(27), {0, 1}},                  // Escape
    {13, one_code(13), one_code(13), one_code(10), {0, 28}},                 // Enter
    {9, one_code(9), {0, 15}, {0, 148}, {0, 165}},                           // Tab
    {127, one_code(backspace_code), one_code(backspace_code), one_code(127), {0, 14}},  // Backspace
}};
// clang-format on

// Keys the protocol names in Unicode's private use area: the keypad's.
// Others there (F13 and up, media keys, modifier and lock keys pressed on
// their own) have no PC code and end no wait.
constexpr std::uint32_t keypad_0 = 57399;
constexpr std::uint32_t keypad_enter = 57414;
constexpr std::uint32_t keypad_divide = 57410;
constexpr std::uint32_t keypad_left = 57417;
constexpr std::uint32_t keypad_delete = 57426;
constexpr std::uint32_t private_use_first = 0xe000;
constexpr std::uint32_t private_use_last = 0xf8ff;
constexpr std::uint32_t last_code_point = 0x10ffff;

// From KP_0 to KP_SEPARATOR, the characters they type.
constexpr std::string_view keypad_characters = "0123456789./*-+\r=,";
// From KP_LEFT to KP_DELETE.
// clang-format off
constexpr std::array<PcKey, 10> keypad_cursor_keys{{
    PcKey::left, PcKey::right, PcKey::up, PcKey::down, PcKey::page_up, PcKey::page_down,
    PcKey::home, PcKey::end, PcKey::insert, PcKey::del,
}};
// clang-format on

std::optional<KeyCodes> keypad_key(std::uint32_t code, const Modifiers& modifiers) {
    if (code == keypad_enter) {
        if (modifiers.strongest == PcModifier::alt) return pc_alt_keypad_enter;
        return one_code(modifiers.strongest == PcModifier::ctrl ? 10 : 13);
    }
    if (code == keypad_divide) {
        if (modifiers.strongest == PcModifier::alt) return pc_alt_keypad_divide;
        if (modifiers.strongest == PcModifier::ctrl) return pc_ctrl_keypad_divide;
    }
    if (code >= keypad_0 && code < keypad_0 + keypad_characters.size()) {
        return one_code(static_cast<std::uint8_t>(keypad_characters[code - keypad_0]));
    }
    if (code >= keypad_left && code <= keypad_delete) {
        // Alt with the keypad composes a character code instead.
        if (modifiers.strongest == PcModifier::alt) return std::nullopt;
        return pc_codes(keypad_cursor_keys[code - keypad_left], modifiers.strongest, true);
    }
    return std::nullopt;
}

// Ctrl with a character: the control byte a terminal sends for it, where
// there is one.
std::uint32_t with_ctrl(std::uint32_t character) {
    if (character == ' ') return 0;
    if (character == '?') return delete_byte;
    if ((character >= '@' && character <= '_') || (character >= 'a' && character <= 'z'))
        return character & 0x1f;
    return character;
}

// ESC [ key:shifted ; modifiers:event ; text u. The character is the text
// where the terminal sends it, else the shifted key's with Shift held, else
// the key's (a letter as Shift and Caps Lock make it).
std::optional<KeyCodes> progressive_key(const CsiFields& fields, const Modifiers& modifiers) {
    const std::uint32_t key = fields[0][0];
    const std::uint32_t shifted = fields[0][1];
    const std::uint32_t text = fields[2][0];
    for (const ControlKey& row : control_keys) {
        if (row.code_point != key) continue;
        switch (modifiers.strongest) {
        case PcModifier::none: return row.plain;
        case PcModifier::shift: return row.shift;
        case PcModifier::ctrl: return row.ctrl;
        case PcModifier::alt: return row.alt;
        }
    }
    if (key >= private_use_first && key <= private_use_last) return keypad_key(key, modifiers);
    if (key < 0x20 || key == delete_byte || key > last_code_point) return std::nullopt;

    std::uint32_t character = key;
    if (text >= 0x20 && text <= last_code_point && text != delete_byte) {
        character = text;
    } else if (modifiers.shift && shifted != 0) {
        character = shifted;
    } else if (key >= 'a' && key <= 'z' && modifiers.shift != modifiers.caps_lock) {
        character = key - 'a' + 'A';
    }
    if (modifiers.strongest == PcModifier::alt) {
        if (const auto alt = alt_key(character)) return alt;
        return KeyCodes{0, utf8_lead(character)};
    }
    if (modifiers.strongest == PcModifier::ctrl) character = with_ctrl(character);
    return one_code(utf8_lead(character));
}

}  // namespace

KeyCodes character_key(unsigned char first_byte, bool alt) {
    if (alt) return {0, first_byte};
    return one_code(first_byte == delete_byte ? backspace_code : first_byte);
}

std::optional<KeyCodes> alt_key(std::uint32_t character) {
    for (const AltKey& row : alt_keys) {
        if (static_cast<unsigned char>(row.byte) == character) return pc_alt_codes(row.scan_code);
    }
    return std::nullopt;
}

std::optional<KeyCodes> linux_f_key(unsigned char final_byte) {
    if (final_byte < 'A' || final_byte > 'E') return std::nullopt;
    const auto key = static_cast<PcKey>(static_cast<int>(PcKey::f1) + (final_byte - 'A'));
    return pc_codes(key, PcModifier::none, false);
}

std::optional<KeyCodes> ss3_key(unsigned char final_byte) {
    const std::optional<PcKey> key = letter_key(final_byte);
    if (!key) return std::nullopt;
    return pc_codes(*key, PcModifier::none, false);
}

std::optional<KeyCodes> csi_key(const CsiFields& fields, std::size_t field_count, bool first_has_subs,
                                unsigned char final_byte) {
    const std::uint32_t first = fields[0][0];
    const std::optional<Modifiers> modifiers = modifiers_of(fields);
    if (final_byte == 'u') {
        if (!modifiers || first == 0) return std::nullopt;
        return progressive_key(fields, *modifiers);
    }
    // The legacy forms have two fields at most, and no sub-parameters but
    // the event.
    if (field_count > 2 || first_has_subs || !modifiers) return std::nullopt;
    if (final_byte == '~') {
        if (const auto key = tilde_key(first)) return pc_codes(*key, modifiers->strongest, false);
        return std::nullopt;
    }
    if (final_byte == 'Z' && field_count == 1 && first == 0) {
        return pc_codes(PcKey::back_tab, PcModifier::none, false);
    }
    if (first > 1) return std::nullopt;
    if (const auto key = letter_key(final_byte)) return pc_codes(*key, modifiers->strongest, false);
    return std::nullopt;
}
