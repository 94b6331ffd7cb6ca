// Turns the bytes a terminal sends for one key press into the PC keyboard's
// key codes. Pure: the caller reads the bytes and owns the timing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "keys/pc_keys.h"

enum class KeyScan {
    key,        // a press with codes: `codes`
    need_more,  // a sequence may still be arriving; read more or time out
    skip,       // a press with no code (an unknown sequence): drop it
};

struct KeyDecoding {
    KeyScan outcome;
    std::size_t consumed;  // bytes of this press, for key and skip
    KeyCodes codes;        // key only
};

// Longest sequence the decoder waits for; with this many bytes it always
// decides, so a read buffer of this size never overflows.
inline constexpr std::size_t max_key_sequence = 32;

// `bytes` is non-empty and starts at a press. `time_up` says the time for
// the press has passed, counted from its first byte: a lone ESC is then
// the Escape key, ESC [ and ESC O are Alt keys, an unfinished character
// ends, and an unfinished sequence is dropped whole. So with `time_up` the
// decoder always decides, and what follows is a press of its own.
KeyDecoding decode_terminal_key(std::string_view bytes, bool time_up);
