// Arbitrary bytes through the two number readers, in the order a run reads
// them (three integers, two reals, and again), checked read by read against
// a reference reading of the same bytes written straight from the number
// syntax. Each input is read three times, fed one byte, seven bytes and a
// whole buffer at a time, so that every refill boundary is crossed.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "console/console_io_testing.h"

namespace {

// The read number counts from 0 within one pass, and its remainder by 5 tells the kind: read 8
// gives 3, so it was a real.
[[noreturn]] void fail(const char* what, std::size_t read_number) {
    std::fprintf(stderr, "number readers: %s (read %zu)\n", what, read_number);
    std::abort();
}

// --- The bytes, as the reader's source --------------------------------------

struct Feed {
    // `given` counts bytes handed to the reader, including those still waiting in its buffer. It
    // is therefore not the number consumed.
    std::string_view bytes;
    std::size_t given = 0;
    std::size_t chunk = 1;
};

// The smallest of three limits decides: room, chunk size and bytes left. When nothing is left the
// count is 0, which is how the reader learns of the end of input.
std::size_t feed_read(void* context, char* buffer, std::size_t size) {
    Feed& feed = *static_cast<Feed*>(context);
    const std::size_t count = std::min({size, feed.chunk, feed.bytes.size() - feed.given});
    std::memcpy(buffer, feed.bytes.data() + feed.given, count);
    feed.given += count;
    return count;
}

bool discard_output(void*, const char*, std::size_t) { return true; }

// --- Reference reading --------------------------------------------------------

constexpr bool is_space(int c) { return c == ' ' || (c >= 9 && c <= 13); }
// Takes an int so that peek()'s -1 at the end is simply not a digit and ends the digit loops.
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

// A second reader over the same bytes, without a buffer. `position` is what it has consumed, and
// `state` moves from good to ended or failed, so both can be compared with the real reader after
// each read.
struct Reference {
    std::string_view bytes;
    std::size_t position = 0;
    InputState state = InputState::good;
    bool met_end = false;

    // The cast keeps byte 0xFF at 255, apart from the -1 that means the end. Looking past the last
    // byte is recorded, because it decides between good and ended.
    int peek() {
        if (position < bytes.size()) return static_cast<unsigned char>(bytes[position]);
        met_end = true;
        return -1;
    }
    void take() { ++position; }

    // The common frame: state, whitespace, then the field. Returns whether
    // the field gave a value.
    template <typename Collect>
    bool read(Collect collect) {
        // A read after the end fails without moving `position`, even if the read before it stored
        // a value.
        if (state != InputState::good) {
            state = InputState::failed;
            return false;
        }
        while (position < bytes.size() && is_space(static_cast<unsigned char>(bytes[position]))) ++position;
        // Only looks made by the field itself count. "7" stores 7 and ends in `ended`, since the
        // field looked past its last digit. "7" with a line feed after it stays good, and the next
        // read fails.
        met_end = false;
        // A failed field wins over a met end: "-" alone gives failed, not ended.
        if (!collect()) {
            state = InputState::failed;
            return false;
        }
        if (met_end) state = InputState::ended;
        return true;
    }

    // Bytes taken by a failed field stay consumed. "-x" fails with the sign gone and x still
    // unread.
    std::optional<std::int32_t> read_integer() {
        std::int32_t value = 0;
        const bool stored = read([&] {
            std::string text;
            int c = peek();
            if (c == '+' || c == '-') {
                // Only the minus is kept, because from_chars does not accept a leading plus.
                if (c == '-') text += '-';
                take();
                c = peek();
            }
            bool any = false;
            // Digits are taken to the end of the run even when the number is already too large, so
            // 2147483648 fails with all ten digits consumed.
            for (; is_digit(c); take(), c = peek()) {
                text += static_cast<char>(c);
                any = true;
            }
            if (!any) return false;
            const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
            return result.ec == std::errc{} && result.ptr == text.data() + text.size();
        });
        if (!stored) return std::nullopt;
        return value;
    }

    // At most 36 significant digits reach the conversion. Further integer digits survive as
    // factors of ten, and further fraction digits are read and dropped.
    std::optional<double> read_real() {
        double value = 0;
        const bool stored = read([&] {
            bool negative = false;
            int c = peek();
            if (c == '+' || c == '-') {
                negative = c == '-';
                take();
                c = peek();
            }
            bool any_digit = false;
            std::string integer_used;   // significant integer digits used
            std::string fraction_used;  // fraction digits used, leading zeros included
            std::uint64_t times_ten = 0;
            std::uint64_t divided_by_ten = 0;
            std::size_t significant = 0;

            for (; c == '0'; take(), c = peek()) any_digit = true;
            for (; is_digit(c); take(), c = peek()) {
                any_digit = true;
                // An integer part of 40 significant digits keeps 36 and sets times_ten to 4.
                if (integer_used.size() < 36) {
                    integer_used += static_cast<char>(c);
                } else {
                    ++times_ten;
                }
            }
            significant = integer_used.size();
            if (c == '.') {
                take();
                c = peek();
                // With no significant integer digit, the first fraction zero goes into the text
                // and the following ones are counted. "0.0005" converts 0.05 and then divides by
                // ten twice.
                if (integer_used.empty() && c == '0') {
                    any_digit = true;
                    fraction_used += '0';
                    take();
                    for (c = peek(); c == '0'; take(), c = peek()) ++divided_by_ten;
                }
                for (; is_digit(c); take(), c = peek()) {
                    any_digit = true;
                    // The limit spans both parts: 30 integer digits leave room for 6 in the
                    // fraction. The leading zeros handled above are not counted.
                    if (significant < 36) {
                        fraction_used += static_cast<char>(c);
                        ++significant;
                    }
                }
            }
            // "5." and ".5" pass, while "." alone fails after the point has been consumed.
            if (!any_digit) return false;

            std::string exponent = "0";
            bool exponent_negative = false;
            if (c == 'e' || c == 'E') {
                take();
                c = peek();
                if (c == '+' || c == '-') {
                    exponent_negative = c == '-';
                    take();
                    c = peek();
                }
                // An exponent mark without digits fails the whole field, so "1e+" stores nothing
                // and its bytes are not given back.
                if (!is_digit(c)) return false;
                // Leading zeros are skipped so that they do not use up the eight exponent digits
                // kept below.
                for (; c == '0'; take(), c = peek()) {
                }
                std::string digits;
                for (; is_digit(c); take(), c = peek()) {
                    if (digits.size() < 8) digits += static_cast<char>(c);
                }
                if (!digits.empty()) exponent = digits;
            }

            // The used digits as one plain decimal text for the conversion.
            std::string text;
            // The text has a digit on both sides of the point whatever was typed: "-.5e3" becomes
            // "-0.5e3".
            if (negative) text += '-';
            text += integer_used.empty() ? "0" : integer_used;
            text += '.';
            text += fraction_used.empty() ? "0" : fraction_used;
            text += 'e';
            if (exponent_negative) text += '-';
            text += exponent;
            double converted = 0;
            const auto result = std::from_chars(text.data(), text.data() + text.size(), converted);
            if (result.ec != std::errc{} || result.ptr != text.data() + text.size()) return false;
            if (!std::isfinite(converted)) return false;
            // The range tests look at the value before scaling. The loops below can still carry it
            // to infinity or down to zero, and that result is stored as a success.
            if (converted != 0 && std::fabs(converted) < std::numeric_limits<double>::min()) return false;
            // One step per counted digit, each with its own rounding. A single power of ten could
            // differ in the last bit, and the results are compared bit for bit. The loop stops
            // once the value can no longer change.
            for (std::uint64_t i = 0; i < times_ten && std::isfinite(converted); ++i) converted *= 10;
            for (std::uint64_t i = 0; i < divided_by_ten && converted != 0; ++i) converted /= 10;
            value = converted;
            return true;
        });
        if (!stored) return std::nullopt;
        return value;
    }
};

// A good state may stay or move to either of the others, ended must move to failed, and failed is
// final. The return after the switch covers values outside the enumerators.
bool allowed(InputState before, InputState after) {
    switch (before) {
    case InputState::good: return true;
    case InputState::ended: return after == InputState::failed;
    case InputState::failed: return after == InputState::failed;
    }
    return false;
}

// Values to recognise an untouched target by. If the input spells one of them out, the check still
// holds, because the reference then expects that same number.
constexpr std::int32_t integer_sentinel = -1234567891;
constexpr double real_sentinel = -8.5e-77;

// Reads the whole input with one feeding chunk and checks every read.
void check_reads(std::string_view bytes, std::size_t chunk) {
    // The input source keeps the address of this local, so it is used only while this function
    // runs.
    Feed feed{bytes, 0, chunk};
    use_output_sink({discard_output, nullptr, false});
    use_input_source({feed_read, &feed});
    Reference reference{bytes};

    // Five reads a round, as a run with a selection block reads them. Once
    // the reference has failed, five more reads show that nothing moves.
    constexpr int kinds[] = {0, 0, 0, 1, 1};
    std::size_t reads_after_failure = 0;
    for (std::size_t number = 0; reads_after_failure < 5; ++number) {
        // Tested before the read, so the read that causes the failure is not among the five.
        if (reference.state == InputState::failed) ++reads_after_failure;
        const InputState before = input_state();
        // Bytes handed over minus bytes still buffered are the bytes consumed. For "12 345 6" in
        // chunks of 7, reading 12 leaves five bytes waiting, and 7 - 5 = 2 matches the reference's
        // position.
        const std::size_t consumed_before = feed.given - buffered_input().size();
        if (kinds[number % 5] == 0) {
            std::int32_t target = integer_sentinel;
            read_integer(target);
            const auto expected = reference.read_integer();
            // A failed read must leave the sentinel in place; a value stored on failure is an
            // error too.
            if (expected ? target != *expected : target != integer_sentinel) fail("integer value", number);
        } else {
            double target = real_sentinel;
            read_real(target);
            const auto expected = reference.read_real();
            const double want = expected ? *expected : real_sentinel;
            // Compared as bits, so that -0 differs from 0 and a deviation in the last place shows.
            if (std::bit_cast<std::uint64_t>(target) != std::bit_cast<std::uint64_t>(want)) {
                std::fprintf(stderr, "got %.17g, want %.17g\n", target, want);
                fail("real value", number);
            }
        }
        const InputState after = input_state();
        const std::size_t consumed = feed.given - buffered_input().size();
        if (!allowed(before, after)) fail("state move outside the table", number);
        if (after != reference.state) fail("state differs from the reference", number);
        if (consumed < consumed_before || consumed > bytes.size()) fail("consumed is not a prefix", number);
        if (before != InputState::good && consumed != consumed_before)
            fail("a read after the end consumed", number);
        if (consumed != reference.position) fail("consumed differs from the reference", number);
        if (number > 100000) fail("reads never fail", number);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes{reinterpret_cast<const char*>(data), size};
    // The reference knows nothing of chunks, so a result that depends on where a refill falls
    // disagrees with it in at least one of the three passes.
    for (std::size_t chunk : {std::size_t{1}, std::size_t{7}, input_buffer_size}) check_reads(bytes, chunk);
    return 0;
}
