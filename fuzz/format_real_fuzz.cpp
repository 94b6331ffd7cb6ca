// Arbitrary doubles, as bit patterns (8 bytes each), through format_real and
// round_to_six_digits, against an exact reference: the double's complete
// decimal expansion from big-integer arithmetic, rounded half up to 17
// digits, then to six by the seventh.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/console_io_testing.h"

namespace {

// %a shows a finite value exactly, so the failing double can be rebuilt from the message. The text
// is a view without a terminating zero, hence the explicit length. The abort is what makes the
// fuzzer record the input as a crash.
[[noreturn]] void fail(const char* what, double value, std::string_view text) {
    std::fprintf(stderr, "format_real: %s for %a: \"%.*s\"\n", what, value, static_cast<int>(text.size()),
                 text.data());
    std::abort();
}

// --- Exact decimal expansion --------------------------------------------------

// Little-endian limbs of nine decimal digits.
class BigDecimal {
public:
    // The loop body runs at least once, so even 0 gets a limb and digits() can rely on back().
    // 4503599627370496 becomes the limbs 627370496 and 4503599.
    explicit BigDecimal(std::uint64_t value) {
        do {
            limbs_.push_back(static_cast<std::uint32_t>(value % limb_base));
            value /= limb_base;
        } while (value != 0);
    }

    // A limb is below 2^30 and the factor below 2^32, so product plus carry fits in 64 bits.
    void multiply(std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs_) {
            const std::uint64_t product = std::uint64_t{limb} * factor + carry;
            limb = static_cast<std::uint32_t>(product % limb_base);
            carry = product / limb_base;
        }
        // The last carry can itself exceed one limb: with a factor of 5^13 = 1220703125 it may
        // pass 1000000000. That is why this is a loop and not a single push.
        while (carry != 0) {
            limbs_.push_back(static_cast<std::uint32_t>(carry % limb_base));
            carry /= limb_base;
        }
    }

    // Only the top limb is written without padding. The lower ones need their leading zeros: the
    // limbs 5 and 1 are the number 1000000005, not 15. With a single limb the loop body does not
    // run.
    std::string digits() const {
        std::string text = std::to_string(limbs_.back());
        char limb_text[16];
        for (std::size_t i = limbs_.size() - 1; i-- > 0;) {
            std::snprintf(limb_text, sizeof limb_text, "%09u", static_cast<unsigned>(limbs_[i]));
            text += limb_text;
        }
        return text;
    }

private:
    static constexpr std::uint64_t limb_base = 1000000000;
    std::vector<std::uint32_t> limbs_;
};

// All decimal digits of a finite nonzero magnitude, and the power of ten
// of the first one.
struct Expansion {
    std::string digits;
    int exponent;
};

// The argument must be positive, since the shift by 52 would otherwise take the sign bit into the
// exponent. For 0.5 the mantissa is 2^52 and the power of two -53; multiplying by 5^53 gives 5 and
// 52 zeros, and 53 - 1 - 53 makes the exponent -1.
Expansion expand(double magnitude) {
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int power_of_two = -1074;
    // Subnormals have a zero exponent field and no implicit leading bit, so they keep the fixed
    // power -1074.
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        power_of_two = biased - 1075;
    }
    // m * 2^e: for e < 0 this is m * 5^-e / 10^-e.
    BigDecimal number(mantissa);
    int power_of_ten = 0;
    if (power_of_two >= 0) {
        for (int left = power_of_two; left > 0; left -= 16) number.multiply(1u << std::min(left, 16));
    } else {
        // Thirteen fives at a time, because 5^13 still fits the 32-bit factor and 5^14 does not.
        for (int left = -power_of_two; left > 0; left -= 13) {
            std::uint32_t factor = 1;
            for (int i = 0; i < std::min(left, 13); ++i) factor *= 5;
            number.multiply(factor);
        }
        power_of_ten = power_of_two;
    }
    std::string digits = number.digits();
    const int exponent = static_cast<int>(digits.size()) - 1 + power_of_ten;
    return {std::move(digits), exponent};
}

// Keeps `count` digits; a dropped part of one half or more rounds up.
void round_half_up(std::string& digits, int& exponent, std::size_t count) {
    // Short expansions are padded, so callers can count on exactly `count` digits.
    if (digits.size() <= count) {
        digits.resize(count, '0');
        return;
    }
    const bool up = digits[count] >= '5';
    digits.resize(count);
    if (!up) return;
    std::size_t i = count;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    // All kept digits were nines. 9999995 with exponent 5, cut to six digits, becomes 100000 with
    // exponent 6, which also moves the expected text to the exponent form "1e+006".
    if (i == 0) {
        digits.insert(digits.begin(), '1');
        digits.pop_back();
        ++exponent;
    } else {
        ++digits[i - 1];
    }
}

// --- Expected text, from the layout rules -------------------------------------

std::string strip_trailing_zeros(std::string text) {
    // The point stops the stripping, so "100000." loses only its point and keeps its zeros.
    if (text.find('.') == std::string::npos) return text;
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    return text;
}

// `six` holds exactly six digits and x is the power of ten of the first. For 123456, x = 2 gives
// "123.456", x = -3 gives "0.00123456" and x = -5 gives "1.23456e-005".
std::string expected_text(bool negative, const std::string& six, int x) {
    std::string text = negative ? "-" : "";
    if (x < -4 || x >= 6) {
        text += strip_trailing_zeros(six.substr(0, 1) + "." + six.substr(1));
        char exponent[8];
        std::snprintf(exponent, sizeof exponent, "e%c%03d", x < 0 ? '-' : '+', x < 0 ? -x : x);
        return text + exponent;
    }
    if (x >= 0) return text + strip_trailing_zeros(six.substr(0, x + 1) + "." + six.substr(x + 1));
    return text + strip_trailing_zeros("0." + std::string(-x - 1, '0') + six);
}

// from_chars leaves the value untouched when it cannot convert, so unreadable text comes back as 0
// and fails the comparison with a nonzero rounding.
double parse(std::string_view text) {
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// Works from the bits because the kind of a not-a-number lies in its fraction. 0xfff8000000000000
// must read "-1.#IND", but one more fraction bit set makes it "-1.#QNAN".
void check_non_finite(std::uint64_t bits, std::string_view text, double value) {
    const bool negative = (bits >> 63) != 0;
    const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
    const std::uint64_t quiet = std::uint64_t{1} << 51;
    std::string want = negative ? "-" : "";
    if (fraction == 0) {
        want += "1.#INF";
    } else if (negative && fraction == quiet) {
        want = "-1.#IND";
    } else {
        want += (fraction & quiet) != 0 ? "1.#QNAN" : "1.#SNAN";
    }
    if (text != want) fail("non-finite text", value, text);
}

void check_one(std::uint64_t bits) {
    const double value = std::bit_cast<double>(bits);
    char out[real_text_capacity];
    const std::size_t length = format_real(value, out);
    if (length == 0 || length > real_text_capacity) fail("length out of bounds", value, {});
    const std::string_view text{out, length};

    // Non-finite values and zeros leave early, since expand() handles neither.
    if (((bits >> 52) & 0x7ff) == 0x7ff) return check_non_finite(bits, text, value);
    // The shift drops the sign, so negative zero is held to the same "0".
    if ((bits << 1) == 0) {
        if (text != "0") fail("zero", value, text);
        return;
    }

    const bool negative = (bits >> 63) != 0;
    const double magnitude = negative ? -value : value;
    Expansion exact = expand(magnitude);
    // Rounding twice is not the same as rounding once. An expansion starting 1.234564, then ten
    // nines and a 6, first becomes 1.2345650000000000 and then 1.23457; a direct cut to six digits
    // would give 1.23456.
    round_half_up(exact.digits, exact.exponent, 17);
    round_half_up(exact.digits, exact.exponent, 6);
    const std::string& six = exact.digits;
    const int x = exact.exponent;

    // Checked ahead of the text, so that a rounding error is reported as such and not as a layout
    // error.
    const RealDigits step_one = round_to_six_digits(magnitude);
    if (std::string_view(step_one.digits, 6) != six || step_one.exponent != x)
        fail("six digits or their exponent", value, std::string_view(step_one.digits, 6));

    if (text != expected_text(negative, six, x)) fail("text differs from the rules", value, text);

    // The layout, checked on the text itself.
    const std::size_t e = text.find('e');
    const bool exponent_form = x < -4 || x >= 6;
    if ((e != std::string_view::npos) != exponent_form) fail("exponent form chosen wrongly", value, text);
    const std::string_view body = text.substr(0, e);
    if (body.find('.') != std::string_view::npos && (body.back() == '0' || body.back() == '.'))
        fail("trailing zero or point", value, text);
    if (body.back() == '.') fail("trailing point", value, text);
    if (exponent_form) {
        const std::string_view tail = text.substr(e);
        if (tail.size() != 5 || (tail[1] != '+' && tail[1] != '-')) fail("exponent layout", value, text);
        for (char c : tail.substr(2))
            if (c < '0' || c > '9') fail("exponent digits", value, text);
    }
    if (text == "-0") fail("negative zero text", value, text);

    // It reads back as the six-digit rounding of the value.
    const std::string rounded = (negative ? "-" : "") + six + "e" + std::to_string(x - 5);
    // The six digits are read as an integer, hence x - 5: with x = 2, 123456e-3 is 123.456.
    // Comparing bits also catches a wrong sign or last place.
    if (std::bit_cast<std::uint64_t>(parse(text)) != std::bit_cast<std::uint64_t>(parse(rounded)))
        fail("does not read back as the rounded value", value, text);
}

}  // namespace

// Twelve bytes make two doubles, the second with its upper four bytes zero. Empty input checks
// nothing.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += 8) {
        std::uint64_t bits = 0;
        // Little-endian, zero-padded: every input is some list of doubles.
        for (std::size_t i = 0; i < 8 && at + i < size; ++i) bits |= std::uint64_t{data[at + i]} << (8 * i);
        check_one(bits);
    }
    return 0;
}
