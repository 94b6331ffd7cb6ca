// The portable half of the console channel: output buffering and the
// failed flag, number texts, and the number readers over a refillable input
// buffer. Bytes reach the platform only through standard_streams.h or a
// sink/source a test installs.
#include "console/console_io.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "console/decimal_conversion.h"
#include "console/standard_streams.h"

namespace {

// --- Integer digits ----------------------------------------------------------

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

constexpr std::uint64_t powers_of_ten[] = {
    1,
    10,
    100,
    1000,
    10000,
    100000,
    1000000,
    10000000,
    100000000,
    1000000000,
    10000000000,
    100000000000,
    1000000000000,
    10000000000000,
    100000000000000,
    1000000000000000,
    10000000000000000,
    100000000000000000,
    1000000000000000000,
    10000000000000000000u,
};

// Two digits at a time from the end. Kept generic so that magnitudes that
// fit 32 bits, every int32 and most amounts, use the cheaper 32-bit division.
template <typename Unsigned>
inline void put_digits_backward(char* end, Unsigned magnitude) {
    while (magnitude >= 100) {
        const std::size_t pair = static_cast<std::size_t>(magnitude % 100) * 2;
        magnitude /= 100;
        end -= 2;
        std::memcpy(end, digit_pairs + pair, 2);
    }
    if (magnitude >= 10) {
        std::memcpy(end - 2, digit_pairs + static_cast<std::size_t>(magnitude) * 2, 2);
    } else {
        end[-1] = static_cast<char>('0' + magnitude);
    }
}

// The listing writes several numbers a row, so this stays branch-light: the
// length comes from the bit width and one comparison.
inline char* put_decimal(char* out, std::int64_t value) {
    std::uint64_t magnitude = static_cast<std::uint64_t>(value);
    if (value < 0) {
        *out++ = '-';
        magnitude = 0 - magnitude;
    }
    // 1233 / 4096 is just above log10(2); one comparison corrects it.
    const unsigned estimate = static_cast<unsigned>(std::bit_width(magnitude) * 1233) >> 12;
    char* const end = out + estimate + ((magnitude | 1) >= powers_of_ten[estimate]);
    if (magnitude <= UINT32_MAX) {
        put_digits_backward(end, static_cast<std::uint32_t>(magnitude));
    } else {
        put_digits_backward(end, magnitude);
    }
    return end;
}

// --- Output channel --------------------------------------------------------

bool write_to_standard_output(void*, const char* bytes, std::size_t size) {
    return write_standard_output(bytes, size);
}

// Standard output is asked whether it is a terminal only when the first
// operation ends, so nothing touches the platform during static start-up.
enum class OutputMode : unsigned char { not_yet_known, terminal, buffered };

struct OutputChannel {
    OutputSink sink;
    OutputMode mode;
    bool failed;
    // Buffered toward a file or pipe and not failed: the one case in which
    // a write is a plain append, so the writers test this flag alone.
    bool appending;
    std::size_t used;
    char buffer[output_buffer_size];
};

constinit OutputChannel output{
    {write_to_standard_output, nullptr, false}, OutputMode::not_yet_known, false, false, 0, {}};

void set_output_failed() {
    output.failed = true;
    output.appending = false;
}

void settle_output_mode() {
    if (output.mode != OutputMode::not_yet_known) return;
    output.mode = standard_output_is_terminal() ? OutputMode::terminal : OutputMode::buffered;
    output.appending = output.mode == OutputMode::buffered && !output.failed;
}

// Refused bytes are gone; the flag alone remembers them.
void hand_over() {
    if (output.used == 0) return;
    const bool accepted = output.sink.write(output.sink.context, output.buffer, output.used);
    output.used = 0;
    if (!accepted) set_output_failed();
}

inline bool has_room(std::size_t size) { return size <= output_buffer_size - output.used; }

// The texts of a row are short: two overlapping fixed-size moves become
// plain loads and stores instead of a library call.
inline void append(const char* bytes, std::size_t size) {
    char* const to = output.buffer + output.used;
    output.used += size;
    if (size > 16) {
        std::memcpy(to, bytes, size);
    } else if (size >= 8) {
        std::memcpy(to, bytes, 8);
        std::memcpy(to + size - 8, bytes + size - 8, 8);
    } else if (size >= 4) {
        std::memcpy(to, bytes, 4);
        std::memcpy(to + size - 4, bytes + size - 4, 4);
    } else if (size > 0) {
        to[0] = bytes[0];
        to[size / 2] = bytes[size / 2];
        to[size - 1] = bytes[size - 1];
    }
}

// Every write that is not a plain append: the first one, any toward a
// terminal, one that fills the buffer, and plain lines after a failure.
[[gnu::noinline]] void write_slow(const char* bytes, std::size_t size, bool even_if_failed) {
    settle_output_mode();
    if (output.failed && !even_if_failed) return;
    if (output.mode == OutputMode::terminal) {
        // Each operation as one piece, however long; nothing is buffered.
        if (size > 0 && !output.sink.write(output.sink.context, bytes, size)) set_output_failed();
        return;
    }
    while (!has_room(size)) {
        const std::size_t room = output_buffer_size - output.used;
        std::memcpy(output.buffer + output.used, bytes, room);
        output.used = output_buffer_size;
        bytes += room;
        size -= room;
        const bool was_failed = output.failed;
        hand_over();
        // The rest of a refused text must not surface at a later flush.
        if (output.failed && !was_failed) return;
    }
    // An empty text may have no storage at all.
    if (size == 0) return;
    std::memcpy(output.buffer + output.used, bytes, size);
    output.used += size;
}

inline void write_decimal(std::int64_t value) {
    if (output.appending && has_room(integer_text_capacity)) {
        output.used = static_cast<std::size_t>(put_decimal(output.buffer + output.used, value) - output.buffer);
        return;
    }
    char text[integer_text_capacity];
    write_slow(text, format_integer(value, text), false);
}

// --- Input channel ---------------------------------------------------------

std::size_t read_from_standard_input(void*, char* buffer, std::size_t size) {
    return read_standard_input(buffer, size);
}

struct InputChannel {
    InputSource source;
    InputState state;
    // The source said end of input once; it is not asked again.
    bool source_ended;
    std::size_t position;
    std::size_t filled;
    char buffer[input_buffer_size];
};

constinit InputChannel input{
    {read_from_standard_input, nullptr}, InputState::good, false, 0, 0, {}};

constexpr int end_of_input = -1;

[[gnu::noinline]] int refill() {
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
    char text[64];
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
    if (!output.failed) hand_over();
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

// --- Writers ---------------------------------------------------------------

void write_text(std::string_view text) {
    if (output.appending && has_room(text.size())) {
        append(text.data(), text.size());
        return;
    }
    write_slow(text.data(), text.size(), false);
}

void write_integer(std::int32_t value) { write_decimal(value); }

void write_wide_integer(std::int64_t value) { write_decimal(value); }

void write_real(double value) {
    char text[real_text_capacity];
    const std::size_t size = format_real(value, text);
    if (output.appending && has_room(size)) {
        std::memcpy(output.buffer + output.used, text, size);
        output.used += size;
        return;
    }
    write_slow(text, size, false);
}

void end_line() {
    if (output.appending && has_room(1)) {
        output.buffer[output.used++] = '\n';
    } else {
        write_slow("\n", 1, false);
        if (output.failed) return;
    }
    hand_over();
}

void write_line(std::string_view text) {
    write_text(text);
    end_line();
}

void write_blank_line() { write_line("  "); }

void write_plain_line(std::string_view text) {
    if (output.appending && has_room(text.size())) {
        append(text.data(), text.size());
        return;
    }
    write_slow(text.data(), text.size(), true);
}

// --- Readers ---------------------------------------------------------------

void read_integer(std::int32_t& target) { read_field(target, collect_integer); }

void read_real(double& target) { read_field(target, collect_real); }

// --- Pure formatting -------------------------------------------------------

std::size_t format_integer(std::int64_t value, char (&out)[integer_text_capacity]) {
    return static_cast<std::size_t>(put_decimal(out, value) - out);
}

RealDigits round_to_six_digits(double magnitude) {
    // Step 1: 17 significant digits, "d.dddddddddddddddde±XX[X]". Exact
    // ties round to even here, not up; that can never reach the sixth
    // digit, since a carry into the seventh needs a 9 in the seventeenth.
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16).ptr;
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

namespace {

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

std::size_t format_real(double value, char (&out)[real_text_capacity]) {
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

// --- Channel control -------------------------------------------------------

void use_output_sink(OutputSink sink) {
    output.sink = sink;
    output.mode = sink.is_terminal ? OutputMode::terminal : OutputMode::buffered;
    output.failed = false;
    output.appending = !sink.is_terminal;
    output.used = 0;
}

void use_input_source(InputSource source) {
    input.source = source;
    input.state = InputState::good;
    input.source_ended = false;
    input.position = 0;
    input.filled = 0;
}

void use_standard_streams() {
    use_output_sink({write_to_standard_output, nullptr, false});
    output.mode = OutputMode::not_yet_known;
    output.appending = false;
    use_input_source({read_from_standard_input, nullptr});
}

bool output_has_failed() { return output.failed; }

InputState input_state() { return input.state; }

std::string_view buffered_input() {
    return {input.buffer + input.position, input.filled - input.position};
}

void flush_output() { hand_over(); }
