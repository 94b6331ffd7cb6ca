// The decimal texts of the program's numbers: integers, and reals in
// general notation with six significant digits and "e+006" style exponents.
// Pure functions; the output channel and the tests are their callers. The
// integer texts are inline: the listing formats four numbers a row straight
// into the output buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Longest texts: "-1.23457e-308", "-0.000123457", "-1.#QNAN".
inline constexpr std::size_t real_text_capacity = 16;
// "-9223372036854775808".
inline constexpr std::size_t integer_text_capacity = 20;

// Each writes its text at `out`, which has room for the capacity above,
// and returns the text's length.
inline std::size_t format_integer(std::int64_t value, char* out);
std::size_t format_real(double value, char* out);

// The first step of format_real, on its own for testing: a finite nonzero
// magnitude rounded to 17 significant digits, then to six by the seventh.
// The value is digits[0].digits[1..5] times ten to the power `exponent`.
struct RealDigits {
    char digits[6];
    int exponent;
};
RealDigits round_to_six_digits(double magnitude);

// --- Integer digits ----------------------------------------------------------

namespace integer_digits {

inline constexpr char pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

inline void put_pair(char* out, std::uint32_t pair) { std::memcpy(out, pairs + pair * 2, 2); }

// One or two digits of `head`, below 100.
inline std::size_t put_head(char* out, std::uint32_t head) {
    if (head < 10) {
        *out = static_cast<char>('0' + head);
        return 1;
    }
    put_pair(out, head);
    return 2;
}

// A head of one or two digits and `tail_digits` more, by fixed point: the
// value times 2^32 / 10^tail_digits, rounded up, holds the head in its upper
// 32 bits and the tail as a fraction in the lower; each multiplication of
// the fraction by 100 lifts the next two digits into the upper bits. For
// the longer tails the product is taken with `extra` more bits and shifted
// back, so that the rounding error stays below one unit of the last digit
// for every value below 2^32 and 10^(tail_digits + 2) (checked for all of
// them against std::to_chars). Only multiplications: no division that the
// compiler could leave as one where it takes the code for rarely run.
template <int tail_digits, int extra>
inline std::size_t put_head_and_tail(char* out, std::uint32_t value) {
    constexpr std::uint64_t power = [] {
        std::uint64_t p = 1;
        for (int i = 0; i < tail_digits; ++i) p *= 10;
        return p;
    }();
    constexpr std::uint64_t scale = ((std::uint64_t{1} << (32 + extra)) + power - 1) / power;
    // Shifted back, the product may fall short by one, which the one added
    // makes up: the fraction must never be below the tail's exact value.
    std::uint64_t scaled = extra == 0 ? value * scale : ((value * scale) >> extra) + 1;
    const std::size_t head = put_head(out, static_cast<std::uint32_t>(scaled >> 32));
    char* tail = out + head;
    for (int at = 0; at < tail_digits; at += 2) {
        scaled = (scaled & 0xffffffff) * 100;
        put_pair(tail + at, static_cast<std::uint32_t>(scaled >> 32));
    }
    return head + tail_digits;
}

// Code of its own for each length, found by two or three comparisons.
inline std::size_t put_digits(std::uint32_t value, char* out) {
    if (value < 10000) {
        if (value < 100) return put_head(out, value);
        return put_head_and_tail<2, 0>(out, value);
    }
    if (value < 100000000) {
        if (value < 1000000) return put_head_and_tail<4, 0>(out, value);
        return put_head_and_tail<6, 16>(out, value);
    }
    return put_head_and_tail<8, 25>(out, value);
}

// Negative values and magnitudes past 32 bits, off the listing's usual
// path: in number_texts.cpp.
std::size_t put_any(std::int64_t value, char* out);

}  // namespace integer_digits

// The listing's numbers are all positive. Its zones and first amounts fit
// 32 bits unsigned, its second and third amounts pass UINT32_MAX from zones
// 858,993,060 and 858,993,099 on.
inline std::size_t format_integer(std::int64_t value, char* out) {
    if (value >= 0 && value <= UINT32_MAX)
        return integer_digits::put_digits(static_cast<std::uint32_t>(value), out);
    return integer_digits::put_any(value, out);
}
