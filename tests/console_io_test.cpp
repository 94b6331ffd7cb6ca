// Number texts, the number readers and both channels, driven through
// in-memory sinks and sources.
#include "console/console_io_testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using std::bit_cast;

// format_real returns the length of the text it puts in `out`. The string is built from that
// length, so no terminating zero is needed.
std::string real_text(double value) {
    char out[real_text_capacity];
    return std::string(out, format_real(value, out));
}

std::string integer_text(std::int64_t value) {
    char out[integer_text_capacity];
    return std::string(out, format_integer(value, out));
}

// --- Number texts ----------------------------------------------------------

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
    // Kept as bits because NaNs can't be told apart by comparing values; the sign and the fraction
    // bits have to be given exactly.
    std::uint64_t bits;
    const char* text;
};

// The top bit gives the sign and the eleven exponent bits are all ones. A zero fraction is
// infinity. Otherwise the highest fraction bit tells quiet (QNAN) from signalling (SNAN). Only the
// negative quiet NaN with no other fraction bit set is IND: 0xFFF8000000000000 is,
// 0xFFF8000000000001 isn't.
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
    // The first digit stands before the decimal point, so the value is d.ddddd times ten to
    // `exponent`: 12345.65 gives 123457 and 4, that is 1.23457e4.
    const char* digits;
    int exponent;
};

// Rounding can carry through all six digits. 999999.5 becomes 1000000, so the digits turn into
// 100000 and the exponent goes from 5 to 6.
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
    // The sign is removed so the positions are fixed: [0] is the first digit, [1] the point, [7]
    // the seventh significant digit, and the ten after it end the 17.
    std::snprintf(digits17, sizeof digits17, "%.16e", std::fabs(value));
    // An empty result means skip this value. 123456.5 is such a case: it prints as
    // 1.2345650000000000e+05, the C library may round the exact tie to 123456, and the table above
    // wants 123457.
    if (digits17[7] == '5' && std::string_view(digits17 + 8, 10) == "0000000000") return {};
    char text[40];
    std::snprintf(text, sizeof text, "%.6g", value);
    std::string result = text;
    const auto e = result.find('e');
    // Four characters from the 'e' on mean a two-digit exponent. 1e+06 is split after the sign and
    // gets a 0 to make 1e+006; 1e+100 has five and stays as it is.
    if (e != std::string::npos && result.size() - e == 4)
        result = result.substr(0, e + 2) + '0' + result.substr(e + 2);
    // format_real writes both zeros as "0", while %g keeps the sign.
    return result == "-0" ? "0" : result;
}

TEST(FormatReal, AgreesWithReferenceOnRandomValues) {
    // A fixed seed, so that a failure comes back on the next run.
    std::mt19937_64 random(20110314);
    int compared = 0;
    for (int i = 0; i < 200000; ++i) {
        // Random bits spread over all exponents, tiny and huge alike, and now and then give an
        // infinity or NaN, which is passed over below.
        double value = bit_cast<double>(random());
        // Every second value is replaced by one of everyday size, up to eight digits divided by 1
        // to 1e13, since random bits seldom land in the range written in fixed form.
        if (i % 2 == 1) value = static_cast<double>(random() % 100000000) / std::pow(10.0, random() % 14);
        if (!std::isfinite(value)) continue;
        const std::string expected = reference_text(value);
        if (expected.empty()) continue;
        ++compared;
        ASSERT_EQ(real_text(value), expected) << bit_cast<std::uint64_t>(value);
    }
    // Guards against the test passing because too many values were skipped.
    EXPECT_GT(compared, 150000);
}
#endif

struct IntegerCase {
    std::int64_t value;
    const char* text;
};

// INT64_MIN has no positive counterpart in 64 signed bits, so its digits can't be had by negating
// it as a signed value.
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

// --- Output channel ----------------------------------------------------------

// Keeps each hand-over as one piece, so tests see how the bytes arrived.
struct RecordingSink {
    // Holds accepted hand-overs only; a refused one is counted in `attempts` but leaves no piece
    // here.
    std::vector<std::string> calls;
    int attempts = 0;
    // Number, counted from 0, of the first attempt to be refused. The default is far out of reach,
    // so the sink accepts everything; a test can raise the value again to let later writes
    // through.
    int refuse_from = std::numeric_limits<int>::max();

    static bool write(void* context, const char* bytes, std::size_t size) {
        auto& self = *static_cast<RecordingSink*>(context);
        // Compares the count before raising it: with refuse_from 1, attempt 0 passes and attempt 1
        // is refused. The count goes up either way, which lets tests see whether the channel tried
        // at all.
        if (self.attempts++ >= self.refuse_from) return false;
        // Copies the bytes, so the record doesn't depend on the channel's buffer once the call
        // returns.
        self.calls.emplace_back(bytes, size);
        return true;
    }
    // For tests that care about the bytes but not about where they were cut.
    std::string all() const {
        std::string result;
        for (const std::string& call : calls) result += call;
        return result;
    }
};

class OutputChannelTest : public ::testing::Test {
protected:
    // The flag decides when bytes move: a terminal gets each write at once, while for any other
    // sink they wait in the buffer, for a line end for instance.
    void use(bool is_terminal) { use_output_sink({RecordingSink::write, &sink, is_terminal}); }
    // The fixture and its sink are still alive here, so the channel is turned away from the sink
    // before that is destroyed.
    void TearDown() override { use_standard_output(); }
    RecordingSink sink;
    using Calls = std::vector<std::string>;
};

TEST_F(OutputChannelTest, FileKeepsBytesUntilEndLine) {
    use(false);
    write_text("Zone ");
    write_integer(INT32_MIN);
    write_text(" : ");
    write_wide_integer(INT64_MIN);
    write_text(" ");
    write_real(2.5);
    EXPECT_TRUE(sink.calls.empty());
    end_line();
    EXPECT_EQ(sink.calls, (Calls{"Zone -2147483648 : -9223372036854775808 2.5\n"}));
}

TEST_F(OutputChannelTest, FileListingRowIsOneHandOver) {
    use(false);
    for (int zone = 1; zone <= 3; ++zone) {
        for (int piece = 0; piece < 6; ++piece) {
            write_text("  ");
            write_integer(zone * 1000 + piece);
        }
        end_line();
    }
    ASSERT_EQ(sink.calls.size(), 3u);
    EXPECT_EQ(sink.calls[0], "  1000  1001  1002  1003  1004  1005\n");
}

TEST_F(OutputChannelTest, FileHandsOverFullBuffer) {
    use(false);
    const std::string long_text(output_buffer_size + 100, 'x');
    write_text(long_text);
    ASSERT_EQ(sink.calls.size(), 1u);
    EXPECT_EQ(sink.calls[0].size(), output_buffer_size);
    // Numbers that do not fit whole must not be split or lost.
    for (int i = 0; i < 2000; ++i) write_integer(-123456789);
    for (int i = 0; i < 2000; ++i) write_real(-1.23457e-308);
    flush_output();
    std::string expected = long_text;
    for (int i = 0; i < 2000; ++i) expected += "-123456789";
    for (int i = 0; i < 2000; ++i) expected += "-1.23457e-308";
    EXPECT_EQ(sink.all(), expected);
    // The joined text can't show a call that is too long, so each size is checked on its own.
    for (const std::string& call : sink.calls) EXPECT_LE(call.size(), output_buffer_size);
}

// Every length of text, and an empty one without storage.
TEST_F(OutputChannelTest, FileKeepsTextsOfEveryLength) {
    use(false);
    const std::string source = "abcdefghijklmnopqrstuvwxyz0123456789ABCDEFGHIJ";
    std::string expected;
    for (std::size_t length = 0; length <= source.size(); ++length) {
        write_text(std::string_view(source).substr(0, length));
        // Suffixes vary the start address as well as the length, prefixes only the length. The
        // pieces add up to 2 * 1081 = 2162 bytes, and the buffer must hold them plus the line end
        // for one hand-over.
        write_plain_line(std::string_view(source).substr(source.size() - length));
        expected += source.substr(0, length) + source.substr(source.size() - length);
    }
    write_text(std::string_view{});
    end_line();
    EXPECT_EQ(sink.calls, (Calls{expected + "\n"}));
}

TEST_F(OutputChannelTest, EndLineOnAFullBuffer) {
    use(false);
    const std::string full(output_buffer_size, 'f');
    write_text(full);
    EXPECT_TRUE(sink.calls.empty());
    // No room is left for the line end, so the full buffer goes first and the line end makes a
    // second call.
    end_line();
    EXPECT_EQ(sink.calls, (Calls{full, "\n"}));
}

TEST_F(OutputChannelTest, FlushOutputHandsOverPending) {
    use(false);
    write_text("tail");
    flush_output();
    flush_output();  // nothing left: no empty hand-over
    EXPECT_EQ(sink.calls, (Calls{"tail"}));
}

TEST_F(OutputChannelTest, PlainLineWaitsForTheNextFlushInFile) {
    use(false);
    write_text("a");
    write_plain_line("plain\n");
    write_text("b");
    EXPECT_TRUE(sink.calls.empty());
    // Its line end is the first flush, and it takes along everything gathered so far, the plain
    // line included.
    write_blank_line();
    EXPECT_EQ(sink.calls, (Calls{"aplain\nb  \n"}));
}

TEST_F(OutputChannelTest, TerminalGetsEachOperationAsOneCall) {
    use(true);
    const std::string long_text(3 * output_buffer_size, 'y');
    write_text("Cost ");
    write_integer(-858993460);
    write_wide_integer(INT64_MAX);
    write_real(1234567);
    end_line();
    write_line("line");
    write_blank_line();
    write_plain_line("plain\n");
    write_text(long_text);
    write_text("");
    write_text(std::string_view{});
    // write_line and write_blank_line make two calls each, one for the text and one for the line
    // end; write_plain_line makes one, as its line end is part of the text.
    EXPECT_EQ(sink.calls, (Calls{"Cost ", "-858993460", "9223372036854775807", "1.23457e+006", "\n", "line",
                                 "\n", "  ", "\n", "plain\n", long_text}));
}

TEST_F(OutputChannelTest, FileRefusalSilencesLaterOutputButNotPlainLines) {
    sink.refuse_from = 0;
    use(false);
    write_line("refused");
    EXPECT_TRUE(output_has_failed());
    sink.refuse_from = std::numeric_limits<int>::max();
    const int attempts = sink.attempts;
    write_text("x");
    write_integer(1);
    write_wide_integer(2);
    write_real(3);
    end_line();
    write_blank_line();
    EXPECT_EQ(sink.attempts, attempts);
    // Plain lines enter the buffer even after a failure, but end_line no longer flushes; it takes
    // flush_output to bring "still\n" out, and the failure stays on record.
    write_plain_line("still\n");
    end_line();  // no flush in the failed state
    EXPECT_EQ(sink.attempts, attempts);
    flush_output();
    EXPECT_EQ(sink.calls, (Calls{"still\n"}));
    EXPECT_TRUE(output_has_failed());
}

TEST_F(OutputChannelTest, RefusalInsideLongTextDropsTheRest) {
    sink.refuse_from = 0;
    use(false);
    // Would take two full hand-overs and leave 10 bytes. After the first refusal the rest is
    // dropped, so the flush has nothing to offer.
    write_text(std::string(2 * output_buffer_size + 10, 'z'));
    EXPECT_EQ(sink.attempts, 1);
    flush_output();
    EXPECT_EQ(sink.attempts, 1);
    EXPECT_TRUE(output_has_failed());
}

TEST_F(OutputChannelTest, TerminalRefusalSilencesLaterOutputButNotPlainLines) {
    sink.refuse_from = 1;
    use(true);
    write_text("ok");
    write_text("refused");
    EXPECT_TRUE(output_has_failed());
    sink.refuse_from = std::numeric_limits<int>::max();
    write_text("x");
    write_integer(1);
    end_line();
    write_plain_line("still\n");
    EXPECT_EQ(sink.calls, (Calls{"ok", "still\n"}));
}

// --- Input channel -----------------------------------------------------------

// Hands out its text `chunk` bytes at a time and counts how often it is
// asked after it has said end of input.
struct StringSource {
    std::string text;
    std::size_t chunk = input_buffer_size;
    std::size_t position = 0;
    int reads = 0;
    int reads_after_end = 0;

    static std::size_t read(void* context, char* buffer, std::size_t size) {
        auto& self = *static_cast<StringSource*>(context);
        ++self.reads;
        // Limited by the room offered, the chunk and the text left; `position` grows only by this
        // count, so the subtraction can't wrap.
        const std::size_t count = std::min({size, self.chunk, self.text.size() - self.position});
        // The first zero-byte answer passes as the normal end of input, and a second one is
        // reported.
        if (count == 0 && self.position == self.text.size() && self.reads_after_end++ > 0) {
            ADD_FAILURE() << "asked again after end of input";
        }
        self.text.copy(buffer, count, self.position);
        self.position += count;
        return count;
    }
    // Adds what the channel holds unused to what it hasn't fetched, so the answer is the same for
    // either chunk size.
    std::string unread() const { return std::string(buffered_input()) + text.substr(position); }
};

// A read and what it should leave in its target; `stores` false means the
// target keeps its earlier value.
struct Read {
    char kind;  // 'i' integer, 'r' real
    bool stores;
    double value;
};

constexpr Read integer(double value) { return {'i', true, value}; }
constexpr Read real(double value) { return {'r', true, value}; }
constexpr Read integer_fails{'i', false, 0};
constexpr Read real_fails{'r', false, 0};

struct ReadCase {
    std::string_view input;
    std::vector<Read> reads;
    // State after the last read: a number that touches the end of input is stored and gives
    // `ended`, and a further read gives `failed`.
    InputState state;
    std::string_view unread;  // what the next read would see
};

const double dbl_max = DBL_MAX;

// A failed read keeps what it has consumed: "-inf" loses its sign and leaves "inf". A number too
// large for 32 bits is read to its last digit before it fails, so 99999999999999999999999999
// leaves " 5". Zero is exempt from the exponent limits: 0e-400 is 0, while 1e-400 fails, as does
// the subnormal 1e-310.
const ReadCase read_cases[] = {
    // Integers.
    {"  \n\n  42\n", {integer(42)}, InputState::good, "\n"},
    {"1 2\n", {integer(1), integer(2)}, InputState::good, "\n"},
    {"\t\v\f\r 8\n", {integer(8)}, InputState::good, "\n"},
    {"007\n", {integer(7)}, InputState::good, "\n"},
    {"+7\n", {integer(7)}, InputState::good, "\n"},
    {"-0012\n", {integer(-12)}, InputState::good, "\n"},
    {"12abc\n", {integer(12), integer_fails}, InputState::failed, "abc\n"},
    {"1.9\n", {integer(1), integer_fails}, InputState::failed, ".9\n"},
    {"1.9\n", {integer(1), real(0.9)}, InputState::good, "\n"},
    {"0x1A\n", {integer(0)}, InputState::good, "x1A\n"},
    {"2147483647\n", {integer(2147483647)}, InputState::good, "\n"},
    {"-2147483648\n", {integer(-2147483648.0)}, InputState::good, "\n"},
    {"2147483648\n", {integer_fails}, InputState::failed, "\n"},
    {"-2147483649\n", {integer_fails}, InputState::failed, "\n"},
    {"99999999999999999999999999 5\n", {integer_fails}, InputState::failed, " 5\n"},
    {"-\n", {integer_fails}, InputState::failed, "\n"},
    {"+ 5\n", {integer_fails}, InputState::failed, " 5\n"},
    {"\xA0"
     "5\n",
     {integer_fails},
     InputState::failed,
     "\xA0"
     "5\n"},                                                    // not whitespace
    {"\xB5\n", {integer_fails}, InputState::failed, "\xB5\n"},  // not a digit
    {"7", {integer(7), integer_fails}, InputState::failed, ""},
    {"7", {integer(7)}, InputState::ended, ""},
    {"-7", {real(-7)}, InputState::ended, ""},
    {"", {integer_fails}, InputState::failed, ""},
    {" \n \n", {integer_fails}, InputState::failed, ""},
    {"5\n", {integer(5), integer_fails, real_fails}, InputState::failed, ""},
    // Reals.
    {"12.5\n", {real(12.5)}, InputState::good, "\n"},
    {".5\n", {real(0.5)}, InputState::good, "\n"},
    {"5.\n", {real(5)}, InputState::good, "\n"},
    {"-0.25\n", {real(-0.25)}, InputState::good, "\n"},
    {"10.005\n", {real(10.005)}, InputState::good, "\n"},  // zeros after a nonzero digit are ordinary
    {"+3.e2x\n", {real(300)}, InputState::good, "x\n"},
    {"1e3\n", {real(1000)}, InputState::good, "\n"},
    {"1E+03\n", {real(1000)}, InputState::good, "\n"},
    {"00001e-0002\n", {real(0.01)}, InputState::good, "\n"},
    {"1e0000000000000000002\n", {real(100)}, InputState::good, "\n"},
    {"000.000\n", {real(0)}, InputState::good, "\n"},
    {"0e-400\n", {real(0)}, InputState::good, "\n"},
    {"0.0003\n", {real(0.03 / 10 / 10)}, InputState::good, "\n"},
    {"0.0003\n", {real(std::nextafter(0.0003, 1.0))}, InputState::good, "\n"},
    {".00012\n", {real(0.012 / 10 / 10)}, InputState::good, "\n"},
    // Each of the three divisions rounds to double; held wider between
    // them (x87) the result is two units lower, 0x1.f75104d551d68p-16.
    {"0.00003\n", {real(0x1.f75104d551d6ap-16)}, InputState::good, "\n"},
    {"2,5\n", {real(2), real_fails}, InputState::failed, ",5\n"},
    {"1e\n", {real_fails}, InputState::failed, "\n"},
    {"1e+\n", {real_fails}, InputState::failed, "\n"},
    {"1e+x\n", {real_fails}, InputState::failed, "x\n"},
    {".\n", {real_fails}, InputState::failed, "\n"},
    {"-.e5\n", {real_fails}, InputState::failed, "e5\n"},
    {"e5\n", {real_fails}, InputState::failed, "e5\n"},
    {"inf\n", {real_fails}, InputState::failed, "inf\n"},
    {"nan\n", {real_fails}, InputState::failed, "nan\n"},
    {"-inf\n", {real_fails}, InputState::failed, "inf\n"},
    {"1e400\n", {real_fails}, InputState::failed, "\n"},
    {"-1e400\n", {real_fails}, InputState::failed, "\n"},
    {"1e-400\n", {real_fails}, InputState::failed, "\n"},
    {"1e-310\n", {real_fails}, InputState::failed, "\n"},  // subnormal
    {"2.2250738585072009e-308\n", {real_fails}, InputState::failed, "\n"},
    {"2.2250738585072014e-308\n", {real(DBL_MIN)}, InputState::good, "\n"},
    {"1.7976931348623157e308\n", {real(dbl_max)}, InputState::good, "\n"},
    {"1e123456789\n", {real_fails}, InputState::failed, "\n"},
    // Left-out digits scale after the conversion and never fail.
    {"1234567890123456789012345678901234567890\n",
     {real(123456789012345678901234567890123456.0 * 10 * 10 * 10 * 10)},
     InputState::good,
     "\n"},
    {"0.1234567890123456789012345678901234569999\n",
     {real(0.123456789012345678901234567890123456)},
     InputState::good,
     "\n"},
    {"1000000000000000000000000000000000000000e-5\n",
     {real(1e30 * 10 * 10 * 10 * 10)},
     InputState::good,
     "\n"},
    {"0.00001e-305\n", {real(1e-307 / 10 / 10 / 10)}, InputState::good, "\n"},
    {"1e5", {real(1e5)}, InputState::ended, ""},
    {"1e", {real_fails}, InputState::failed, ""},
    {"12.", {real(12), real_fails}, InputState::failed, ""},
};

// Not a result of any row, so an unwanted store is seen.
constexpr std::int32_t integer_before = -31;
constexpr double real_before = -31.5;

void run_read_case(const ReadCase& c, std::size_t chunk) {
    StringSource source{std::string(c.input), chunk};
    // Also has to reset state and buffer, since the rows follow each other with nothing else in
    // between, a `good` one often after a `failed` one.
    use_input_source({StringSource::read, &source});
    for (std::size_t i = 0; i < c.reads.size(); ++i) {
        const Read& r = c.reads[i];
        SCOPED_TRACE("read " + std::to_string(i));
        if (r.kind == 'i') {
            std::int32_t target = integer_before;
            read_integer(target);
            EXPECT_EQ(target, r.stores ? static_cast<std::int32_t>(r.value) : integer_before);
        } else {
            double target = real_before;
            read_real(target);
            // Bits tell 0.0 from -0.0, which == doesn't.
            EXPECT_EQ(bit_cast<std::uint64_t>(target),
                      bit_cast<std::uint64_t>(r.stores ? r.value : real_before))
                << target;
        }
    }
    EXPECT_EQ(input_state(), c.state);
    EXPECT_EQ(source.unread(), c.unread);
}

class InputChannelTest : public ::testing::Test {
protected:
    // Runs after the test's locals are gone, so both channels must stop pointing at them before
    // the next test.
    void TearDown() override {
        use_standard_output();
        use_standard_input();
    }
};

TEST_F(InputChannelTest, ReadTable) {
    for (const ReadCase& c : read_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        run_read_case(c, input_buffer_size);
    }
}

// A source that trickles one byte per call must give the same results.
TEST_F(InputChannelTest, ReadTableOneByteAtATime) {
    for (const ReadCase& c : read_cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.input)));
        // Each refill falls between two characters, so the readers must carry their progress over
        // it.
        run_read_case(c, 1);
    }
}

TEST_F(InputChannelTest, NumberStraddlingTheBufferEnd) {
    // Moves the first chunk's end over the text: 8 bytes in, it cuts the real after "-1"; 5 bytes
    // in, it falls right behind 12345; at the last step the chunk holds only spaces.
    for (std::size_t pad = input_buffer_size - 8; pad <= input_buffer_size; ++pad) {
        StringSource source{std::string(pad, ' ') + "12345 -1.25e2\n"};
        use_input_source({StringSource::read, &source});
        std::int32_t whole = 0;
        double fraction = 0;
        read_integer(whole);
        read_real(fraction);
        EXPECT_EQ(whole, 12345) << pad;
        EXPECT_EQ(fraction, -125) << pad;
        EXPECT_EQ(input_state(), InputState::good);
        EXPECT_EQ(source.unread(), "\n");
    }
}

TEST_F(InputChannelTest, FailedStateNeitherReadsNorFlushes) {
    StringSource source{"x 5\n"};
    RecordingSink sink;
    use_input_source({StringSource::read, &source});
    use_output_sink({RecordingSink::write, &sink, false});
    std::int32_t target = 9;
    read_integer(target);
    ASSERT_EQ(input_state(), InputState::failed);
    source.text += "6\n";  // more input arrives: still not looked at
    // Counted after the first failure, so any further call to the source shows as a difference.
    const int reads = source.reads;
    write_text("prompt");
    read_integer(target);
    double real_target = 9;
    read_real(real_target);
    EXPECT_EQ(target, 9);
    EXPECT_EQ(real_target, 9);
    EXPECT_EQ(source.reads, reads);
    EXPECT_TRUE(sink.calls.empty());
    EXPECT_EQ(input_state(), InputState::failed);
}

// The prompt must be out before the read waits for its answer.
TEST_F(InputChannelTest, ReadFlushesPendingOutputFirst) {
    struct Probe {
        RecordingSink sink;
        std::vector<std::string> seen_at_first_read;
        int reads = 0;
        static std::size_t read(void* context, char* buffer, std::size_t) {
            auto& self = *static_cast<Probe*>(context);
            if (self.reads++ > 0) return 0;
            // Copied while the channel is asking, since a look after the read couldn't show the
            // order.
            self.seen_at_first_read = self.sink.calls;
            buffer[0] = '3';
            buffer[1] = '\n';
            return 2;
        }
    } probe;
    use_output_sink({RecordingSink::write, &probe.sink, false});
    use_input_source({Probe::read, &probe});
    // This goes out at its line end; the prompt after it has none, so only the read's own flush
    // can produce the second call.
    write_line("banner");
    write_text("Enter : ");
    std::int32_t target = 0;
    read_integer(target);
    EXPECT_EQ(target, 3);
    EXPECT_EQ(probe.seen_at_first_read, (std::vector<std::string>{"banner\n", "Enter : "}));
}

// Streams digits without ever holding them all: millions of them must cost
// neither memory nor more than linear time.
struct EndlessDigits {
    std::string head;
    char digit;
    std::size_t count;
    std::string tail;
    std::size_t position = 0;

    static std::size_t read(void* context, char* buffer, std::size_t size) {
        auto& self = *static_cast<EndlessDigits*>(context);
        std::size_t placed = 0;
        const std::size_t total = self.head.size() + self.count + self.tail.size();
        // Gives a full buffer until the stream runs out, then 0 for the end of input.
        while (placed < size && self.position < total) {
            const std::size_t p = self.position++;
            if (p < self.head.size()) {
                buffer[placed++] = self.head[p];
            } else if (p < self.head.size() + self.count) {
                buffer[placed++] = self.digit;
            } else {
                // Counts from the end of the digits: with head "1e" and 3000000 digits, position
                // 3000002 is tail[0].
                buffer[placed++] = self.tail[p - self.head.size() - self.count];
            }
        }
        return placed;
    }
};

struct FloodCase {
    const char* head;
    char digit;
    const char* tail;
    Read read;
    InputState state;
};

constexpr std::size_t flood = 3'000'000;

// Digits left out are scaled in afterwards and may reach infinity or 0 with the state still good,
// as "1000..." and "0.000...1" do. A written exponent of ones is out of range and fails, but one
// of zeros is just 0: "2.5e000..." is 2.5, and `ended` because nothing follows.
const FloodCase flood_cases[] = {
    {"-", '0', "12\n", integer(-12), InputState::good},
    {"", '9', "\n", integer_fails, InputState::failed},
    {"", '0', "\n", real(0), InputState::good},
    {"1", '0', "\n", real(INFINITY), InputState::good},
    {"-1", '7', "e-300\n", real(-INFINITY), InputState::good},
    {"0.", '0', "1\n", real(0), InputState::good},
    {"1.", '5', "\n", real(1.5555555555555555), InputState::good},
    {"1e", '0', "5\n", real(1e5), InputState::good},
    {"1e-", '1', "\n", real_fails, InputState::failed},
    {"2.5e", '0', "", real(2.5), InputState::ended},
};

TEST_F(InputChannelTest, FloodsOfDigitsStreamThrough) {
    for (const FloodCase& c : flood_cases) {
        SCOPED_TRACE(std::string(c.head) + "..." + c.digit + "..." + c.tail);
        EndlessDigits source{c.head, c.digit, flood, c.tail};
        use_input_source({EndlessDigits::read, &source});
        if (c.read.kind == 'i') {
            std::int32_t target = integer_before;
            read_integer(target);
            EXPECT_EQ(target, c.read.stores ? static_cast<std::int32_t>(c.read.value) : integer_before);
        } else {
            double target = real_before;
            read_real(target);
            EXPECT_EQ(target, c.read.stores ? c.read.value : real_before);
        }
        EXPECT_EQ(input_state(), c.state);
        EXPECT_LE(buffered_input().size(), 1u);  // all digits consumed, at most the line end left
    }
}

#ifndef _WIN32
// With a nonzero first digit and at most 36 digits nothing is left out, so
// the C library's own conversion is an independent reference.
TEST_F(InputChannelTest, AgreesWithReferenceOnRandomNumbers) {
    std::mt19937_64 random(40721);
    std::string text;
    std::vector<std::string> numbers;
    for (int i = 0; i < 2000; ++i) {
        std::string number = random() % 2 ? "-" : "";
        number += static_cast<char>('1' + random() % 9);
        // With the first digit and the fraction this makes at most 1 + 17 + 17 = 35 digits.
        const int integer_digits = static_cast<int>(random() % 18);
        const int fraction_digits = static_cast<int>(random() % 18);
        for (int d = 0; d < integer_digits; ++d) number += static_cast<char>('0' + random() % 10);
        number += '.';
        for (int d = 0; d < fraction_digits; ++d) number += static_cast<char>('0' + random() % 10);
        // -290 to 289, so magnitudes lie from 1e-290 to below 1e307 and none is refused for its
        // size.
        number += 'e' + std::to_string(static_cast<int>(random() % 580) - 290);
        numbers.push_back(number);
        text += number + (i % 3 ? " " : "\n");
    }
    StringSource source{text, 1000};
    use_input_source({StringSource::read, &source});
    for (const std::string& number : numbers) {
        double target = 0;
        read_real(target);
        // ASSERT because a failed read would make every later one keep its 0.
        ASSERT_EQ(target, std::strtod(number.c_str(), nullptr)) << number;
    }
    // Good and not ended, as the last number still has a space behind it (1999 % 3 is 1).
    EXPECT_EQ(input_state(), InputState::good);
}
#endif

}  // namespace
