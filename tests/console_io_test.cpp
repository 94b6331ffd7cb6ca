#include "console/console_io.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include "console/standard_streams.h"
#endif

namespace {

std::string real_text(double value) {
    char text[real_text_capacity];
    return std::string(text, format_real(value, text));
}

std::string integer_text(std::int64_t value) {
    char text[integer_text_capacity];
    return std::string(text, format_integer(value, text));
}

double from_bits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// --- Real texts ------------------------------------------------------------

struct RealCase {
    double value;
    const char* text;
};

TEST(FormatReal, WritesGeneralNotationWithSixDigits) {
    const RealCase cases[] = {
        {0.245, "0.245"},
        {500 / (2 * 0.245), "1020.41"},
        {2000, "2000"},
        {123456, "123456"},
        {123456.5, "123457"},
        {-2.25, "-2.25"},
        {1234567, "1.23457e+006"},
        {123456789, "1.23457e+008"},
        {0.000123456, "0.000123456"},
        {-0.000123456789, "-0.000123457"},
        {1e100, "1e+100"},
        {-1e-300, "-1e-300"},
        {DBL_MAX, "1.79769e+308"},
        {-DBL_MIN, "-2.22507e-308"},
        {std::numeric_limits<double>::denorm_min(), "4.94066e-324"},
        {from_bits(0x000fffffffffffff), "2.22507e-308"},  // largest subnormal
        {1.5e-310, "1.5e-310"},
    };
    for (const auto& c : cases) EXPECT_EQ(real_text(c.value), c.text) << c.text;
}

TEST(FormatReal, SwitchesToExponentFormAtTheRoundedExponent) {
    const RealCase cases[] = {
        {999999.4, "999999"},
        {999999.49999999994, "999999"},  // nearest double is below the half
        {std::nextafter(999999.5, 0.0), "999999"},
        {999999.5, "1e+006"},  // the carry raises the exponent to 6
        {std::nextafter(999999.5, 1e9), "1e+006"},
        {1000000, "1e+006"},
        {-999999.5, "-1e+006"},
        {0.0001, "0.0001"},
        {std::nextafter(0.0001, 0.0), "0.0001"},  // rounds up into fixed form
        {0.000099999, "9.9999e-005"},
        {0.00009999949, "9.99995e-005"},
        // The seventh digit carries into 1.00000e-4, whose exponent -4 keeps
        // the fixed form.
        {9.999995e-5, "0.0001"},
        {0.00001, "1e-005"},
        {0.000012345678, "1.23457e-005"},
    };
    for (const auto& c : cases) EXPECT_EQ(real_text(c.value), c.text) << c.text;
}

TEST(FormatReal, RoundsTwiceFirstToSeventeenDigits) {
    const RealCase cases[] = {
        {12345.65, "12345.7"},  // 12345.649999999999636... -> 12345.650000000000
        {99999.95, "99999.9"},  // 99999.949999999997... stays below the half
        {9.999995, "10"},
        {0.00012345650000000001, "0.000123457"},
    };
    for (const auto& c : cases) EXPECT_EQ(real_text(c.value), c.text) << c.text;
}

TEST(FormatReal, ZeroHasNoSign) {
    EXPECT_EQ(real_text(0.0), "0");
    EXPECT_EQ(real_text(-0.0), "0");
}

TEST(FormatReal, NamesEveryKindOfNonFiniteValue) {
    struct BitsCase {
        std::uint64_t bits;
        const char* text;
    };
    const BitsCase cases[] = {
        {0x7ff0000000000000, "1.#INF"},
        {0xfff0000000000000, "-1.#INF"},
        {0xfff8000000000000, "-1.#IND"},  // what 0 / 0 gives
        {0x7ff8000000000000, "1.#QNAN"},  // same fraction, sign clear
        {0xfff8000000000001, "-1.#QNAN"},
        {0x7fffffffffffffff, "1.#QNAN"},
        {0x7ff0000000000001, "1.#SNAN"},
        {0xfff4000000000000, "-1.#SNAN"},
        {0x7ff7ffffffffffff, "1.#SNAN"},
    };
    for (const auto& c : cases) EXPECT_EQ(real_text(from_bits(c.bits)), c.text) << c.text;
}

#if defined(__x86_64__) || defined(__i386__)
TEST(FormatReal, InvalidOperationGivesIndefinite) {
    volatile double zero = 0;
    EXPECT_EQ(real_text(zero / zero), "-1.#IND");
    EXPECT_EQ(real_text(1 / zero), "1.#INF");
    EXPECT_EQ(real_text(-1 / zero), "-1.#INF");
}
#endif

// An exact reference for the digit step: the full decimal expansion of the
// double, rounded half up to 17 digits and then to 6, as plain strings.
struct Decimal {
    std::string digits;  // no leading zero
    int exponent;        // power of ten of the first digit
};

Decimal exact_decimal(double magnitude) {
    const auto bits = std::bit_cast<std::uint64_t>(magnitude);
    const int biased = static_cast<int>(bits >> 52);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int binary_exponent = -1074;
    if (biased != 0) {
        mantissa |= std::uint64_t{1} << 52;
        binary_exponent = biased - 1075;
    }
    constexpr std::uint32_t base = 1000000000;
    std::vector<std::uint32_t> limbs;  // little endian, base 1e9
    for (; mantissa != 0; mantissa /= base) limbs.push_back(static_cast<std::uint32_t>(mantissa % base));
    auto multiply = [&](std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (auto& limb : limbs) {
            carry += std::uint64_t{limb} * factor;
            limb = static_cast<std::uint32_t>(carry % base);
            carry /= base;
        }
        for (; carry != 0; carry /= base) limbs.push_back(static_cast<std::uint32_t>(carry % base));
    };
    // m * 2^e is m * 2^e for e >= 0, and m * 5^-e / 10^-e below.
    int steps = binary_exponent < 0 ? -binary_exponent : binary_exponent;
    const std::uint32_t step_factor = binary_exponent < 0 ? 5 : 2;
    for (; steps >= 13; steps -= 13) multiply(binary_exponent < 0 ? 1220703125u : 8192u);
    for (; steps > 0; --steps) multiply(step_factor);

    std::string digits = std::to_string(limbs.back());
    for (auto i = limbs.size() - 1; i-- > 0;) {
        const std::string part = std::to_string(limbs[i]);
        digits += std::string(9 - part.size(), '0') + part;
    }
    const int scale = binary_exponent < 0 ? -binary_exponent : 0;
    return {digits, static_cast<int>(digits.size()) - 1 - scale};
}

Decimal round_half_up(Decimal value, std::size_t count) {
    value.digits.resize(std::max(value.digits.size(), count), '0');
    const bool up = value.digits.size() > count && value.digits[count] >= '5';
    value.digits.resize(count);
    if (up) {
        auto i = count;
        while (i > 0 && value.digits[i - 1] == '9') value.digits[--i] = '0';
        if (i == 0) {
            value.digits[0] = '1';
            ++value.exponent;
        } else {
            ++value.digits[i - 1];
        }
    }
    return value;
}

void expect_digits_match_reference(double magnitude) {
    const Decimal expected = round_half_up(round_half_up(exact_decimal(magnitude), 17), 6);
    const RealDigits actual = round_to_six_digits(magnitude);
    EXPECT_EQ(std::string(actual.digits, 6), expected.digits) << std::hexfloat << magnitude;
    EXPECT_EQ(actual.exponent, expected.exponent) << std::hexfloat << magnitude;
}

TEST(RoundToSixDigits, MatchesExactReferenceAtSeventhDigitHalves) {
    // Doubles nearest to d.dddddd5 x 10^k and their neighbours: where the
    // two roundings and a one-step rounding part ways.
    const char* prefixes[] = {"1000000", "1234565", "9999995", "1234564999999999", "5000005", "7777775"};
    for (const char* prefix : prefixes) {
        for (int exponent = -323; exponent <= 302; exponent += 7) {
            const std::string text = std::string(prefix) + "e" + std::to_string(exponent);
            const double half = std::strtod(text.c_str(), nullptr);
            if (half == 0 || std::isinf(half)) continue;
            expect_digits_match_reference(half);
            expect_digits_match_reference(std::nextafter(half, 0.0));
            expect_digits_match_reference(std::nextafter(half, INFINITY));
        }
    }
}

TEST(RoundToSixDigits, MatchesExactReferenceOnRandomDoubles) {
    std::mt19937_64 random(20240601);
    for (int i = 0; i < 4000; ++i) {
        const double magnitude = from_bits(random() % 0x7ff0000000000000);
        if (magnitude != 0) expect_digits_match_reference(magnitude);
    }
    expect_digits_match_reference(DBL_MAX);
    expect_digits_match_reference(std::numeric_limits<double>::denorm_min());
}

// --- Integer texts ---------------------------------------------------------

TEST(FormatInteger, WritesPlainDecimalOverTheFullRange) {
    struct IntegerCase {
        std::int64_t value;
        const char* text;
    };
    const IntegerCase cases[] = {
        {0, "0"},
        {7, "7"},
        {-1, "-1"},
        {-858993460, "-858993460"},
        {INT32_MIN, "-2147483648"},
        {INT32_MAX, "2147483647"},
        {INT64_MIN, "-9223372036854775808"},
        {INT64_MAX, "9223372036854775807"},
    };
    for (const auto& c : cases) EXPECT_EQ(integer_text(c.value), c.text) << c.text;
}

// --- Test sinks and sources ------------------------------------------------

// Every hand-over to the sink and every refill from the source, in order.
struct ChannelLog {
    std::vector<std::string> writes;
    std::vector<std::string> events;
    bool refuse = false;
    int refused = 0;
};

bool record_write(void* context, const char* bytes, std::size_t size) {
    auto& log = *static_cast<ChannelLog*>(context);
    if (log.refuse) {
        ++log.refused;
        return false;
    }
    log.writes.emplace_back(bytes, size);
    log.events.push_back("out:" + log.writes.back());
    return true;
}

// Delivers `text`, at most `chunk` bytes a call; optionally with a run of
// `repeat_count` copies of `repeat` after the first `repeat_at` bytes, made
// as it is read.
struct TextSource {
    std::string text;
    std::size_t chunk = SIZE_MAX;
    std::size_t repeat_at = 0;
    char repeat = 0;
    std::size_t repeat_count = 0;
    std::size_t position = 0;
    int calls = 0;
    int ends_reported = 0;
    ChannelLog* log = nullptr;

    std::size_t total() const { return text.size() + repeat_count; }
    char at(std::size_t i) const {
        if (i < repeat_at) return text[i];
        if (i < repeat_at + repeat_count) return repeat;
        return text[i - repeat_count];
    }
};

std::size_t read_text(void* context, char* buffer, std::size_t size) {
    auto& source = *static_cast<TextSource*>(context);
    ++source.calls;
    if (source.log != nullptr) source.log->events.push_back("in");
    const std::size_t count = std::min({size, source.chunk, source.total() - source.position});
    for (std::size_t i = 0; i < count; ++i) buffer[i] = source.at(source.position + i);
    source.position += count;
    if (count == 0) ++source.ends_reported;
    return count;
}

class Channel : public ::testing::Test {
protected:
    ChannelLog log;
    TextSource source;

    void SetUp() override { use_file_sink(); }
    void TearDown() override { use_standard_streams(); }

    void use_file_sink() { use_output_sink({record_write, &log, false}); }
    void use_terminal_sink() { use_output_sink({record_write, &log, true}); }
    void give_input(std::string text, std::size_t chunk = SIZE_MAX) {
        source.text = std::move(text);
        source.chunk = chunk;
        source.position = 0;
        source.calls = 0;
        source.ends_reported = 0;
        source.log = &log;
        use_input_source({read_text, &source});
    }
    std::string written() const {
        std::string all;
        for (const auto& w : log.writes) all += w;
        return all;
    }
};

// --- Output channel --------------------------------------------------------

TEST_F(Channel, FileModeHoldsALineUntilEndLine) {
    write_text("Zone ");
    write_integer(-5);
    write_text(" costs ");
    write_wide_integer(INT64_MIN);
    write_real(2.5);
    EXPECT_TRUE(log.writes.empty());
    end_line();
    EXPECT_EQ(log.writes, std::vector<std::string>{"Zone -5 costs -92233720368547758082.5\n"});
}

TEST_F(Channel, PlainLineWaitsForTheNextFlushInFileMode) {
    write_plain_line("Congratulation\n");
    EXPECT_TRUE(log.writes.empty());
    write_blank_line();
    EXPECT_EQ(log.writes, std::vector<std::string>{"Congratulation\n  \n"});
}

TEST_F(Channel, FlushOutputHandsOverWhatIsPending) {
    write_text("bye");
    flush_output();
    EXPECT_EQ(log.writes, std::vector<std::string>{"bye"});
    flush_output();
    EXPECT_EQ(log.writes.size(), 1u);
}

TEST_F(Channel, FullBufferIsWrittenOutInExactPieces) {
    // Each piece straddles byte 4096 of the buffer.
    struct StraddleCase {
        const char* name;
        void (*write_piece)();
        std::string piece;
    };
    const StraddleCase cases[] = {
        {"text", [] { write_text("bcd"); }, "bcd"},
        {"integer", [] { write_wide_integer(INT64_MIN); }, "-9223372036854775808"},
        {"real", [] { write_real(-0.000123456789); }, "-0.000123457"},
        {"plain line", [] { write_plain_line("xyz\n"); }, "xyz\n"},
    };
    for (const auto& c : cases) {
        use_file_sink();
        log.writes.clear();
        const std::string filler(output_buffer_size - 2, 'a');
        write_text(filler);
        c.write_piece();
        ASSERT_EQ(log.writes.size(), 1u) << c.name;
        EXPECT_EQ(log.writes[0], filler + c.piece.substr(0, 2)) << c.name;
        flush_output();
        EXPECT_EQ(written(), filler + c.piece) << c.name;
    }
}

TEST_F(Channel, EndLineOnAFullBufferWritesTheLineFeedSeparately) {
    write_text(std::string(output_buffer_size, 'a'));
    EXPECT_TRUE(log.writes.empty());
    end_line();
    EXPECT_EQ(log.writes, (std::vector<std::string>{std::string(output_buffer_size, 'a'), "\n"}));
}

TEST_F(Channel, TextLongerThanTheBufferGoesOutInBufferSizedPieces) {
    const std::string text(2 * output_buffer_size + 100, 'q');
    write_text(text);
    ASSERT_EQ(log.writes.size(), 2u);
    EXPECT_EQ(log.writes[0].size(), output_buffer_size);
    EXPECT_EQ(log.writes[1].size(), output_buffer_size);
    end_line();
    EXPECT_EQ(written(), text + "\n");
}

TEST_F(Channel, TerminalGetsEachOperationAsOneWrite) {
    use_terminal_sink();
    write_text("ab");
    write_integer(-12);
    write_wide_integer(10000000000);
    write_real(0.5);
    end_line();
    write_plain_line("p\n");
    write_line("q");
    write_blank_line();
    write_text("");
    const std::string long_text(3 * output_buffer_size, 'z');
    write_text(long_text);
    EXPECT_EQ(log.writes, (std::vector<std::string>{"ab", "-12", "10000000000", "0.5", "\n", "p\n", "q", "\n",
                                                    "  ", "\n", long_text}));
}

TEST_F(Channel, RefusedOutputSwitchesLaterWritesOffSilently) {
    log.refuse = true;
    write_text("lost");
    EXPECT_FALSE(output_has_failed());
    end_line();
    EXPECT_TRUE(output_has_failed());
    EXPECT_EQ(log.refused, 1);

    log.refuse = false;
    write_text("a");
    write_integer(1);
    write_wide_integer(2);
    write_real(3);
    end_line();
    write_line("b");
    write_blank_line();
    flush_output();
    EXPECT_TRUE(log.writes.empty());
    EXPECT_EQ(input_state(), InputState::good);
}

TEST_F(Channel, PlainLineIsWrittenEvenAfterOutputFailed) {
    log.refuse = true;
    write_line("lost");
    log.refuse = false;
    ASSERT_TRUE(output_has_failed());

    write_plain_line("still here\n");
    write_blank_line();  // no flush in the failed state
    EXPECT_TRUE(log.writes.empty());
    flush_output();
    EXPECT_EQ(log.writes, std::vector<std::string>{"still here\n"});

    use_terminal_sink();
    log.writes.clear();
    log.refuse = true;
    write_text("lost");
    log.refuse = false;
    ASSERT_TRUE(output_has_failed());
    write_plain_line("at once\n");
    EXPECT_EQ(log.writes, std::vector<std::string>{"at once\n"});
}

TEST_F(Channel, RestOfARefusedTextNeverSurfaces) {
    log.refuse = true;
    write_text(std::string(output_buffer_size + 10, 'r'));
    EXPECT_TRUE(output_has_failed());
    log.refuse = false;
    flush_output();
    EXPECT_TRUE(log.writes.empty());
}

TEST_F(Channel, ReadFlushesThePromptBeforeWaiting) {
    give_input("5\n");
    write_text("Enter a number: ");
    std::int32_t value = 0;
    read_integer(value);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(log.events, (std::vector<std::string>{"out:Enter a number: ", "in"}));
}

TEST_F(Channel, ReadAfterRefusedOutputStillReads) {
    give_input("5\n");
    log.refuse = true;
    write_text("prompt");
    std::int32_t value = 0;
    read_integer(value);
    EXPECT_TRUE(output_has_failed());
    EXPECT_EQ(value, 5);
    EXPECT_EQ(input_state(), InputState::good);
}

TEST_F(Channel, ReadInAFailedStateNeitherFlushesNorWaits) {
    give_input("x 5\n");
    std::int32_t value = 3;
    read_integer(value);
    ASSERT_EQ(input_state(), InputState::failed);
    const int calls = source.calls;
    write_text("prompt");
    read_integer(value);
    EXPECT_TRUE(log.writes.empty());
    EXPECT_EQ(source.calls, calls);
    EXPECT_EQ(value, 3);
}

// --- Readers ---------------------------------------------------------------

constexpr std::int32_t integer_start = -31;
constexpr double real_start = -777.25;

struct Read {
    char kind;                    // 'i' integer, 'r' real
    std::optional<double> value;  // nullopt: the target keeps its start value
};

struct ReadCase {
    const char* input;
    std::vector<Read> reads;
    InputState state;
    const char* rest;  // what the next read would start on
};

// Runs the reads and checks every target, the final state and the input
// left over.
void check_read_case(const ReadCase& c, std::size_t chunk = SIZE_MAX) {
    TextSource source;
    source.text = c.input;
    source.chunk = chunk;
    use_input_source({read_text, &source});
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        const Read& read = c.reads[i];
        if (read.kind == 'i') {
            std::int32_t target = integer_start;
            read_integer(target);
            EXPECT_EQ(target, read.value ? static_cast<std::int32_t>(*read.value) : integer_start)
                << '"' << c.input << "\" read " << i;
        } else {
            double target = real_start;
            read_real(target);
            const double expected = read.value.value_or(real_start);
            EXPECT_EQ(std::bit_cast<std::uint64_t>(target), std::bit_cast<std::uint64_t>(expected))
                << '"' << c.input << "\" read " << i << ": " << target << " vs " << expected;
        }
    }
    EXPECT_EQ(input_state(), c.state) << '"' << c.input << '"';
    if (chunk == SIZE_MAX) {
        EXPECT_EQ(buffered_input(), c.rest) << '"' << c.input << '"';
    }
    // The source is never asked again once it reported the end.
    EXPECT_LE(source.ends_reported, 1) << '"' << c.input << '"';
    use_standard_streams();
}

const std::optional<double> unchanged;

// `value` times ten `tens` times (divided for negative), rounding each step.
double scaled(double value, int tens) {
    for (; tens > 0; --tens) value *= 10;
    for (; tens < 0; ++tens) value /= 10;
    return value;
}
constexpr auto good = InputState::good;
constexpr auto ended = InputState::ended;
constexpr auto failed = InputState::failed;

const ReadCase integer_cases[] = {
    {"  \n\n  42\n", {{'i', 42}}, good, "\n"},
    {"1 2\n", {{'i', 1}, {'i', 2}}, good, "\n"},
    {"007\n", {{'i', 7}}, good, "\n"},
    {"+7\n", {{'i', 7}}, good, "\n"},
    {"-0012\n", {{'i', -12}}, good, "\n"},
    {"\t\v\f\r 9\n", {{'i', 9}}, good, "\n"},
    {"12abc\n", {{'i', 12}, {'i', unchanged}}, failed, "abc\n"},
    {"1.9\n", {{'i', 1}, {'i', unchanged}}, failed, ".9\n"},
    {"0x1A\n", {{'i', 0}}, good, "x1A\n"},
    {"2147483647\n", {{'i', 2147483647}}, good, "\n"},
    {"-2147483648\n", {{'i', -2147483648.0}}, good, "\n"},
    {"2147483648\n", {{'i', unchanged}}, failed, "\n"},
    {"-2147483649\n", {{'i', unchanged}}, failed, "\n"},
    {"99999999999999999999999999 5\n", {{'i', unchanged}, {'i', unchanged}}, failed, " 5\n"},
    {"-\n", {{'i', unchanged}}, failed, "\n"},
    {"+ 5\n", {{'i', unchanged}}, failed, " 5\n"},
    {"\xa0" "5\n", {{'i', unchanged}}, failed, "\xa0" "5\n"},  // bytes above 127 are no space
    {"x 5\n", {{'i', unchanged}, {'i', unchanged}}, failed, "x 5\n"},
    {"7", {{'i', 7}}, ended, ""},
    {"7", {{'i', 7}, {'i', unchanged}}, failed, ""},
    {"-", {{'i', unchanged}}, failed, ""},
    {"", {{'i', unchanged}}, failed, ""},
    {"  \n\n", {{'i', unchanged}}, failed, ""},
};

const ReadCase real_cases[] = {
    {"12.5\n", {{'r', 12.5}}, good, "\n"},
    {".5\n", {{'r', 0.5}}, good, "\n"},
    {"5.\n", {{'r', 5}}, good, "\n"},
    {"-0.25\n", {{'r', -0.25}}, good, "\n"},
    {"+3\n", {{'r', 3}}, good, "\n"},
    {"-0\n", {{'r', -0.0}}, good, "\n"},
    {"1e3\n", {{'r', 1000}}, good, "\n"},
    {"1E+03\n", {{'r', 1000}}, good, "\n"},
    {"00001e-0002\n", {{'r', 0.01}}, good, "\n"},
    {"1e0000000000000000000000000002\n", {{'r', 100}}, good, "\n"},
    {"2,5\n", {{'r', 2}, {'r', unchanged}}, failed, ",5\n"},
    {"1e\n", {{'r', unchanged}}, failed, "\n"},
    {"1e+x\n", {{'r', unchanged}}, failed, "x\n"},
    {".\n", {{'r', unchanged}}, failed, "\n"},
    {"-.e5\n", {{'r', unchanged}}, failed, "e5\n"},
    {"e5\n", {{'r', unchanged}}, failed, "e5\n"},
    {"inf\n", {{'r', unchanged}}, failed, "inf\n"},
    {"nan\n", {{'r', unchanged}}, failed, "nan\n"},
    {"-inf\n", {{'r', unchanged}}, failed, "inf\n"},
    {"1e400\n", {{'r', unchanged}}, failed, "\n"},
    {"1e-400\n", {{'r', unchanged}}, failed, "\n"},
    {"1e100000000\n", {{'r', unchanged}}, failed, "\n"},  // only 8 exponent digits used
    {"0e100000000\n", {{'r', 0}}, good, "\n"},
    {"2.2250738585072014e-308\n", {{'r', DBL_MIN}}, good, "\n"},
    {"2.2250738585072011e-308\n", {{'r', unchanged}}, failed, "\n"},  // would be subnormal
    {"1.7976931348623157e308\n", {{'r', DBL_MAX}}, good, "\n"},
    // Left-out digits scale the converted value afterwards, which never fails.
    {"0.0003\n", {{'r', 0.00030000000000000003}}, good, "\n"},
    {"0.0000001e-300\n", {{'r', scaled(1e-302, -5)}}, good, "\n"},
    {"0.0001e-305\n", {{'r', scaled(1e-307, -2)}}, good, "\n"},  // subnormal, stored
    {"0.001e-307\n", {{'r', unchanged}}, failed, "\n"},          // 0.01e-307 underflows
    {"1.7976931348623159e308\n", {{'r', unchanged}}, failed, "\n"},
    {"1000000000000000000000000000000000000000\n", {{'r', scaled(1e35, 4)}}, good, "\n"},
    {"123456789012345678901234567890123456789e-10\n",
     {{'r', scaled(1.23456789012345678901234567890123456e25, 3)}}, good, "\n"},
    // 48 left-out zeros; fraction digits past the 36th are ignored.
    {"0.0000000000000000000000000000000000000000000000000123456789012345678901234567890123456999999\n",
     {{'r', scaled(0.0123456789012345678901234567890123456, -48)}}, good, "\n"},
    {"1 2.5 -3\n", {{'i', 1}, {'r', 2.5}, {'i', -3}}, good, "\n"},
    {"1.5", {{'r', 1.5}}, ended, ""},
    {"1e", {{'r', unchanged}}, failed, ""},
    {"", {{'r', unchanged}}, failed, ""},
};

TEST(ReadInteger, FollowsTheFieldSyntaxAndStateTable) {
    for (const auto& c : integer_cases) check_read_case(c);
}

TEST(ReadReal, FollowsTheFieldSyntaxAndStateTable) {
    for (const auto& c : real_cases) check_read_case(c);
}

TEST(ReadNumbers, GiveTheSameResultsFromAByteAtATimeSource) {
    for (const auto& c : integer_cases) check_read_case(c, 1);
    for (const auto& c : real_cases) check_read_case(c, 1);
}

TEST_F(Channel, NumberStraddlingTheInputBufferIsReadWhole) {
    give_input(std::string(input_buffer_size - 2, ' ') + "12345 -1.5e10\n");
    std::int32_t integer = 0;
    read_integer(integer);
    EXPECT_EQ(integer, 12345);
    EXPECT_EQ(source.calls, 2);

    give_input(std::string(input_buffer_size - 3, ' ') + "-1.5e10 8\n");
    double real = 0;
    read_real(real);
    read_integer(integer);
    EXPECT_EQ(real, -1.5e10);
    EXPECT_EQ(integer, 8);
    EXPECT_EQ(input_state(), InputState::good);
}

TEST_F(Channel, EndedInputFailsTheNextReadWithoutAskingAgain) {
    give_input("7");
    std::int32_t value = 0;
    read_integer(value);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(input_state(), InputState::ended);
    const int calls = source.calls;
    double real = 1.5;
    read_real(real);
    EXPECT_EQ(real, 1.5);
    EXPECT_EQ(input_state(), InputState::failed);
    EXPECT_EQ(source.calls, calls);
}

// Millions of digits stream through; none of them is kept.
TEST_F(Channel, LongDigitRunsCostNoMemory) {
    constexpr std::size_t run = 3'000'000;
    struct RunCase {
        const char* text;
        std::size_t at;  // where the run of `digit` goes
        char digit;
        char kind;
        std::optional<double> value;
    };
    const RunCase cases[] = {
        {"1\n", 1, '0', 'r', INFINITY},  // integer digits: x10 until infinite
        {"1\n", 1, '0', 'i', unchanged},
        {"5\n", 0, '0', 'i', 5},  // leading zeros
        {"5\n", 0, '0', 'r', 5},
        {"0.1\n", 2, '0', 'r', 0},  // zeros after the point: /10 until zero
        {"1.\n", 2, '7', 'r', 1.7777777777777777},
        {"1e3\n", 2, '0', 'r', 1000},
        {"1e3\n", 3, '1', 'r', unchanged},  // exponent 31111111: overflow
    };
    for (const auto& c : cases) {
        source = TextSource{};
        source.repeat_at = c.at;
        source.repeat = c.digit;
        source.repeat_count = run;
        give_input(c.text);
        if (c.kind == 'i') {
            std::int32_t value = integer_start;
            read_integer(value);
            EXPECT_EQ(value, c.value ? static_cast<std::int32_t>(*c.value) : integer_start) << c.text;
        } else {
            double value = real_start;
            read_real(value);
            EXPECT_EQ(value, c.value.value_or(real_start)) << c.text;
        }
        EXPECT_EQ(input_state(), c.value ? InputState::good : InputState::failed) << c.text;
        EXPECT_EQ(buffered_input(), "\n") << c.text;
    }
}

// --- The POSIX standard streams --------------------------------------------

#ifndef _WIN32

// Puts `fd` in place of standard input or output for one test.
class RedirectedStream {
public:
    RedirectedStream(int target, int fd) : target_(target), saved_(dup(target)) {
        std::fflush(stdout);
        dup2(fd, target);
        close(fd);
    }
    ~RedirectedStream() {
        dup2(saved_, target_);
        close(saved_);
    }

private:
    int target_;
    int saved_;
};

TEST(StandardStreams, FullDeviceRefusesOutput) {
    const int fd = open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    bool accepted;
    {
        RedirectedStream redirect(STDOUT_FILENO, fd);
        accepted = write_standard_output("x", 1);
    }
    EXPECT_FALSE(accepted);
}

TEST(StandardStreams, ClosedPipeRefusesOutputWithoutKillingTheProcess) {
    prepare_standard_streams();
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    close(ends[0]);
    bool accepted;
    {
        RedirectedStream redirect(STDOUT_FILENO, ends[1]);
        accepted = write_standard_output("x", 1);
    }
    EXPECT_FALSE(accepted);
}

TEST(StandardStreams, InputEndsWithZero) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    ASSERT_EQ(write(ends[1], "ab", 2), 2);
    close(ends[1]);
    char buffer[8];
    std::size_t first, second;
    {
        RedirectedStream redirect(STDIN_FILENO, ends[0]);
        first = read_standard_input(buffer, sizeof buffer);
        second = read_standard_input(buffer, sizeof buffer);
    }
    EXPECT_EQ(first, 2u);
    EXPECT_EQ(second, 0u);
}

#endif

}  // namespace
