// The input channel and its two field readers. A 4096-byte buffer refills
// from the source when used up; the grammars see it only through peek and
// advance. A field is the longest prefix that fits its grammar;
// a failure leaves the target alone and sticks.
#include "console/channel.h"
#include "console/console_io.h"
// The hooks defined at the end of this file.
#include "console/console_io_testing.h"
#include "console/decimal_conversion.h"
#include "console/double_arithmetic.h"
#include "console/standard_streams.h"

#include <cmath>
#include <limits>

namespace {

std::size_t read_from_standard_input(void*, char* buffer, std::size_t size) {
    return read_standard_input(buffer, size);
}

constexpr InputSource standard_input_source{read_from_standard_input, nullptr};

// --- Input buffer ------------------------------------------------------------

struct InputChannel {
    InputSource source;
    InputState state;
    // The source said end of input once; it is not asked again.
    bool source_ended;
    std::size_t position;
    std::size_t filled;
    char buffer[input_buffer_size];
};

constinit InputChannel input{standard_input_source, InputState::good, false, 0, 0, {}};

constexpr int end_of_input = -1;

int refill() {
    if (input.source_ended) return end_of_input;
    const std::size_t count = input.source.read(input.source.context, input.buffer, input_buffer_size);
    input.position = 0;
    input.filled = count;
    if (count == 0) {
        input.source_ended = true;
        return end_of_input;
    }
    return static_cast<unsigned char>(input.buffer[0]);
}

// The next byte (0..255) without consuming it, or end_of_input.
inline int peek() {
    if (input.position < input.filled) return static_cast<unsigned char>(input.buffer[input.position]);
    return refill();
}

// Only after a peek that returned a byte.
inline void advance() { ++input.position; }

// --- Field grammars ----------------------------------------------------------

constexpr bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(int c) { return c >= '0' && c <= '9'; }

void skip_whitespace() {
    while (is_space(peek())) advance();
}

bool collect_integer(std::int32_t& value) {
    int c = peek();
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        advance();
        c = peek();
    }
    if (!is_digit(c)) return false;
    constexpr std::uint64_t limit = std::uint64_t{1} << 31;
    std::uint64_t magnitude = 0;
    bool too_large = false;
    // Once past the limit the digits are only consumed, so the sum stays small.
    do {
        if (!too_large) {
            magnitude = magnitude * 10 + static_cast<unsigned>(c - '0');
            too_large = magnitude > limit;
        }
        advance();
        c = peek();
    } while (is_digit(c));
    if (too_large || (!negative && magnitude == limit)) return false;
    value = static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude)
                                               : static_cast<std::int64_t>(magnitude));
    return true;
}

constexpr unsigned used_significant_digits = 36;
constexpr unsigned used_exponent_digits = 8;

// The characters handed to the conversion: sign, a leading zero, 36
// significant digits, point, one zero after it, "e-0" and 8 exponent digits.
struct UsedText {
    char text[longest_decimal_text];
    std::size_t length = 0;
    void add(int c) { text[length++] = static_cast<char>(c); }
};

// Long digit runs are consumed as they stream and only counted, so hostile
// input costs neither memory nor more than linear time.
bool collect_real(double& value) {
    UsedText used;
    unsigned significant = 0;
    bool any_digit = false;
    bool nonzero_digit = false;
    std::uint64_t left_out_integer_digits = 0;
    std::uint64_t left_out_zeros = 0;

    int c = peek();
    if (c == '+' || c == '-') {
        if (c == '-') used.add(c);
        advance();
        c = peek();
    }
    if (c == '0') {
        any_digit = true;
        used.add('0');
        do {
            advance();
            c = peek();
        } while (c == '0');
    }
    for (; is_digit(c); advance(), c = peek()) {
        any_digit = true;
        if (significant < used_significant_digits) {
            nonzero_digit = nonzero_digit || c != '0';
            used.add(c);
            ++significant;
        } else {
            ++left_out_integer_digits;
        }
    }
    if (c == '.') {
        used.add('.');
        advance();
        c = peek();
        if (significant == 0 && c == '0') {
            any_digit = true;
            used.add('0');
            advance();
            for (c = peek(); c == '0'; advance(), c = peek()) ++left_out_zeros;
        }
        for (; is_digit(c); advance(), c = peek()) {
            any_digit = true;
            if (significant < used_significant_digits) {
                nonzero_digit = nonzero_digit || c != '0';
                used.add(c);
                ++significant;
            }
        }
    }
    if (!any_digit) return false;
    if (c == 'e' || c == 'E') {
        used.add('e');
        advance();
        c = peek();
        if (c == '+' || c == '-') {
            if (c == '-') used.add(c);
            advance();
            c = peek();
        }
        if (!is_digit(c)) return false;
        if (c == '0') {
            used.add('0');
            do {
                advance();
                c = peek();
            } while (c == '0');
        }
        for (unsigned count = 0; is_digit(c); advance(), c = peek()) {
            if (count < used_exponent_digits) {
                used.add(c);
                ++count;
            }
        }
    }

    double converted = 0;
    if (!convert_decimal(used.text, used.text + used.length, converted)) return false;
    if (std::isinf(converted)) return false;
    if (nonzero_digit && std::fabs(converted) < std::numeric_limits<double>::min()) return false;

    for (std::uint64_t i = 0; i < left_out_integer_digits && !std::isinf(converted); ++i) converted *= 10;
    for (std::uint64_t i = 0; i < left_out_zeros && converted != 0; ++i) converted /= 10;
    value = converted;
    return true;
}

template <typename Target>
void read_field(Target& target, bool (*collect)(Target&)) {
    if (input.state != InputState::good) {
        input.state = InputState::failed;
        return;
    }
    // The prompt must be visible before the wait.
    if (!output_has_failed()) flush_output();
    skip_whitespace();
    Target value{};
    if (!collect(value)) {
        input.state = InputState::failed;
        return;
    }
    target = value;
    // Had the skip met the end of input there would be no field; so a
    // stored value whose source is used up met the end inside its field.
    if (input.source_ended) input.state = InputState::ended;
}

}  // namespace

void read_integer(std::int32_t& target) { read_field(target, collect_integer); }

void read_real(double& target) { read_field(target, collect_real); }

void use_input_source(InputSource source) {
    input.source = source;
    input.state = InputState::good;
    input.source_ended = false;
    input.position = 0;
    input.filled = 0;
}

void use_standard_input() { use_input_source(standard_input_source); }

InputState input_state() { return input.state; }

std::string_view buffered_input() { return {input.buffer + input.position, input.filled - input.position}; }
