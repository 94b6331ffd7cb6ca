#include "keys/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;

struct Decoded {
    KeyScan outcome;
    std::size_t consumed;  // bytes of the decided press
    KeyCodes codes;
};

// Gives `bytes` one at a time until a press is decided; with `time_up`, the
// press's time runs out once all of them are given.
Decoded decode(std::string_view bytes, bool time_up) {
    TerminalKeyDecoder decoder;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        const KeyStep step = decoder.add(static_cast<unsigned char>(bytes[index]));
        if (step.outcome != KeyScan::need_more) {
            return {step.outcome, step.byte_taken ? index + 1 : index, step.codes};
        }
    }
    if (!time_up) return {KeyScan::need_more, 0, {}};
    const KeyStep step = decoder.time_up();
    return {step.outcome, bytes.size(), step.codes};
}

std::string repeated(std::string_view text, int times) {
    std::string result;
    for (int i = 0; i < times; ++i) result += text;
    return result;
}

// Sequences longer than any buffer a press once had (32 bytes).
const std::string csi_of_twenty_parameters = "\x1b[" + repeated("1;", 20) + "m";
const std::string csi_of_a_hundred_digits = "\x1b[" + repeated("1", 100) + "m";

// One buffer and the decision it must lead to. The unnamed namespace keeps this type apart from
// the DecodeCase of the console tests.
struct DecodeCase {
    const char* name;
    // The sv suffix keeps the length of the literal, so "\0"sv is one byte long; built from a
    // plain C string it would be empty.
    std::string_view bytes;
    // True once the wait for further bytes has run out. It turns an undecided buffer into a
    // decision: a single ESC asks for more while this is false and is the Escape key, 27, when it
    // is true.
    bool time_up;
    // Also decides which of the fields below are compared: none of them for need_more, the count
    // alone for skip, and all of them for key.
    KeyScan outcome;
    // Bytes that belong to this press; the rest stay for the next call. "\x1b[Ax" takes 3 and
    // leaves the x.
    std::size_t consumed;
    // Wider than a byte so that -1 can mean "no code" without colliding with 255, which is a real
    // code in the "byte 255" row.
    std::int32_t code;
    // The second code, or -1 when the press has just one. Up is 224 here followed by 72, while the
    // letter a is 97 followed by -1.
    std::int32_t pending_code;
};

constexpr KeyScan key = KeyScan::key;
// Nothing is decided or taken: the decoder has to be called again with the same bytes and whatever
// has arrived after them.
constexpr KeyScan more = KeyScan::need_more;
// The bytes are taken but give no key, so they cannot be mistaken for typed characters later.
constexpr KeyScan skip = KeyScan::skip;

const DecodeCase decode_cases[] = {
    // Characters: the byte is the code, whatever follows it.
    {"letter", "a"sv, false, key, 1, 'a', -1},
    {"letter with more queued", "xy"sv, false, key, 1, 'x', -1},
    {"enter", "\r"sv, false, key, 1, 13, -1},
    {"ctrl c", "\x03"sv, false, key, 1, 3, -1},
    {"nul from ctrl space", "\0"sv, false, key, 1, 0, -1},
    {"backspace sends del", "\x7f"sv, false, key, 1, 8, -1},
    {"lone high byte after a pause", "\xe9"sv, true, key, 1, 0xe9, -1},
    {"byte 255", "\xff"sv, false, key, 1, 255, -1},

    // A UTF-8 character is one press, with its first byte as the code.
    {"two-byte character", "\xc3\xa9"sv, false, key, 2, 0xc3, -1},
    {"three-byte character", "\xe2\x82\xac"sv, false, key, 3, 0xe2, -1},
    {"four-byte character", "\xf0\x9f\x98\x80"sv, false, key, 4, 0xf0, -1},
    {"character then a letter", "\xc3\xa9x"sv, false, key, 2, 0xc3, -1},
    {"first byte waits for the rest", "\xe2\x82"sv, false, more, 0, -1, -1},
    {"first byte cut short by a letter", "\xc3x"sv, false, key, 1, 0xc3, -1},
    {"first byte alone after a pause", "\xe2\x82"sv, true, key, 2, 0xe2, -1},
    {"stray continuation byte", "\xa9\xa9"sv, false, key, 1, 0xa9, -1},

    // Escape alone, or a sequence still arriving.
    {"esc waits", "\x1b"sv, false, more, 0, -1, -1},
    {"esc after timeout", "\x1b"sv, true, key, 1, 27, -1},
    {"esc esc", "\x1b\x1b"sv, false, key, 1, 27, -1},
    // A control byte after ESC is a press of its own, Escape the first.
    {"esc then ctrl c", "\x1b\x03"sv, false, key, 1, 27, -1},
    {"esc then ctrl a", "\x1b\x01"sv, false, key, 1, 27, -1},
    {"csi truncated", "\x1b["sv, false, more, 0, -1, -1},
    {"csi params truncated", "\x1b[1;5"sv, false, more, 0, -1, -1},
    {"csi tilde truncated", "\x1b[15"sv, false, more, 0, -1, -1},
    {"ss3 truncated", "\x1bO"sv, false, more, 0, -1, -1},
    {"linux f truncated", "\x1b[["sv, false, more, 0, -1, -1},
    // A sequence whose time is up before its final byte is dropped whole:
    // what follows is a press of its own.
    {"csi cut short by the time", "\x1b[1"sv, true, skip, 3, -1, -1},
    {"csi params cut short by the time", "\x1b[1;5"sv, true, skip, 5, -1, -1},
    {"ss3 params cut short by the time", "\x1bO5"sv, true, skip, 3, -1, -1},
    {"linux f cut short by the time", "\x1b[["sv, true, skip, 3, -1, -1},
    {"mouse report cut short by the time", "\x1b[M "sv, true, skip, 4, -1, -1},
    {"esc [ alone is alt+[", "\x1b["sv, true, key, 2, 0, 26},
    {"esc O alone is alt+o", "\x1bO"sv, true, key, 2, 0, 24},
    // So are the other introducers.
    {"esc ] waits", "\x1b]"sv, false, more, 0, -1, -1},
    {"esc ] alone is alt+]", "\x1b]"sv, true, key, 2, 0, 27},
    {"esc P alone is alt+p", "\x1bP"sv, true, key, 2, 0, 25},
    {"esc N alone is alt+n", "\x1bN"sv, true, key, 2, 0, 49},
    {"esc _ alone is alt+-", "\x1b_"sv, true, key, 2, 0, 130},
    {"string cut short by the time", "\x1b]0;hello"sv, true, skip, 9, -1, -1},
    {"long csi cut short by the time", std::string_view(csi_of_twenty_parameters).substr(0, 40), true, skip,
     40, -1, -1},

    // Function keys in each encoding.
    {"f1 ss3", "\x1bOP"sv, false, key, 3, 0, 59},
    {"f4 ss3", "\x1bOS"sv, false, key, 3, 0, 62},
    {"f1 csi tilde", "\x1b[11~"sv, false, key, 5, 0, 59},
    {"f3 csi tilde", "\x1b[13~"sv, false, key, 5, 0, 61},
    {"f1 linux console", "\x1b[[A"sv, false, key, 4, 0, 59},
    {"f5 linux console", "\x1b[[E"sv, false, key, 4, 0, 63},
    {"f5", "\x1b[15~"sv, false, key, 5, 0, 63},
    {"f6", "\x1b[17~"sv, false, key, 5, 0, 64},
    {"f10", "\x1b[21~"sv, false, key, 5, 0, 68},
    {"f11", "\x1b[23~"sv, false, key, 5, 224, 133},
    {"f12", "\x1b[24~"sv, false, key, 5, 224, 134},
    {"shift f1", "\x1b[1;2P"sv, false, key, 6, 0, 84},
    {"ctrl f1", "\x1b[1;5P"sv, false, key, 6, 0, 94},
    {"alt f1", "\x1b[1;3P"sv, false, key, 6, 0, 104},
    {"shift f5", "\x1b[15;2~"sv, false, key, 7, 0, 88},
    {"ctrl f10", "\x1b[21;5~"sv, false, key, 7, 0, 103},
    {"alt f10", "\x1b[21;3~"sv, false, key, 7, 0, 113},
    {"shift f11", "\x1b[23;2~"sv, false, key, 7, 224, 135},
    {"ctrl f12", "\x1b[24;5~"sv, false, key, 7, 224, 138},
    {"alt f12", "\x1b[24;3~"sv, false, key, 7, 224, 140},
    {"ctrl alt f1 is alt", "\x1b[1;7P"sv, false, key, 6, 0, 104},

    // Cursor and editing block: 224 first, 0 under Alt.
    {"up csi", "\x1b[A"sv, false, key, 3, 224, 72},
    {"up ss3", "\x1bOA"sv, false, key, 3, 224, 72},
    {"down", "\x1b[B"sv, false, key, 3, 224, 80},
    {"right", "\x1b[C"sv, false, key, 3, 224, 77},
    {"left ss3", "\x1bOD"sv, false, key, 3, 224, 75},
    {"home csi", "\x1b[H"sv, false, key, 3, 224, 71},
    {"end ss3", "\x1bOF"sv, false, key, 3, 224, 79},
    {"home tilde 1", "\x1b[1~"sv, false, key, 4, 224, 71},
    {"home tilde 7", "\x1b[7~"sv, false, key, 4, 224, 71},
    {"end tilde 4", "\x1b[4~"sv, false, key, 4, 224, 79},
    {"end tilde 8", "\x1b[8~"sv, false, key, 4, 224, 79},
    {"insert", "\x1b[2~"sv, false, key, 4, 224, 82},
    {"delete", "\x1b[3~"sv, false, key, 4, 224, 83},
    {"page up", "\x1b[5~"sv, false, key, 4, 224, 73},
    {"page down", "\x1b[6~"sv, false, key, 4, 224, 81},
    {"shift up same as up", "\x1b[1;2A"sv, false, key, 6, 224, 72},
    {"ctrl left", "\x1b[1;5D"sv, false, key, 6, 224, 115},
    {"ctrl right", "\x1b[1;5C"sv, false, key, 6, 224, 116},
    {"ctrl home", "\x1b[1;5H"sv, false, key, 6, 224, 119},
    {"alt up", "\x1b[1;3A"sv, false, key, 6, 0, 152},
    {"alt end", "\x1b[1;3F"sv, false, key, 6, 0, 159},
    {"alt down", "\x1b[1;3B"sv, false, key, 6, 0, 160},
    {"ctrl delete", "\x1b[3;5~"sv, false, key, 6, 224, 147},
    {"alt page down", "\x1b[6;3~"sv, false, key, 6, 0, 161},
    {"shift tab", "\x1b[Z"sv, false, key, 3, 0, 15},
    {"sequence then more bytes", "\x1b[Ax"sv, false, key, 3, 224, 72},

    // Alt with the main block.
    {"alt a", "\033a"sv, false, key, 2, 0, 30},
    {"alt shift a", "\033A"sv, false, key, 2, 0, 30},
    {"alt z", "\x1bz"sv, false, key, 2, 0, 44},
    {"alt 1", "\0331"sv, false, key, 2, 0, 120},
    {"alt 0", "\0330"sv, false, key, 2, 0, 129},
    {"alt equals", "\x1b="sv, false, key, 2, 0, 131},
    {"alt enter", "\x1b\r"sv, false, key, 2, 0, 28},
    {"alt backspace", "\x1b\x7f"sv, false, key, 2, 0, 14},
    // Alt with a character beyond ASCII: 0, then the character's first byte.
    {"alt two-byte character", "\x1b\xc3\xa9"sv, false, key, 3, 0, 0xc3},
    {"alt three-byte character", "\x1b\xe2\x82\xac"sv, false, key, 4, 0, 0xe2},
    {"alt character then a letter", "\x1b\xc3\xa9x"sv, false, key, 3, 0, 0xc3},
    {"alt character cut short by a letter", "\x1b\xc3x"sv, false, key, 2, 0, 0xc3},
    {"alt character waits for the rest", "\x1b\xe2\x82"sv, false, more, 0, -1, -1},
    {"alt character cut short by a pause", "\x1b\xe2\x82"sv, true, key, 3, 0, 0xe2},
    {"alt high byte after a pause", "\x1b\xe9"sv, true, key, 2, 0, 0xe9},

    // Presses without a code are consumed whole.
    {"unknown tilde", "\x1b[99~"sv, false, skip, 5, -1, -1},
    {"unknown final", "\x1b[1;5X"sv, false, skip, 6, -1, -1},
    {"private csi", "\x1b[?1;2c"sv, false, skip, 7, -1, -1},
    {"three parameters", "\x1b[27;5;13~"sv, false, skip, 10, -1, -1},
    {"bad modifier", "\x1b[1;999A"sv, false, skip, 8, -1, -1},
    {"keypad ss3", "\x1bOM"sv, false, skip, 3, -1, -1},
    {"linux bad letter", "\x1b[[Z"sv, false, skip, 4, -1, -1},
    {"ss3 with a parameter", "\x1bO5P"sv, false, skip, 4, -1, -1},
    // Mouse reports: X10 takes three bytes of any value after ESC [ M.
    {"x10 mouse report", "\x1b[M !!"sv, false, skip, 6, -1, -1},
    {"x10 mouse report far out", "\x1b[M\xff\xff\xff"sv, false, skip, 6, -1, -1},
    {"x10 report with a final-looking byte", "\x1b[M`AZ"sv, false, skip, 6, -1, -1},
    {"sgr mouse report", "\x1b[<0;10;20M"sv, false, skip, 11, -1, -1},
    // Reports that no key press made.
    {"focus in", "\x1b[I"sv, false, skip, 3, -1, -1},
    {"focus out", "\x1b[O"sv, false, skip, 3, -1, -1},
    {"primary device attributes", "\x1b[?64;1;2;6;22c"sv, false, skip, 15, -1, -1},
    {"secondary device attributes", "\x1b[>41;380;0c"sv, false, skip, 12, -1, -1},
    {"cursor position", "\x1b[24;80R"sv, false, skip, 8, -1, -1},
    {"device status", "\x1b[0n"sv, false, skip, 4, -1, -1},
    {"keyboard protocol flags", "\x1b[?1u"sv, false, skip, 5, -1, -1},
    {"sgr mouse release", "\x1b[<0;10;20m"sv, false, skip, 11, -1, -1},
    {"urxvt mouse report", "\x1b[32;10;20M"sv, false, skip, 11, -1, -1},
    {"stray paste end", "\x1b[201~"sv, false, skip, 6, -1, -1},
    // Control strings up to BEL or ST, whatever they hold.
    {"osc title ended by bel", "\x1b]0;hello world\x07"sv, false, skip, 16, -1, -1},
    {"osc clipboard ended by st", "\x1b]52;c;aGVsbG8=\x1b\\"sv, false, skip, 17, -1, -1},
    {"dcs reply", "\x1bP1$r0m\x1b\\"sv, false, skip, 9, -1, -1},
    {"apc", "\x1b_Gi=1;OK\x1b\\"sv, false, skip, 11, -1, -1},
    {"pm", "\x1b^note\x07"sv, false, skip, 7, -1, -1},
    {"sos", "\x1bXtext\x1b\\"sv, false, skip, 8, -1, -1},
    {"osc with utf-8", "\x1b]2;caf\xc3\xa9\x07"sv, false, skip, 10, -1, -1},
    {"string waits for its end", "\x1b]0;hello world"sv, false, more, 0, -1, -1},
    {"string waits after its esc", "\x1b]0;hi\x1b"sv, false, more, 0, -1, -1},
    // CSI of any length, up to its final byte; SS2 and its character.
    {"csi of twenty parameters", csi_of_twenty_parameters, false, skip, 43, -1, -1},
    {"csi of a hundred digits", csi_of_a_hundred_digits, false, skip, 103, -1, -1},
    {"csi with an intermediate", "\x1b[0 q"sv, false, skip, 5, -1, -1},
    {"ss2 and its character", "\x1bNa"sv, false, skip, 3, -1, -1},
    // A control byte cuts a sequence short and stays for the next press.
    {"broken by control byte", "\x1b[1\x03"sv, false, skip, 3, -1, -1},
    {"ss3 broken by control byte", "\x1bO\r"sv, false, skip, 2, -1, -1},
    {"ss2 broken by control byte", "\x1bN\r"sv, false, skip, 2, -1, -1},

    // A bracketed paste is one press with the code of its first byte.
    {"paste", "\x1b[200~pasted text\x1b[201~"sv, false, key, 23, 'p', -1},
    {"paste of commands", "\x1b[200~y\recho PASTED-RAN > FILE\r\x1b[201~"sv, false, key, 37, 'y', -1},
    {"paste waits for its end", "\x1b[200~pasted text"sv, false, more, 0, -1, -1},
    {"paste of nothing", "\x1b[200~\x1b[201~"sv, false, skip, 12, -1, -1},
    {"paste of an escape sequence", "\x1b[200~\x1b[A\x1b[201~"sv, false, key, 15, 27, -1},
    {"paste holding a marker's start", "\x1b[200~\x1b[20x\x1b[201~"sv, false, key, 17, 27, -1},
    {"paste of a character", "\x1b[200~\xc3\xa9\x1b[201~"sv, false, key, 14, 0xc3, -1},
    {"paste cut short by the time", "\x1b[200~abc"sv, true, key, 9, 'a', -1},
    {"paste of nothing cut short by the time", "\x1b[200~"sv, true, skip, 6, -1, -1},

    // The progressive keyboard protocol: ESC [ key ; modifiers u.
    {"protocol letter", "\x1b[97u"sv, false, key, 5, 'a', -1},
    {"protocol escape", "\x1b[27u"sv, false, key, 5, 27, -1},
    {"protocol ctrl c", "\x1b[99;5u"sv, false, key, 7, 3, -1},
    {"protocol shift a", "\x1b[97;2u"sv, false, key, 7, 'A', -1},
    {"protocol a with caps lock", "\x1b[97;65u"sv, false, key, 8, 'A', -1},
    {"protocol shift a with caps lock", "\x1b[97;66u"sv, false, key, 8, 'a', -1},
    {"protocol shifted key", "\x1b[49:33;2u"sv, false, key, 10, '!', -1},
    {"protocol text", "\x1b[49;2;33u"sv, false, key, 10, '!', -1},
    {"protocol character beyond ascii", "\x1b[233u"sv, false, key, 6, 0xc3, -1},
    {"protocol alt a", "\x1b[97;3u"sv, false, key, 7, 0, 30},
    {"protocol ctrl alt a is alt", "\x1b[97;7u"sv, false, key, 7, 0, 30},
    {"protocol alt character beyond ascii", "\x1b[233;3u"sv, false, key, 8, 0, 0xc3},
    {"protocol ctrl space", "\x1b[32;5u"sv, false, key, 7, 0, -1},
    {"protocol ctrl [", "\x1b[91;5u"sv, false, key, 7, 27, -1},
    {"protocol ctrl 1", "\x1b[49;5u"sv, false, key, 7, '1', -1},
    {"protocol enter", "\x1b[13u"sv, false, key, 5, 13, -1},
    {"protocol ctrl enter", "\x1b[13;5u"sv, false, key, 7, 10, -1},
    {"protocol alt enter", "\x1b[13;3u"sv, false, key, 7, 0, 28},
    {"protocol shift tab", "\x1b[9;2u"sv, false, key, 6, 0, 15},
    {"protocol ctrl tab", "\x1b[9;5u"sv, false, key, 6, 0, 148},
    {"protocol backspace", "\x1b[127u"sv, false, key, 6, 8, -1},
    {"protocol ctrl backspace", "\x1b[127;5u"sv, false, key, 8, 127, -1},
    {"protocol alt escape", "\x1b[27;3u"sv, false, key, 7, 0, 1},
    {"protocol repeat", "\x1b[97;1:2u"sv, false, key, 9, 'a', -1},
    {"protocol release", "\x1b[97;1:3u"sv, false, skip, 9, -1, -1},
    {"protocol left shift alone", "\x1b[57441;2u"sv, false, skip, 10, -1, -1},
    {"protocol caps lock alone", "\x1b[57358;65u"sv, false, skip, 11, -1, -1},
    {"protocol f13", "\x1b[57376u"sv, false, skip, 8, -1, -1},
    {"protocol keypad 0", "\x1b[57399u"sv, false, key, 8, '0', -1},
    {"protocol keypad enter", "\x1b[57414u"sv, false, key, 8, 13, -1},
    {"protocol alt keypad enter", "\x1b[57414;3u"sv, false, key, 10, 0, 166},
    {"protocol ctrl keypad divide", "\x1b[57410;5u"sv, false, key, 10, 0, 149},
    {"protocol keypad left", "\x1b[57417u"sv, false, key, 8, 0, 75},
    {"protocol keypad begin", "\x1b[57427u"sv, false, skip, 8, -1, -1},
    {"protocol no key", "\x1b[;5u"sv, false, skip, 5, -1, -1},
    // Its legacy forms carry the event and the lock keys too.
    {"release of up", "\x1b[1;1:3A"sv, false, skip, 8, -1, -1},
    {"press event of ctrl up", "\x1b[1;5:1A"sv, false, key, 8, 224, 141},
    {"alt up with caps lock", "\x1b[1;67A"sv, false, key, 7, 0, 152},
    {"up with num lock", "\x1b[1;129A"sv, false, key, 8, 224, 72},
    {"release of f5", "\x1b[15;1:3~"sv, false, skip, 9, -1, -1},
};

TEST(TerminalKeys, DecodesTable) {
    for (const DecodeCase& c : decode_cases) {
        SCOPED_TRACE(c.name);
        const Decoded d = decode(c.bytes, c.time_up);
        EXPECT_EQ(static_cast<int>(d.outcome), static_cast<int>(c.outcome));
        if (c.outcome == KeyScan::need_more) continue;
        EXPECT_EQ(d.consumed, c.consumed);
        if (c.outcome != KeyScan::key) continue;
        EXPECT_EQ(d.codes.first, c.code);
        EXPECT_EQ(d.codes.second ? *d.codes.second : -1, c.pending_code);
    }
}

// Every press of several bytes (sequence or character) must decode the same
// when its bytes arrive one at a time: each proper prefix asks for more,
// never for a wrong key. Once the press's time is up, each prefix decides
// and takes all of itself, so that no later byte joins it.
TEST(TerminalKeys, PrefixesOfPressesAskForMore) {
    for (const DecodeCase& c : decode_cases) {
        if (c.outcome == KeyScan::need_more || c.bytes.size() < 2) continue;
        if (c.consumed != c.bytes.size() || c.time_up) continue;
        SCOPED_TRACE(c.name);
        for (std::size_t length = 1; length < c.consumed; ++length) {
            const std::string_view prefix = c.bytes.substr(0, length);
            EXPECT_EQ(decode(prefix, false).outcome, KeyScan::need_more) << "length " << length;
            const Decoded timed_out = decode(prefix, true);
            EXPECT_NE(timed_out.outcome, KeyScan::need_more) << "length " << length << ", time up";
            EXPECT_EQ(timed_out.consumed, length) << "length " << length << ", time up";
        }
    }
}

// The presses a stream of bytes gives, as the key wait reads them: a byte
// that a press did not take begins the next one, and the time runs out at
// the end. Each press: "skip", its code, or "first:second".
std::string presses_of(std::string_view bytes) {
    TerminalKeyDecoder decoder;
    std::string presses;
    const auto note = [&presses](const KeyStep& step) {
        if (!presses.empty()) presses += ", ";
        if (step.outcome == KeyScan::skip) {
            presses += "skip";
            return;
        }
        presses += std::to_string(step.codes.first);
        if (step.codes.second) presses += ":" + std::to_string(*step.codes.second);
    };
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        KeyStep step = decoder.add(byte);
        if (step.outcome != KeyScan::need_more) note(step);
        if (step.outcome != KeyScan::need_more && !step.byte_taken) {
            step = decoder.add(byte);
            if (step.outcome != KeyScan::need_more) note(step);
        }
    }
    if (decoder.in_press()) note(decoder.time_up());
    return presses;
}

TEST(TerminalKeys, StreamsGiveTheirPressesInTurn) {
    struct Row {
        const char* name;
        std::string bytes;
        const char* presses;
    };
    const Row rows[] = {
        {"reports then a key", "\x1b[I\x1b[<0;1;1M\x1b[?62c\x1bP>|x\x1b\\z"s, "skip, skip, skip, skip, 122"},
        {"osc then a letter", "\x1b]0;hello world\x07y"s, "skip, 121"},
        {"string ended by a new sequence", "\x1b]0;hi\x1b[A"s, "skip, 224:72"},
        {"string ended by escape and a letter", "\x1b]0;hi\x1bq"s, "skip, 0:16"},
        {"long csi then a letter", csi_of_twenty_parameters + "q", "skip, 113"},
        {"paste then a letter", "\x1b[200~ab\x1b[201~c"s, "97, 99"},
        {"csi broken by ctrl c", "\x1b[1\x03"s, "skip, 3"},
        {"escape twice", "\x1b\x1b"s, "27, 27"},
        {"character cut short", "\xc3x"s, "195, 120"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(presses_of(row.bytes), row.presses) << row.name;
    }
}

// No length is too long: a press's bytes are not kept, so a report or a
// paste of any size is one press, and the byte after it a press of its own.
TEST(TerminalKeys, PressesOfAnyLengthAreTakenWhole) {
    struct Row {
        const char* name;
        std::string bytes;
        const char* presses;
    };
    const std::string body = repeated("0123456789abcdef", 1 << 16);
    const Row rows[] = {
        {"osc of a megabyte", "\x1b]52;c;" + body + "\x07z", "skip, 122"},
        {"dcs of a megabyte", "\x1bP" + body + "\x1b\\z", "skip, 122"},
        {"csi of a megabyte", "\x1b[" + repeated("1;", 1 << 19) + "mz", "skip, 122"},
        {"paste of a megabyte", "\x1b[200~" + body + "\x1b[201~z", "48, 122"},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(presses_of(row.bytes), row.presses) << row.name;
    }
}

}  // namespace
