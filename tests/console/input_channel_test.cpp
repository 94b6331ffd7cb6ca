// The number readers over the input channel, driven through in-memory
// sources, and how they share the channel with pending output.
#include "console/console_io_testing.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using std::bit_cast;

// Hands out its text `chunk` bytes at a time and counts how often it is
// asked after it has said end of input.
struct StringSource {
    std::string text;
    std::size_t chunk = input_buffer_size;
    // Bytes of `text` already handed over. It grows only by what a call copies out, so it stays at
    // or below text.size() and the subtraction in read() can't wrap.
    std::size_t position = 0;
    int reads = 0;
    int reads_after_end = 0;

    static std::size_t read(void* context, char* buffer, std::size_t size) {
        auto& self = *static_cast<StringSource*>(context);
        ++self.reads;
        // The smallest of three limits: the room offered, the chunk size and what is left. For "7"
        // with a chunk of 1 the calls give 1 byte, then 0.
        const std::size_t count = std::min({size, self.chunk, self.text.size() - self.position});
        // The post-increment lets the first zero answer through and flags the next one. The row
        // "5\n" with three reads depends on this: the second read meets the end, and the third
        // must fail without asking again.
        if (count == 0 && self.position == self.text.size() && self.reads_after_end++ > 0) {
            ADD_FAILURE() << "asked again after end of input";
        }
        self.text.copy(buffer, count, self.position);
        self.position += count;
        return count;
    }
    // Joins the bytes the channel has fetched but not used to those still in the source. The sum
    // doesn't depend on how far the channel read ahead, so one expected text holds for either
    // chunk size.
    std::string unread() const { return std::string(buffered_input()) + text.substr(position); }
};

// A read and what it should leave in its target; `stores` false means the
// target keeps its earlier value.
struct Read {
    char kind;  // 'i' integer, 'r' real
    bool stores;
    // Integers are kept here as doubles too; a double holds each 32-bit integer exactly, so the
    // cast back in the checks loses nothing.
    double value;
};

constexpr Read integer(double value) { return {'i', true, value}; }
constexpr Read real(double value) { return {'r', true, value}; }
constexpr Read integer_fails{'i', false, 0};
constexpr Read real_fails{'r', false, 0};

struct ReadCase {
    std::string_view input;
    std::vector<Read> reads;
    // Checked once, after the last read. A number that runs up to the end of input stores its
    // value and gives `ended`; one more read then gives `failed`, as the two rows for "7" show.
    InputState state;
    std::string_view unread;  // what the next read would see
};

const double dbl_max = DBL_MAX;

// A character that can't continue a number stays for the next read: after 1 from "1.9" an integer
// read fails at ".9", while a real read takes it as 0.9. Characters already accepted are not given
// back when a number fails, so "1e+x" leaves only "x". The two rows for "0.0003" name one double
// in two ways: 0.03 divided twice by 10 lands one step above the double nearest to 0.0003.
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

// Neither start value is a result in the tables, so a store that shouldn't happen shows up as a
// changed target.
constexpr std::int32_t integer_before = -31;
constexpr double real_before = -31.5;

void run_read_case(const ReadCase& c, std::size_t chunk) {
    StringSource source{std::string(c.input), chunk};
    // Installing the source must also clear the state and the buffer: the tables run case after
    // case with no other reset, and a `good` row often follows a `failed` one. The channel gets a
    // pointer to this local source, so it has to be replaced before the channel is read again.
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
            // Compares bits, since == would accept -0.0 for 0.0. A result one unit off in the last
            // place fails as well.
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
    // Tests hand the channels pointers to locals that are gone by the time this runs. Going back
    // to the standard streams keeps the next test from reaching them, also when an ASSERT ended
    // the test early.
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
        // With one byte per call a refill falls between any two characters of a number, so the
        // readers must keep their progress across refills.
        run_read_case(c, 1);
    }
}

TEST_F(InputChannelTest, NumberStraddlingTheBufferEnd) {
    // The text is 14 bytes, and the end of a full first chunk moves through it. At size - 8 the
    // split falls inside the real, "12345 -1" then ".25e2\n"; at size - 5 right after 12345; at
    // size the first chunk is spaces only.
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
    // Taken after the failing read, so the later comparison counts only calls made in the failed
    // state.
    const int reads = source.reads;
    // Stays pending because the sink is not a terminal; if a failed read flushed, it would show up
    // in sink.calls.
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
            // A copy made at the moment the channel asks for input. Looking at the sink after the
            // read couldn't tell whether the prompt went out before or after the wait.
            self.seen_at_first_read = self.sink.calls;
            buffer[0] = '3';
            buffer[1] = '\n';
            return 2;
        }
    } probe;
    use_output_sink({RecordingSink::write, &probe.sink, false});
    use_input_source({Probe::read, &probe});
    // The line end hands over "banner\n" at once, while the prompt has no line end and stays
    // pending. The second recorded call can therefore come only from the flush inside the read.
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
    // Only the number of repeats is stored; the whole stream is `head`, then `count` times
    // `digit`, then `tail`.
    std::size_t count;
    std::string tail;
    std::size_t position = 0;

    static std::size_t read(void* context, char* buffer, std::size_t size) {
        auto& self = *static_cast<EndlessDigits*>(context);
        std::size_t placed = 0;
        const std::size_t total = self.head.size() + self.count + self.tail.size();
        // Fills the buffer completely unless the stream ends first. Once `position` reaches
        // `total` the loop doesn't run and 0 is returned, the sign of end of input.
        while (placed < size && self.position < total) {
            const std::size_t p = self.position++;
            if (p < self.head.size()) {
                buffer[placed++] = self.head[p];
            } else if (p < self.head.size() + self.count) {
                buffer[placed++] = self.digit;
            } else {
                // The index restarts at 0 behind the digits. With head "1e" and 3000000 digits,
                // position 3000002 gives tail[0].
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

// Overflow depends on where the size comes from. A 1 with three million zeros behind it becomes
// infinity with the state still good, because digits left out are scaled in after the conversion,
// while a huge written exponent as in "1e-111..." fails. Zeros in front of an exponent don't count
// towards its size: "1e000...5" is 1e5.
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
        // 0 to 17 more digits on each side of the point, at most 1 + 17 + 17 = 35 in all, which
        // keeps below the limit of 36.
        const int integer_digits = static_cast<int>(random() % 18);
        const int fraction_digits = static_cast<int>(random() % 18);
        for (int d = 0; d < integer_digits; ++d) number += static_cast<char>('0' + random() % 10);
        number += '.';
        for (int d = 0; d < fraction_digits; ++d) number += static_cast<char>('0' + random() % 10);
        // Exponents run from -290 to 289. The magnitude stays between 1e-290 and 1e307, inside the
        // normal range of a double, so no number may be refused for its size.
        number += 'e' + std::to_string(static_cast<int>(random() % 580) - 290);
        numbers.push_back(number);
        text += number + (i % 3 ? " " : "\n");
    }
    StringSource source{text, 1000};
    use_input_source({StringSource::read, &source});
    for (const std::string& number : numbers) {
        double target = 0;
        read_real(target);
        // Stops at the first mismatch: once a read fails, later ones store nothing and would only
        // repeat the error.
        ASSERT_EQ(target, std::strtod(number.c_str(), nullptr)) << number;
    }
    // The last number has a space behind it (1999 % 3 is 1), so the input has not ended and the
    // state is good rather than ended.
    EXPECT_EQ(input_state(), InputState::good);
}
#endif

}  // namespace
