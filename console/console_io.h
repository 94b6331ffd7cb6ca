// Every byte of text and every number that passes between the program and
// the user. Formatting is fixed for the whole run; nothing here reports an
// error: a refused write silently switches later output off, a failed read
// leaves its target alone and switches every later read off.
#pragma once

#include <cstdint>
#include <string_view>

// The steps of write_line_of below, which its callers compile in.
#include "console/channel.h"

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

// A line of texts and integers, then its line end, with one look for room
// for the whole line: the very bytes and hand-overs of write_text,
// write_integer or write_wide_integer for each piece followed by
// end_line(). For a line whose pieces are all at hand and that comes again
// and again, as the listing's rows do. A line written once, or one with a
// real in it, goes piece by piece: write_text, write_real and the rest,
// then end_line().
template <typename... Pieces>
void write_line_of(const Pieces&... pieces);

// Hands over whatever is pending.
void flush_output();
// Whether the platform has refused a write; long output may stop early.
bool output_has_failed();

// --- Readers -------------------------------------------------------------

void read_integer(std::int32_t& target);
void read_real(double& target);
