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

// `bytes` is non-empty and starts at a press. `input_idle` says no further
// byte arrived within the escape timeout: a lone ESC is then the Escape
// key, ESC [ and ESC O are Alt keys and an unfinished character ends. A
// sequence that has begun beyond that waits for the rest of its bytes
// whatever the pause, so need_more can come back even then.
KeyDecoding decode_terminal_key(std::string_view bytes, bool input_idle);
