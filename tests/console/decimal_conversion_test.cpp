#include "console/decimal_conversion.h"

#include <bit>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

struct ConversionCase {
    const char* text;
    bool converts;
    double value;  // compared bit for bit
};

// Hard roundings and the edges of the range, where an inexact or
// errno-driven conversion goes wrong.
const ConversionCase conversion_cases[] = {
    {"0.1", true, 0x1.999999999999ap-4},
    {".5", true, 0.5},
    {"5.", true, 5},
    {"-0", true, -0.0},
    {"0e-99999999", true, 0},
    {"00001e-0002", true, 0.01},
    // Exact ties go to the even neighbour; anything past a tie goes up.
    {"9007199254740993", true, 0x1p53},
    {"9007199254740995", true, 0x1.0000000000002p53},
    {"9007199254740993000000000000000001e-18", true, 0x1.0000000000001p53},
    {"123456789012345678901234567890123456e-35", true, 0x1.3c0ca428c59fbp0},
    // Largest finite, and the first text past it.
    {"1.7976931348623158e308", true, 0x1.fffffffffffffp1023},
    {"1.797693134862315808e308", false, 0},
    {"1e99999999", false, 0},
    // Rounds up to the smallest normal double; the C library flags it.
    {"2.2250738585072012e-308", true, 0x1p-1022},
    {"2.2250738585072011e-308", true, 0x0.fffffffffffffp-1022},
    {"2.4703282292062328e-324", true, 0x0.0000000000001p-1022},
    {"2.4703282292062327e-324", false, 0},
    {"-1e-400", false, 0},
    // Not the reader's syntax (which never holds letters but "e").
    {"", false, 0},
    {"-", false, 0},
    {"1e", false, 0},
    {"+1", false, 0},
    {" 1", false, 0},
    {"0x1p3", false, 0},
    {"1,5", false, 0},
};

bool converts(const std::string& text, double& value) {
    return convert_decimal(text.data(), text.data() + text.size(), value);
}

TEST(DecimalConversion, NearestDoubleOrRefused) {
    for (const ConversionCase& c : conversion_cases) {
        constexpr double untouched = -8.5e-77;
        double value = untouched;
        EXPECT_EQ(converts(c.text, value), c.converts) << c.text;
        const double want = c.converts ? c.value : untouched;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(value), std::bit_cast<std::uint64_t>(want)) << c.text;
    }
}

TEST(DecimalConversion, OnlyTheGivenRangeIsRead) {
    const char text[] = "12.5e1";
    double value = 0;
    ASSERT_TRUE(convert_decimal(text, text + 4, value));
    EXPECT_EQ(value, 12.5);
}

// A port needs a locale whose decimal point is ',' to run this, under one
// of these names (glibc's, then Windows'). Debian's is made by
// scripts/install-test-deps (package "locales"); a big-endian cross build
// gets its own from scripts/test-cross through LOCPATH.
constexpr const char* comma_locales[] = {"de_DE.UTF-8", "German_Germany.1252"};

bool use_comma_locale() {
    for (const char* name : comma_locales) {
        if (std::setlocale(LC_ALL, name) != nullptr) return true;
    }
    return false;
}

TEST(DecimalConversion, IgnoresTheProgramsLocale) {
    const std::string before = std::setlocale(LC_ALL, nullptr);
    if (!use_comma_locale()) {
        const std::string need = std::string("needs a locale whose decimal point is ',': ") +
                                 comma_locales[0] + " or " + comma_locales[1];
        // CI installs the locale (scripts/install-test-deps); there its lack is a fault.
        if (const char* all = std::getenv("ZONEFEE_REQUIRE_ALL_SUITES");
            all != nullptr && std::strcmp(all, "1") == 0)
            FAIL() << need;
        GTEST_SKIP() << need;
    }
    const std::string point = std::localeconv()->decimal_point;
    // musl takes any locale name and keeps '.' in all of them: its strtod
    // has no other decimal point to be misled by.
    if (point == ".") {
        std::setlocale(LC_ALL, before.c_str());
        GTEST_SKIP() << "the C library's locales all write '.' as the decimal point";
    }
    double value = 0;
    const bool converted = converts("2.5", value);
    std::setlocale(LC_ALL, before.c_str());
    ASSERT_EQ(point, ",");
    EXPECT_TRUE(converted);
    EXPECT_EQ(value, 2.5);
}

}  // namespace
