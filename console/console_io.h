// Every byte of text and every number that passes between the program and
// the user. Formatting is fixed for the whole run; nothing here reports an
// error: a refused write silently switches later output off, a failed read
// leaves its target alone and switches every later read off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "console/number_texts.h"

// --- The run -------------------------------------------------------------

// The first call of the run, before any byte passes: readies the
// platform's standard streams.
void start_console();
// The last call of the run: hands over what is pending.
void finish_console();

// --- Writers -------------------------------------------------------------

void write_text(std::string_view text);
void write_integer(std::int32_t value);
// Same decimal form for the listing's amounts, which outgrow 32 bits.
void write_wide_integer(std::int64_t value);
// General notation, six significant digits, "e+006" style exponents.
void write_real(double value);
// A line feed, then everything pending is handed to the platform.
void end_line();
void write_line(std::string_view text);
// The two-space line "  ": blank lines are never empty.
void write_blank_line();
// Text that carries its own final line feed; no flush of its own, and it
// is written even after output has failed.
void write_plain_line(std::string_view text);

// Texts and integers in turn, then the line end: the very bytes and
// hand-overs of write_text, write_integer or write_wide_integer for each
// piece followed by end_line(), in one operation. Toward a file or pipe,
// with the channel good and room for the longest such line, the line is
// put together in the buffer at once; else piece by piece.
template <typename... Pieces>
void write_line_of(const Pieces&... pieces);

// Hands over whatever is pending.
void flush_output();
// Whether the platform has refused a write; long output may stop early.
bool output_has_failed();

// --- Readers -------------------------------------------------------------

void read_integer(std::int32_t& target);
void read_real(double& target);

// --- How write_line_of works -----------------------------------------------

namespace console_line {

// Where a line of at most `size` bytes can go straight into the buffer, or
// null: not collecting toward a file or pipe, output failed, or no room.
char* space_for_line(std::size_t size);
// The line was written up to `end`: adds the line feed and hands it over.
void end_line_at(char* end);

constexpr std::size_t longest(std::string_view text) { return text.size(); }
constexpr std::size_t longest(std::int32_t) { return integer_text_capacity; }
constexpr std::size_t longest(std::int64_t) { return integer_text_capacity; }

// A text of up to 16 bytes as two overlapping copies of a fixed size: the
// separator chosen at run time is then no call of the library's memcpy.
inline char* put(char* out, std::string_view text) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    if (size > 16) {
        std::memcpy(out, bytes, size);
    } else if (size >= 8) {
        std::memcpy(out, bytes, 8);
        std::memcpy(out + size - 8, bytes + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(out, bytes, 4);
        std::memcpy(out + size - 4, bytes + size - 4, 4);
    } else if (size >= 2) {
        std::memcpy(out, bytes, 2);
        out[size - 1] = bytes[size - 1];
    } else if (size == 1) {
        *out = *bytes;
    }
    return out + size;
}
inline char* put(char* out, std::int64_t value) { return out + format_integer(value, out); }

inline void write_piece(std::string_view text) { write_text(text); }
inline void write_piece(std::int32_t value) { write_integer(value); }
inline void write_piece(std::int64_t value) { write_wide_integer(value); }

}  // namespace console_line

template <typename... Pieces>
void write_line_of(const Pieces&... pieces) {
    using namespace console_line;
    if (char* out = space_for_line((longest(pieces) + ... + 1))) {
        ((out = put(out, pieces)), ...);
        end_line_at(out);
    } else {
        (write_piece(pieces), ...);
        end_line();
    }
}
