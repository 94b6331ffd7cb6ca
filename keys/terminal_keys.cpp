// Decoding of what a terminal sends into PC keyboard codes; no I/O here.
// This file finds where each press begins and ends; what a finished
// sequence means, sequence_keys says.
//
// A sequence is one press whatever its length, in the shape ECMA-48 gives:
//   ESC [ params intermediates final   CSI: parameter bytes 0x30-0x3F,
//                                      intermediates 0x20-0x2F, a final
//                                      byte 0x40-0x7E
//   ESC O x, ESC N x                   SS3 and SS2 with their character
//   ESC ] P X ^ _ ... BEL or ESC \     OSC, DCS, SOS, PM and APC strings
// and in two shapes of its own:
//   ESC [ [ x                          Linux console F1-F5
//   ESC [ M and three bytes            an X10 mouse report
// A bracketed paste, ESC [ 200 ~ ... ESC [ 201 ~, is one press too, whose
// code is that of the first byte pasted. A sequence that means no key is
// consumed whole without a code, as is one whose time ran out before its
// end. ESC and any other control byte are two presses, Escape first. A
// UTF-8 character is one press.
#include "keys/terminal_keys.h"

#include <optional>
#include <string_view>

#include "keys/sequence_keys.h"

namespace {

constexpr unsigned char escape = 0x1b;
constexpr unsigned char bell = 0x07;

constexpr std::uint32_t paste_start = 200;
constexpr std::string_view paste_end = "\x1b[201~";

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

}  // namespace

KeyStep TerminalKeyDecoder::end(KeyScan outcome, bool byte_taken, KeyCodes codes) {
    state_ = State::ground;
    return {outcome, byte_taken, codes};
}

KeyStep TerminalKeyDecoder::end_as(std::optional<KeyCodes> codes) {
    return codes ? end(KeyScan::key, true, *codes) : end(KeyScan::skip, true);
}

KeyStep TerminalKeyDecoder::add(unsigned char byte) {
    switch (state_) {
    case State::ground: return start(byte);
    case State::character:
        if (!is_continuation(byte)) {
            // Cut short: the character ends, and the byte is a press of its own.
            return end(KeyScan::key, false, character_key(lead_, alt_));
        }
        if (--remaining_ > 0) return {KeyScan::need_more, true, {}};
        return end(KeyScan::key, true, character_key(lead_, alt_));
    case State::escape: return after_escape(byte);
    case State::introduced: return after_introducer(byte);
    case State::csi: return csi_byte(byte);
    case State::linux_f: return end_as(linux_f_key(byte));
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
    if (length == 1) return end(KeyScan::key, true, character_key(byte, false));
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
        if (length == 1) return end(KeyScan::key, true, character_key(byte, true));
        state_ = State::character;
        lead_ = byte;
        remaining_ = static_cast<std::uint8_t>(length - 1);
        alt_ = true;
        return {KeyScan::need_more, true, {}};
    }
    if (const auto alt = alt_key(byte)) return end(KeyScan::key, true, *alt);
    // Escape pressed twice, or Escape and then a control key (Ctrl+C, say):
    // the first one is a key of its own.
    return end(KeyScan::key, false, escape_key);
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
    const bool first_has_subs = p.sub_counts[0] > 0;
    if (final_byte == '~' && p.values[0][0] == paste_start && p.field_count == 1 && !first_has_subs) {
        state_ = State::paste;
        marker_matched_ = 0;
        pasted_any_ = false;
        first_pasted_ = 0;
        return {KeyScan::need_more, true, {}};
    }
    return end_as(csi_key(p.values, p.field_count, first_has_subs, final_byte));
}

// Only the bare forms are keys; one with parameters is consumed to its
// final byte.
KeyStep TerminalKeyDecoder::ss3_byte(unsigned char byte) {
    if (is_final_byte(byte)) return ss3_parameters_ ? end(KeyScan::skip, true) : end_as(ss3_key(byte));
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
    return end(KeyScan::key, true, character_key(first_pasted_, false));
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
    case State::character: return end(KeyScan::key, true, character_key(lead_, alt_));
    case State::escape: return end(KeyScan::key, true, escape_key);
    case State::introduced:
        // Every introducer is a key of the main block.
        return end_as(alt_key(introducer_));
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
