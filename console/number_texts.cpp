// The number texts: the digits from std::to_chars, the reals' layout here.
#include "console/number_texts.h"

#include "console/double_arithmetic.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// --- Non-finite reals --------------------------------------------------------

constexpr std::string_view text_infinity = "1.#INF";
constexpr std::string_view text_indefinite = "1.#IND";
constexpr std::string_view text_quiet_nan = "1.#QNAN";
constexpr std::string_view text_signalling_nan = "1.#SNAN";

constexpr std::uint64_t sign_bit = std::uint64_t{1} << 63;
constexpr std::uint64_t exponent_bits = std::uint64_t{0x7ff} << 52;
constexpr std::uint64_t fraction_bits = (std::uint64_t{1} << 52) - 1;
constexpr std::uint64_t quiet_bit = std::uint64_t{1} << 51;

std::string_view non_finite_text(std::uint64_t bits) {
    const std::uint64_t fraction = bits & fraction_bits;
    if (fraction == 0) return text_infinity;
    // What invalid operations produce: sign set, only the quiet bit.
    if ((bits & sign_bit) != 0 && fraction == quiet_bit) return text_indefinite;
    return (fraction & quiet_bit) != 0 ? text_quiet_nan : text_signalling_nan;
}

}  // namespace

// The standard library's digits are the program's only integer digits.
// The listing's numbers are all positive and nearly all fit 32 bits; their
// digits in 32-bit arithmetic save the listing about 1% toward a file
// (bench/README.md).
std::size_t format_integer(std::int64_t value, char* out) {
    char* const end = out + integer_text_capacity;
    if (value >= 0 && value <= UINT32_MAX)
        return static_cast<std::size_t>(std::to_chars(out, end, static_cast<std::uint32_t>(value)).ptr - out);
    return static_cast<std::size_t>(std::to_chars(out, end, value).ptr - out);
}

RealDigits round_to_six_digits(double magnitude) {
    // Step 1: 17 significant digits, "d.dddddddddddddddde±XX[X]". Exact
    // ties round to even here, not up; that can never reach the sixth
    // digit, since a carry into the seventh needs a 9 in the seventeenth.
    char text[32];
    const auto end =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16).ptr;
    RealDigits result{};
    result.digits[0] = text[0];
    std::memcpy(result.digits + 1, text + 2, 5);
    const char* exponent_text = text + 19;  // past "d." 16 digits "e"
    const bool negative_exponent = *exponent_text++ == '-';
    int exponent = 0;
    std::from_chars(exponent_text, end, exponent);
    result.exponent = negative_exponent ? -exponent : exponent;

    // Step 2: six digits by the seventh, carrying as far as needed.
    if (text[7] >= '5') {
        int i = 5;
        while (i >= 0 && result.digits[i] == '9') result.digits[i--] = '0';
        if (i >= 0) {
            ++result.digits[i];
        } else {
            result.digits[0] = '1';
            ++result.exponent;
        }
    }
    return result;
}

std::size_t format_real(double value, char* out) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    std::size_t length = 0;
    if ((bits & ~sign_bit) == 0) {
        out[length++] = '0';
        return length;
    }
    if ((bits & sign_bit) != 0) out[length++] = '-';
    if ((bits & exponent_bits) == exponent_bits) {
        const std::string_view text = non_finite_text(bits);
        std::memcpy(out + length, text.data(), text.size());
        return length + text.size();
    }

    const RealDigits rounded = round_to_six_digits(std::fabs(value));
    const int x = rounded.exponent;
    const bool exponent_form = x < -4 || x >= 6;
    // Fixed form: integer digits, the point, then the rest; exponent form
    // keeps one digit before the point.
    if (exponent_form || x >= 0) {
        const int before_point = exponent_form ? 1 : x + 1;
        std::memcpy(out + length, rounded.digits, static_cast<std::size_t>(before_point));
        length += static_cast<std::size_t>(before_point);
        out[length++] = '.';
        std::memcpy(out + length, rounded.digits + before_point, static_cast<std::size_t>(6 - before_point));
        length += static_cast<std::size_t>(6 - before_point);
    } else {
        out[length++] = '0';
        out[length++] = '.';
        for (int i = 0; i < -x - 1; ++i) out[length++] = '0';
        std::memcpy(out + length, rounded.digits, 6);
        length += 6;
    }
    while (out[length - 1] == '0') --length;
    if (out[length - 1] == '.') --length;
    if (exponent_form) {
        const int magnitude = x < 0 ? -x : x;
        out[length++] = 'e';
        out[length++] = x < 0 ? '-' : '+';
        out[length++] = static_cast<char>('0' + magnitude / 100);
        out[length++] = static_cast<char>('0' + magnitude / 10 % 10);
        out[length++] = static_cast<char>('0' + magnitude % 10);
    }
    return length;
}
