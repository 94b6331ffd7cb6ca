// Decoding of terminal key sequences into PC keyboard codes; no I/O here.
//
// Understood encodings, as xterm, tmux and the Linux console send them:
//   ESC [ A..D, H, F         cursor keys, Home, End      (CSI)
//   ESC O A..D, H, F, P..S   the same and F1-F4          (SS3)
//   ESC [ 1 ; m A..D H F P..S  with modifiers, m = 1 + shift|alt<<1|ctrl<<2
//   ESC [ n ~, ESC [ n ; m ~ editing keys and F5-F12 (n = 1..8, 11..24)
//   ESC [ [ A..E             Linux console F1-F5
//   ESC [ Z                  Shift+Tab
//   ESC <key>                Alt with a key of the main block (of the
//                            control bytes: Enter, Tab and Backspace)
//   ESC <character>          Alt with a character beyond ASCII: 0 and the
//                            character's first byte
// Consumed whole without a code: any other CSI or SS3 sequence up to its
// final byte, X10 mouse reports (ESC [ M and three bytes), and a sequence
// whose time ran out before its final byte. ESC and any other control
// byte are two presses, Escape first. A UTF-8 character is one press.
#include "keys/terminal_keys.h"

#include <array>
#include <optional>

namespace {

constexpr unsigned char escape = 0x1b;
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

constexpr KeyDecoding need_more_bytes() { return {KeyScan::need_more, 0, {}}; }

constexpr KeyDecoding skip_bytes(std::size_t count) { return {KeyScan::skip, count, {}}; }

constexpr KeyDecoding key_press(KeyCodes codes, std::size_t count) { return {KeyScan::key, count, codes}; }

// A key with one code: its character.
constexpr KeyDecoding character_press(std::uint8_t code, std::size_t count) {
    return key_press({code, std::nullopt}, count);
}

// Modifier parameter as xterm sends it: 1 + shift | alt << 1 | ctrl << 2
// (meta, 8, is ignored).
KeyDecoding named_key(PcKey key, int modifier, std::size_t count) {
    if (modifier < 1 || modifier > 16) return skip_bytes(count);
    const int bits = modifier - 1;
    const PcModifier strongest = strongest_modifier((bits & 1) != 0, (bits & 4) != 0, (bits & 2) != 0);
    return key_press(pc_codes(key, strongest, false), count);
}

std::optional<PcKey> letter_key(unsigned char final_byte) {
    for (const FinalLetter& row : letter_keys) {
        if (static_cast<unsigned char>(row.letter) == final_byte) return row.key;
    }
    return std::nullopt;
}

std::optional<PcKey> tilde_key(int number) {
    for (const TildeNumber& row : tilde_keys) {
        if (row.number == number) return row.key;
    }
    return std::nullopt;
}

std::optional<KeyDecoding> alt_key(unsigned char byte) {
    for (const AltKey& row : alt_keys) {
        if (static_cast<unsigned char>(row.byte) == byte) return key_press(pc_alt_codes(row.scan_code), 2);
    }
    return std::nullopt;
}

// Up to two numeric parameters "n;m"; an empty one is absent (0 here).
struct CsiParameters {
    bool valid;
    int first;
    int second;
};

CsiParameters parse_parameters(std::string_view text) {
    CsiParameters result{true, 0, 0};
    int* target = &result.first;
    int digits = 0;
    for (const char c : text) {
        if (c == ';') {
            if (target == &result.second) return {false, 0, 0};
            target = &result.second;
            digits = 0;
        } else if (c >= '0' && c <= '9') {
            // Real keys have short numbers; this also keeps ints in range.
            if (++digits > 4) return {false, 0, 0};
            *target = *target * 10 + (c - '0');
        } else {
            return {false, 0, 0};
        }
    }
    return result;
}

// Bytes of a UTF-8 character with this first byte; 1 for any other byte.
std::size_t utf8_length(unsigned char lead) {
    if (lead >= 0xc2 && lead <= 0xdf) return 2;
    if (lead >= 0xe0 && lead <= 0xef) return 3;
    if (lead >= 0xf0 && lead <= 0xf4) return 4;
    return 1;
}

constexpr bool is_continuation(unsigned char byte) { return (byte & 0xc0) == 0x80; }

// Bytes of the character at `from`, or 0 while more of it may come. It ends
// early at a byte that cannot continue it, and when its time is up: a
// terminal in a single-byte code page sends a lone byte above 127.
std::size_t character_length(std::string_view bytes, std::size_t from, bool time_up) {
    const std::size_t full = utf8_length(static_cast<unsigned char>(bytes[from]));
    std::size_t end = from + 1;
    while (end < bytes.size() && end - from < full &&
           is_continuation(static_cast<unsigned char>(bytes[end]))) {
        ++end;
    }
    if (end - from == full || end < bytes.size() || time_up) return end - from;
    return 0;
}

// Where the sequence whose parameters start at `from` ends, in ECMA-48
// shape: parameter bytes 0x30-0x3F, intermediates 0x20-0x2F, one final byte
// 0x40-0x7E.
struct SequenceEnd {
    enum { final_byte, broken, incomplete } kind;
    std::size_t index;  // final_byte: of the final byte; broken: of the stray byte
};

SequenceEnd find_sequence_end(std::string_view bytes, std::size_t from) {
    for (std::size_t index = from; index < bytes.size(); ++index) {
        const auto byte = static_cast<unsigned char>(bytes[index]);
        if (byte >= 0x40 && byte <= 0x7e) return {SequenceEnd::final_byte, index};
        // Anything else breaks the sequence off; the byte is a new press.
        if (byte < 0x20 || byte > 0x3f) return {SequenceEnd::broken, index};
    }
    return {SequenceEnd::incomplete, bytes.size()};
}

// A sequence not finished within the buffer, or in its time, is dropped
// whole.
KeyDecoding incomplete_sequence(std::size_t size, bool time_up) {
    return size >= max_key_sequence || time_up ? skip_bytes(size) : need_more_bytes();
}

// An X10 mouse report: ESC [ M and three bytes of any value.
constexpr std::size_t mouse_report_size = 6;

// `bytes` starts with ESC [ and one more byte.
KeyDecoding decode_csi(std::string_view bytes, bool time_up) {
    if (bytes[2] == 'M') {
        if (bytes.size() < mouse_report_size) return incomplete_sequence(bytes.size(), time_up);
        return skip_bytes(mouse_report_size);
    }
    if (bytes[2] == '[') {
        if (bytes.size() == 3) return incomplete_sequence(bytes.size(), time_up);
        const auto final_byte = static_cast<unsigned char>(bytes[3]);
        if (final_byte >= 'A' && final_byte <= 'E') {
            return named_key(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (final_byte - 'A')), 1, 4);
        }
        return skip_bytes(4);
    }
    const SequenceEnd end = find_sequence_end(bytes, 2);
    if (end.kind == SequenceEnd::broken) return skip_bytes(end.index);
    if (end.kind == SequenceEnd::incomplete) return incomplete_sequence(bytes.size(), time_up);
    const std::size_t count = end.index + 1;
    const auto final_byte = static_cast<unsigned char>(bytes[end.index]);
    const CsiParameters parameters = parse_parameters(bytes.substr(2, end.index - 2));
    if (!parameters.valid) return skip_bytes(count);
    const int modifier = parameters.second == 0 ? 1 : parameters.second;
    if (final_byte == '~') {
        if (const auto key = tilde_key(parameters.first)) return named_key(*key, modifier, count);
        return skip_bytes(count);
    }
    if (final_byte == 'Z' && parameters.first == 0 && parameters.second == 0) {
        return named_key(PcKey::back_tab, 1, count);
    }
    if (parameters.first > 1) return skip_bytes(count);
    if (const auto key = letter_key(final_byte)) return named_key(*key, modifier, count);
    return skip_bytes(count);
}

// `bytes` starts with ESC O and one more byte. Only the bare forms are
// keys; any with parameters is consumed to its final byte.
KeyDecoding decode_ss3(std::string_view bytes, bool time_up) {
    const SequenceEnd end = find_sequence_end(bytes, 2);
    if (end.kind == SequenceEnd::broken) return skip_bytes(end.index);
    if (end.kind == SequenceEnd::incomplete) return incomplete_sequence(bytes.size(), time_up);
    if (end.index == 2) {
        if (const auto key = letter_key(static_cast<unsigned char>(bytes[2]))) return named_key(*key, 1, 3);
    }
    return skip_bytes(end.index + 1);
}

}  // namespace

KeyDecoding decode_terminal_key(std::string_view bytes, bool time_up) {
    const auto first = static_cast<unsigned char>(bytes[0]);
    if (first != escape) {
        // A character is one press however many bytes it has; its code is
        // its first byte.
        const std::size_t length = character_length(bytes, 0, time_up);
        if (length == 0) return need_more_bytes();
        return character_press(first == delete_byte ? backspace_code : first, length);
    }

    if (bytes.size() == 1) {
        return time_up ? character_press(escape_code, 1) : need_more_bytes();
    }
    const auto second = static_cast<unsigned char>(bytes[1]);
    if (second == '[' || second == 'O') {
        if (bytes.size() > 2) return second == '[' ? decode_csi(bytes, time_up) : decode_ss3(bytes, time_up);
        // Alone when the time is up, ESC [ and ESC O are Alt+[ and Alt+O,
        // found below with the other Alt keys.
        if (!time_up) return need_more_bytes();
    }
    if (second > 0x7f) {
        // Alt with a character beyond ASCII: no scan code names its key, so
        // its first byte does, as it is the code of the character alone.
        const std::size_t length = character_length(bytes, 1, time_up);
        if (length == 0) return need_more_bytes();
        return key_press({0, second}, 1 + length);
    }
    if (const auto alt = alt_key(second)) return *alt;
    // Escape pressed twice, or Escape and then a control key (Ctrl+C, say):
    // the first one is a key of its own.
    if (second == escape || second < 0x20) return character_press(escape_code, 1);
    return skip_bytes(2);
}
