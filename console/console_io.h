// Every byte of text and every number that passes between the program and
// the user. Formatting is fixed for the whole run; nothing here reports an
// error: a refused write silently switches later output off, a failed read
// leaves its target alone and switches every later read off.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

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

// --- Readers -------------------------------------------------------------

void read_integer(std::int32_t& target);
void read_real(double& target);

// --- Pure formatting, shared by the writers and the tests ----------------

// Longest texts: "-1.23457e-308", "-0.000123457", "-1.#QNAN".
inline constexpr std::size_t real_text_capacity = 16;
// "-9223372036854775808".
inline constexpr std::size_t integer_text_capacity = 20;

std::size_t format_real(double value, char (&out)[real_text_capacity]);
std::size_t format_integer(std::int64_t value, char (&out)[integer_text_capacity]);

// The first step of format_real, on its own for testing: a finite nonzero
// magnitude rounded to 17 significant digits, then to six by the seventh.
// The value is digits[0].digits[1..5] times ten to the power `exponent`.
struct RealDigits {
    char digits[6];
    int exponent;
};
RealDigits round_to_six_digits(double magnitude);

// --- Channel control -----------------------------------------------------

enum class InputState { good, ended, failed };

// Where the output channel hands its bytes. `write` must take all of them
// or return false; a terminal sink gets each write operation at once.
struct OutputSink {
    bool (*write)(void* context, const char* bytes, std::size_t size);
    void* context;
    bool is_terminal;
};

// Where the input channel refills from. `read` returns how many bytes it
// placed (at most `size`), or 0 at the end of input.
struct InputSource {
    std::size_t (*read)(void* context, char* buffer, std::size_t size);
    void* context;
};

inline constexpr std::size_t output_buffer_size = 4096;
inline constexpr std::size_t input_buffer_size = 4096;

// Both channels start on the process's standard streams; tests swap them.
// Swapping resets the channel's buffer and state to a fresh start; output
// still pending for the old sink is dropped, not handed over.
void use_output_sink(OutputSink sink);
void use_input_source(InputSource source);
void use_standard_streams();

bool output_has_failed();
InputState input_state();
// Input taken from the source but not yet consumed: where the next read
// starts. Valid until the next read.
std::string_view buffered_input();

// Hands over whatever is pending; the program's end-of-run step.
void flush_output();
