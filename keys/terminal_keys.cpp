// Decoding of what a terminal sends into PC keyboard codes; no I/O here.
//
// A sequence is one press whatever its length, in the shape ECMA-48 gives:
//   ESC [ params intermediates final   CSI: parameter bytes 0x30-0x3F,
//                                      intermediates 0x20-0x2F, a final
//                                      byte 0x40-0x7E
//   ESC O x, ESC N x                   SS3 and SS2 with their character
//   ESC ] P X ^ _ ... BEL or ESC \     OSC, DCS, SOS, PM and APC strings
// Keys among them, as xterm, tmux and the Linux console send them:
//   ESC [ A..D, H, F         cursor keys, Home, End      (CSI)
//   ESC O A..D, H, F, P..S   the same and F1-F4          (SS3)
//   ESC [ 1 ; m A..D H F P..S  with modifiers, m = 1 + shift|alt<<1|ctrl<<2
//                            (higher bits, and :event after m, as the
//                            progressive keyboard protocol adds them)
//   ESC [ n ~, ESC [ n ; m ~ editing keys and F5-F12 (n = 1..8, 11..24)
//   ESC [ k ; m u            the progressive keyboard protocol: k the key's
//                            code point (k:shifted), ; text after m
//   ESC [ [ A..E             Linux console F1-F5
//   ESC [ Z                  Shift+Tab
//   ESC [ 200 ~ ... ESC [ 201 ~  a bracketed paste: one press, whose code
//                            is that of the first byte pasted
//   ESC <key>                Alt with a key of the main block (of the
//                            control bytes: Enter, Tab and Backspace)
//   ESC <character>          Alt with a character beyond ASCII: 0 and the
//                            character's first byte
// Every other sequence is consumed whole without a code: reports (mouse,
// focus, device attributes, cursor position, string replies), key releases,
// unknown keys, X10 mouse reports (ESC [ M and three bytes), and a sequence
// whose time ran out before its end. ESC and any other control byte are two
// presses, Escape first. A UTF-8 character is one press.
#include "keys/terminal_keys.h"

#include <optional>
#include <string_view>

namespace {

constexpr unsigned char escape = 0x1b;
constexpr unsigned char bell = 0x07;
constexpr unsigned char delete_byte = 0x7f;
// Backspace on a PC keyboard gives 8; terminals send DEL for it.
constexpr std::uint8_t backspace_code = 8;
constexpr std::uint8_t escape_code = 27;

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

constexpr std::uint32_t paste_start = 200;
constexpr std::string_view paste_end = "\x1b[201~";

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

// The bytes after ESC that begin a longer sequence: CSI, SS3, SS2 and the
// control strings (OSC, DCS, SOS, PM, APC).
bool is_introducer(unsigned char byte) {
    constexpr std::string_view introducers = "[ON]PX^_";
    return introducers.find(static_cast<char>(byte)) != std::string_view::npos;
}

constexpr bool is_parameter_byte(unsigned char byte) { return byte >= 0x30 && byte <= 0x3f; }
constexpr bool is_intermediate_byte(unsigned char byte) { return byte >= 0x20 && byte <= 0x2f; }
constexpr bool is_final_byte(unsigned char byte) { return byte >= 0x40 && byte <= 0x7e; }
constexpr bool is_graphic(unsigned char byte) { return byte >= 0x20 && byte <= 0x7e; }
constexpr bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// Bytes of a UTF-8 character with this first byte; 1 for any other byte.
std::uint8_t utf8_length(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 1;
}

// The first byte of a code point's UTF-8 form.
std::uint8_t utf8_lead(std::uint32_t code_point) {
    if (code_point < 0x80) return static_cast<std::uint8_t>(code_point);
    if (code_point < 0x800) return static_cast<std::uint8_t>(0xc0 | (code_point >> 6));
    if (code_point < 0x10000) return static_cast<std::uint8_t>(0xe0 | (code_point >> 12));
    return static_cast<std::uint8_t>(0xf0 | (code_point >> 18));
}

// The code a typed byte gives on its own.
constexpr std::uint8_t typed_code(unsigned char byte) { return byte == delete_byte ? backspace_code : byte; }

constexpr KeyCodes one_code(std::uint8_t code) { return {code, std::nullopt}; }

std::optional<KeyCodes> alt_key(std::uint32_t character) {
    for (const AltKey& row : alt_keys) {
        if (static_cast<unsigned char>(row.byte) == character) return pc_alt_codes(row.scan_code);
    }
    return std::nullopt;
}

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

// A CSI's numbers: up to three fields of up to three, 0 where absent.
using Fields = std::array<std::array<std::uint32_t, 3>, 3>;

std::optional<Modifiers> modifiers_of(const Fields& fields) {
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
std::optional<KeyCodes> progressive_key(const Fields& fields, const Modifiers& modifiers) {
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

KeyCodes TerminalKeyDecoder::character_codes() const { return alt_ ? KeyCodes{0, lead_} : one_code(lead_); }

KeyStep TerminalKeyDecoder::end(KeyScan outcome, bool byte_taken, KeyCodes codes) {
    state_ = State::ground;
    return {outcome, byte_taken, codes};
}

KeyStep TerminalKeyDecoder::add(unsigned char byte) {
    switch (state_) {
    case State::ground: return start(byte);
    case State::character:
        if (!is_continuation(byte)) {
            // Cut short: the character ends, and the byte is a press of its own.
            return end(KeyScan::key, false, character_codes());
        }
        if (--remaining_ > 0) return {KeyScan::need_more, true, {}};
        return end(KeyScan::key, true, character_codes());
    case State::escape: return after_escape(byte);
    case State::introduced: return after_introducer(byte);
    case State::csi: return csi_byte(byte);
    case State::linux_f:
        if (byte >= 'A' && byte <= 'E') {
            const auto key = static_cast<PcKey>(static_cast<int>(PcKey::f1) + (byte - 'A'));
            return end(KeyScan::key, true, pc_codes(key, PcModifier::none, false));
        }
        return end(KeyScan::skip, true);
    case State::x10_mouse:
        if (--remaining_ > 0) return {KeyScan::need_more, true, {}};
        return end(KeyScan::skip, true);
    case State::ss3: return ss3_byte(byte);
    case State::string:
    case State::string_escape: return string_byte(byte);
    case State::paste: return paste_byte(byte);
    }
    return end(KeyScan::skip, true);
}

KeyStep TerminalKeyDecoder::start(unsigned char byte) {
    if (byte == escape) {
        state_ = State::escape;
        return {KeyScan::need_more, true, {}};
    }
    // A character is one press however many bytes it has; its code is its
    // first byte.
    const std::uint8_t length = utf8_length(byte);
    if (length == 1) return end(KeyScan::key, true, one_code(typed_code(byte)));
    state_ = State::character;
    lead_ = byte;
    remaining_ = static_cast<std::uint8_t>(length - 1);
    alt_ = false;
    return {KeyScan::need_more, true, {}};
}

KeyStep TerminalKeyDecoder::after_escape(unsigned char byte) {
    if (is_introducer(byte)) {
        state_ = State::introduced;
        introducer_ = byte;
        return {KeyScan::need_more, true, {}};
    }
    if (byte > 0x7f) {
        // Alt with a character beyond ASCII: no scan code names its key, so
        // its first byte does, as it is the code of the character alone.
        const std::uint8_t length = utf8_length(byte);
        if (length == 1) return end(KeyScan::key, true, {0, byte});
        state_ = State::character;
        lead_ = byte;
        remaining_ = static_cast<std::uint8_t>(length - 1);
        alt_ = true;
        return {KeyScan::need_more, true, {}};
    }
    if (const auto alt = alt_key(byte)) return end(KeyScan::key, true, *alt);
    // Escape pressed twice, or Escape and then a control key (Ctrl+C, say):
    // the first one is a key of its own.
    return end(KeyScan::key, false, one_code(escape_code));
}

KeyStep TerminalKeyDecoder::after_introducer(unsigned char byte) {
    switch (introducer_) {
    case '[':
        if (byte == '[') {
            state_ = State::linux_f;
            return {KeyScan::need_more, true, {}};
        }
        if (byte == 'M') {
            // X10 mouse: three bytes of any value.
            state_ = State::x10_mouse;
            remaining_ = 3;
            return {KeyScan::need_more, true, {}};
        }
        state_ = State::csi;
        parameters_ = {};
        parameters_.field_count = 1;
        return csi_byte(byte);
    case 'O':
        state_ = State::ss3;
        ss3_parameters_ = false;
        return ss3_byte(byte);
    case 'N':
        // SS2 and its character; a byte that cannot be one breaks it off.
        return end(KeyScan::skip, is_graphic(byte));
    default:
        // The first byte of a control string.
        state_ = State::string;
        return string_byte(byte);
    }
}

KeyStep TerminalKeyDecoder::csi_byte(unsigned char byte) {
    Parameters& p = parameters_;
    if (is_final_byte(byte)) return csi_final(byte);
    if (is_intermediate_byte(byte)) {
        // No key has intermediates.
        p.broken = true;
        return {KeyScan::need_more, true, {}};
    }
    if (!is_parameter_byte(byte)) {
        // Anything else breaks the sequence off; the byte is a new press.
        return end(KeyScan::skip, false);
    }
    if (p.broken) return {KeyScan::need_more, true, {}};
    const std::size_t field = p.field_count - 1U;
    if (byte == ';') {
        if (p.field_count == p.values.size()) {
            p.broken = true;
        } else {
            ++p.field_count;
            p.digits = 0;
        }
    } else if (byte == ':') {
        // Numbers past a field's third are no key's: counted, not kept.
        if (p.sub_counts[field] < p.values[field].size()) ++p.sub_counts[field];
        p.digits = 0;
    } else if (byte >= '0' && byte <= '9') {
        // Seven digits hold every code point; more is no key.
        if (++p.digits > 7) {
            p.broken = true;
        } else if (p.sub_counts[field] < p.values[field].size()) {
            std::uint32_t& value = p.values[field][p.sub_counts[field]];
            value = value * 10 + static_cast<std::uint32_t>(byte - '0');
        }
    } else {
        // A private marker (< = > ?): a report, not a key.
        p.broken = true;
    }
    return {KeyScan::need_more, true, {}};
}

KeyStep TerminalKeyDecoder::csi_final(unsigned char final_byte) {
    const Parameters& p = parameters_;
    if (p.broken) return end(KeyScan::skip, true);
    const std::uint32_t first = p.values[0][0];
    const bool first_has_subs = p.sub_counts[0] > 0;
    const std::optional<Modifiers> modifiers = modifiers_of(p.values);
    const auto finish = [this](std::optional<KeyCodes> codes) {
        return codes ? end(KeyScan::key, true, *codes) : end(KeyScan::skip, true);
    };

    if (final_byte == 'u') {
        if (!modifiers || first == 0) return end(KeyScan::skip, true);
        return finish(progressive_key(p.values, *modifiers));
    }
    // The legacy forms have two fields at most, and no sub-parameters but
    // the event.
    if (p.field_count > 2 || first_has_subs || !modifiers) return end(KeyScan::skip, true);
    if (final_byte == '~') {
        if (first == paste_start && p.field_count == 1) {
            state_ = State::paste;
            marker_matched_ = 0;
            pasted_any_ = false;
            first_pasted_ = 0;
            return {KeyScan::need_more, true, {}};
        }
        if (const auto key = tilde_key(first)) return finish(pc_codes(*key, modifiers->strongest, false));
        return end(KeyScan::skip, true);
    }
    if (final_byte == 'Z' && p.field_count == 1 && first == 0) {
        return finish(pc_codes(PcKey::back_tab, PcModifier::none, false));
    }
    if (first > 1) return end(KeyScan::skip, true);
    if (const auto key = letter_key(final_byte)) return finish(pc_codes(*key, modifiers->strongest, false));
    return end(KeyScan::skip, true);
}

// Only the bare forms are keys; one with parameters is consumed to its
// final byte.
KeyStep TerminalKeyDecoder::ss3_byte(unsigned char byte) {
    if (is_final_byte(byte)) {
        const std::optional<PcKey> key = ss3_parameters_ ? std::nullopt : letter_key(byte);
        if (key) return end(KeyScan::key, true, pc_codes(*key, PcModifier::none, false));
        return end(KeyScan::skip, true);
    }
    if (is_parameter_byte(byte) || is_intermediate_byte(byte)) {
        ss3_parameters_ = true;
        return {KeyScan::need_more, true, {}};
    }
    return end(KeyScan::skip, false);
}

// A control string ends at BEL or at ST (ESC \). An ESC followed by
// anything else ends it too, and begins the next press.
KeyStep TerminalKeyDecoder::string_byte(unsigned char byte) {
    if (state_ == State::string_escape) {
        if (byte == '\\') return end(KeyScan::skip, true);
        state_ = State::escape;
        return {KeyScan::skip, false, {}};
    }
    if (byte == bell) return end(KeyScan::skip, true);
    if (byte == escape) state_ = State::string_escape;
    return {KeyScan::need_more, true, {}};
}

void TerminalKeyDecoder::note_pasted(unsigned char byte) {
    if (pasted_any_) return;
    pasted_any_ = true;
    first_pasted_ = byte;
}

// A paste gives the code its first byte gives typed; a paste of nothing
// is no press.
KeyStep TerminalKeyDecoder::end_paste() {
    if (!pasted_any_) return end(KeyScan::skip, true);
    return end(KeyScan::key, true, one_code(typed_code(first_pasted_)));
}

// Everything up to the end marker is the paste's, escape sequences too.
// The marker has one ESC, at its start, so a mismatch can only restart it.
KeyStep TerminalKeyDecoder::paste_byte(unsigned char byte) {
    if (byte == static_cast<unsigned char>(paste_end[marker_matched_])) {
        if (++marker_matched_ < paste_end.size()) return {KeyScan::need_more, true, {}};
        return end_paste();
    }
    if (marker_matched_ > 0) note_pasted(escape);
    marker_matched_ = 0;
    if (byte == escape) {
        marker_matched_ = 1;
    } else {
        note_pasted(byte);
    }
    return {KeyScan::need_more, true, {}};
}

KeyStep TerminalKeyDecoder::time_up() {
    switch (state_) {
    case State::ground: return {KeyScan::skip, true, {}};
    case State::character: return end(KeyScan::key, true, character_codes());
    case State::escape: return end(KeyScan::key, true, one_code(escape_code));
    case State::introduced: {
        // Every introducer is a key of the main block.
        const std::optional<KeyCodes> alt = alt_key(introducer_);
        return alt ? end(KeyScan::key, true, *alt) : end(KeyScan::skip, true);
    }
    case State::paste:
        // What came of the end marker was pasted text after all.
        if (marker_matched_ > 0) note_pasted(escape);
        return end_paste();
    case State::csi:
    case State::linux_f:
    case State::x10_mouse:
    case State::ss3:
    case State::string:
    case State::string_escape: return end(KeyScan::skip, true);
    }
    return end(KeyScan::skip, true);
}
