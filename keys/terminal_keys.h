// Turns the bytes a terminal sends into key presses with the PC keyboard's
// key codes. Pure: the caller reads the bytes and owns the timing.
//
// The decoder takes one byte at a time and keeps only what it still needs
// of a press (a few numbers, a state), never the bytes themselves, so a
// press of any length (a long report, a paste) costs the same memory.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "keys/pc_keys.h"

enum class KeyScan {
    key,        // a press with codes: `codes`
    need_more,  // the press goes on: give the next byte, or time_up()
    skip,       // a press with no code (a report, an unknown sequence): dropped
};

struct KeyStep {
    KeyScan outcome;
    // key and skip: false when the byte just given is no part of the press
    // that ended but the first of the next one, to be given again.
    bool byte_taken;
    KeyCodes codes;  // key only
};

class TerminalKeyDecoder {
public:
    KeyStep add(unsigned char byte);
    // The time for the press has passed, counted from its first byte (for
    // a paste, from its latest one): a lone ESC is then the Escape key, an
    // introducer alone (ESC [, ESC O, ESC ], ...) an Alt key, an unfinished
    // character ends, a paste ends as what it holds so far, and any other
    // unfinished sequence is dropped whole. Decides always; what comes next
    // is a press of its own.
    KeyStep time_up();

    // Whether bytes of an undecided press have been given.
    bool in_press() const { return state_ != State::ground; }
    // Whether the press is a paste, whose time counts from its latest byte.
    bool in_paste() const { return state_ == State::paste; }

private:
    enum class State : std::uint8_t {
        ground,
        character,      // a UTF-8 character's continuation bytes
        escape,         // ESC
        introduced,     // ESC and a sequence's introducer, nothing more yet
        csi,            // ESC [ and parameter or intermediate bytes
        linux_f,        // ESC [ [
        x10_mouse,      // ESC [ M and bytes of the report
        ss3,            // ESC O and parameter bytes
        string,         // a control string's body
        string_escape,  // an ESC in a control string: ST, or the end of it
        paste,          // text between the paste's markers
    };

    // A CSI's parameters as far as keys use them: up to three fields of up
    // to three numbers (0 for an empty one); `broken` once the sequence
    // can be no key.
    struct Parameters {
        std::array<std::array<std::uint32_t, 3>, 3> values;
        // Per field, the number being read: 3 once past those kept.
        std::array<std::uint8_t, 3> sub_counts;
        std::uint8_t field_count;
        std::uint8_t digits;
        bool broken;
    };

    KeyStep start(unsigned char byte);
    KeyStep after_escape(unsigned char byte);
    KeyStep after_introducer(unsigned char byte);
    KeyStep csi_byte(unsigned char byte);
    KeyStep csi_final(unsigned char final_byte);
    KeyStep ss3_byte(unsigned char byte);
    KeyStep string_byte(unsigned char byte);
    KeyStep paste_byte(unsigned char byte);
    void note_pasted(unsigned char byte);
    KeyStep end_paste();
    KeyStep end(KeyScan outcome, bool byte_taken, KeyCodes codes = {});
    // The byte given ends the press: a key with these codes, or none.
    KeyStep end_as(std::optional<KeyCodes> codes);

    State state_ = State::ground;
    // character: the first byte, the bytes still to come, whether Alt
    // came before it.
    unsigned char lead_ = 0;
    std::uint8_t remaining_ = 0;
    bool alt_ = false;
    // introduced: the byte after ESC.
    unsigned char introducer_ = 0;
    // ss3: whether parameter bytes came.
    bool ss3_parameters_ = false;
    Parameters parameters_{};
    // paste: how much of the end marker came last, and the first byte of
    // the pasted text, 0 while none.
    std::uint8_t marker_matched_ = 0;
    bool pasted_any_ = false;
    unsigned char first_pasted_ = 0;
};
