// The number texts: the real and integer formats against tables and a
// reference formatter.
#include "console/console_io_testing.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <string_view>

namespace {

using std::bit_cast;

std::string real_text(double value) {
    char out[real_text_capacity];
    return std::string(out, format_real(value, out));
}

std::string integer_text(std::int64_t value) {
    char out[integer_text_capacity];
    return std::string(out, format_integer(value, out));
}

struct RealCase {
    double value;
    const char* text;
};

const RealCase real_cases[] = {
    {0.245, "0.245"},
    {500 / (2 * 0.245), "1020.41"},
    {2000, "2000"},
    {123456, "123456"},
    {999999.4, "999999"},
    {999999.5, "1e+006"},
    {999999.49999999994, "999999"},  // the double just below 999999.5
    {std::nextafter(999999.5, 2e6), "1e+006"},
    {1000000, "1e+006"},
    {1234567, "1.23457e+006"},
    {123456789, "1.23457e+008"},
    {123456.5, "123457"},  // an exact tie rounds up
    {0.0001, "0.0001"},
    {std::nextafter(0.0001, 0.0), "0.0001"},  // rounds up into fixed form
    {9.999995e-5, "0.0001"},                  // likewise: X is taken after rounding
    {9.99999e-5, "9.99999e-005"},
    {0.00001, "1e-005"},
    {std::nextafter(0.00001, 0.0), "1e-005"},
    {0.000123456, "0.000123456"},
    {-0.000123457, "-0.000123457"},
    {12345.65, "12345.7"},  // stored just below the half, 17 digits reach it
    {99999.95, "99999.9"},  // stored further below, stays down
    {9.999995, "10"},
    {0.1, "0.1"},
    {1.0 / 3, "0.333333"},
    {-2.0 / 3, "-0.666667"},
    {-2.25, "-2.25"},
    {100, "100"},
    {0.0, "0"},
    {-0.0, "0"},
    {1e15, "1e+015"},
    {1e100, "1e+100"},
    {1e-300, "1e-300"},
    {-1.23457e-308, "-1.23457e-308"},
    {DBL_MAX, "1.79769e+308"},
    {DBL_MIN, "2.22507e-308"},
    {1.5e-310, "1.5e-310"},
    {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
    {-std::numeric_limits<double>::denorm_min(), "-4.94066e-324"},
};

TEST(FormatReal, Table) {
    for (const RealCase& c : real_cases) EXPECT_EQ(real_text(c.value), c.text) << "value " << c.value;
}

struct BitsCase {
    std::uint64_t bits;
    const char* text;
};

const BitsCase non_finite_cases[] = {
    {0x7FF0000000000000, "1.#INF"},   {0xFFF0000000000000, "-1.#INF"},
    {0xFFF8000000000000, "-1.#IND"},  // what 0 / 0 gives
    {0x7FF8000000000000, "1.#QNAN"},  {0xFFF8000000000001, "-1.#QNAN"},
    {0xFFFC000000000000, "-1.#QNAN"}, {0x7FFFFFFFFFFFFFFF, "1.#QNAN"},
    {0x7FF0000000000001, "1.#SNAN"},  {0x7FF7FFFFFFFFFFFF, "1.#SNAN"},
    {0xFFF4000000000000, "-1.#SNAN"},
};

TEST(FormatReal, NonFiniteByBits) {
    for (const BitsCase& c : non_finite_cases)
        EXPECT_EQ(real_text(bit_cast<double>(c.bits)), c.text) << std::hex << c.bits;
}

struct DigitsCase {
    double magnitude;
    const char* digits;
    int exponent;
};

const DigitsCase digits_cases[] = {
    {999999.5, "100000", 6},
    {999999.4, "999999", 5},
    {12345.65, "123457", 4},
    {99999.95, "999999", 4},
    {std::nextafter(0.0001, 0.0), "100000", -4},
    {1e-5, "100000", -5},
    {DBL_MAX, "179769", 308},
    {std::numeric_limits<double>::denorm_min(), "494066", -324},
};

TEST(RoundToSixDigits, DigitsAndExponent) {
    for (const DigitsCase& c : digits_cases) {
        const RealDigits d = round_to_six_digits(c.magnitude);
        EXPECT_EQ(std::string(d.digits, 6), c.digits) << c.magnitude;
        EXPECT_EQ(d.exponent, c.exponent) << c.magnitude;
    }
}

#ifndef _WIN32
// The C library's "%.6g" as an independent reference, its two-digit
// exponents widened to three. It rounds the exact value once, so cases
// whose 17-digit form ends in "5" followed by ten zeros are left out:
// there the two roundings may rightly disagree.
std::string reference_text(double value) {
    char digits17[40];
    std::snprintf(digits17, sizeof digits17, "%.16e", std::fabs(value));
    if (digits17[7] == '5' && std::string_view(digits17 + 8, 10) == "0000000000") return {};
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    std::string result = text;
    const auto e = result.find('e');
    if (e != std::string::npos && result.size() - e == 4)
        result = result.substr(0, e + 2) + '0' + result.substr(e + 2);
    return result == "-0" ? "0" : result;
}

TEST(FormatReal, AgreesWithReferenceOnRandomValues) {
    std::mt19937_64 random(20110314);
    int compared = 0;
    for (int i = 0; i < 200000; ++i) {
        double value = bit_cast<double>(random());
        if (i % 2 == 1) value = static_cast<double>(random() % 100000000) / std::pow(10.0, random() % 14);
        if (!std::isfinite(value)) continue;
        const std::string expected = reference_text(value);
        if (expected.empty()) continue;
        ++compared;
        ASSERT_EQ(real_text(value), expected) << bit_cast<std::uint64_t>(value);
    }
    EXPECT_GT(compared, 150000);
}
#endif

struct IntegerCase {
    std::int64_t value;
    const char* text;
};

const IntegerCase integer_cases[] = {
    {0, "0"},
    {7, "7"},
    {-1, "-1"},
    {10, "10"},
    {1000000, "1000000"},
    {-858993460, "-858993460"},
    {INT32_MAX, "2147483647"},
    {INT32_MIN, "-2147483648"},
    // Either side of 32 bits, where the digits change from 32-bit to 64-bit
    // arithmetic; the listing's amounts cross it.
    {UINT32_MAX, "4294967295"},
    {std::int64_t{UINT32_MAX} + 1, "4294967296"},
    {-std::int64_t{UINT32_MAX} - 1, "-4294967296"},
    {INT64_MAX, "9223372036854775807"},
    {INT64_MIN, "-9223372036854775808"},
};

TEST(FormatInteger, Table) {
    for (const IntegerCase& c : integer_cases) EXPECT_EQ(integer_text(c.value), c.text);
}

}  // namespace
