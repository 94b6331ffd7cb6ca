// The decimal texts of the program's numbers: integers, and reals in
// general notation with six significant digits and "e+006" style exponents.
// Pure functions; the output channel and the tests are their callers.
#pragma once

#include <cstddef>
#include <cstdint>

// Longest texts: "-1.23457e-308", "-0.000123457", "-1.#QNAN".
inline constexpr std::size_t real_text_capacity = 16;
// "-9223372036854775808".
inline constexpr std::size_t integer_text_capacity = 20;

// Each writes its text at `out`, which has room for the capacity above,
// and returns the text's length.
std::size_t format_integer(std::int64_t value, char* out);
std::size_t format_real(double value, char* out);

// The first step of format_real, on its own for testing: a finite nonzero
// magnitude rounded to 17 significant digits, then to six by the seventh.
// The value is digits[0].digits[1..5] times ten to the power `exponent`.
struct RealDigits {
    char digits[6];
    int exponent;
};
RealDigits round_to_six_digits(double magnitude);
