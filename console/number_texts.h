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

// Exactly eight digits of `value`, below 10^8, leading zeros included.
inline void put_eight(char* out, std::uint32_t value) {
    const std::uint32_t high = value / 10000;
    const std::uint32_t low = value % 10000;
    put_pair(out, high / 100);
    put_pair(out + 2, high % 100);
    put_pair(out + 4, low / 100);
    put_pair(out + 6, low % 100);
}

// Straight-line code for each length, the length found by comparisons:
// two digits from one division by a constant, which the compiler makes a
// multiplication. No loop, no table of powers.
inline std::size_t put_digits(std::uint32_t value, char* out) {
    if (value < 100) return put_head(out, value);
    if (value < 10000) {
        const std::size_t length = put_head(out, value / 100);
        put_pair(out + length, value % 100);
        return length + 2;
    }
    if (value < 1000000) {
        const std::uint32_t low = value % 10000;
        const std::size_t length = put_head(out, value / 10000);
        put_pair(out + length, low / 100);
        put_pair(out + length + 2, low % 100);
        return length + 4;
    }
    if (value < 100000000) {
        const std::uint32_t low = value % 1000000;
        const std::uint32_t middle = low / 100;
        const std::size_t length = put_head(out, value / 1000000);
        put_pair(out + length, middle / 100);
        put_pair(out + length + 2, middle % 100);
        put_pair(out + length + 4, low % 100);
        return length + 6;
    }
    const std::size_t length = put_head(out, value / 100000000);
    put_eight(out + length, value % 100000000);
    return length + 8;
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
