// What a finished sequence from a terminal means as PC keyboard codes. The
// decoder of terminal_keys finds where a press begins and ends, and asks
// here what it was.
//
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
//   ESC <key>                Alt with a key of the main block (of the
//                            control bytes: Enter, Tab and Backspace)
//   ESC <character>          Alt with a character beyond ASCII: 0 and the
//                            character's first byte
// Every other sequence means no key: reports (mouse, focus, device
// attributes, cursor position, string replies), key releases, unknown keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "keys/pc_keys.h"

// A CSI's numbers: up to three fields of up to three, 0 where absent.
using CsiFields = std::array<std::array<std::uint32_t, 3>, 3>;

inline constexpr KeyCodes escape_key{27, std::nullopt};

// A character by its first byte, which is its code (DEL is Backspace's);
// with Alt (an ESC before it), 0 and then that byte.
KeyCodes character_key(unsigned char first_byte, bool alt);

// ESC and a character: Alt with the key of the main block that sends it.
std::optional<KeyCodes> alt_key(std::uint32_t character);

// ESC [ [ and its final byte.
std::optional<KeyCodes> linux_f_key(unsigned char final_byte);

// ESC O and its final byte, with nothing between.
std::optional<KeyCodes> ss3_key(unsigned char final_byte);

// ESC [ fields final: `field_count` fields came, and `first_has_subs`
// when the first of them has numbers after a colon.
std::optional<KeyCodes> csi_key(const CsiFields& fields, std::size_t field_count, bool first_has_subs,
                                unsigned char final_byte);
