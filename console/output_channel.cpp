// The output channel: toward a terminal each write is handed over at once;
// toward a file or pipe it collects in a 4096-byte buffer that is handed
// over at each line end, when full, and at the end of the run. The first
// refused hand-over sets a sticky failed flag that silences later writes.
#include "console/channel.h"
#include "console/console_io.h"
// The hooks defined at the end of this file.
#include "console/console_io_testing.h"
#include "console/number_texts.h"
#include "console/standard_streams.h"

#include <cstring>
#include <string_view>

namespace {

// Standard output is asked whether it is a terminal only at the first
// write, so nothing touches the platform during static start-up.
enum class OutputMode : unsigned char { not_yet_known, terminal, buffered };

// Standard output is the channel's own path, called directly; a sink from
// use_output_sink (tests, fuzzers) takes its place while it has a `write`.
struct OutputChannel {
    OutputSink sink;
    OutputMode mode;
    bool failed;
    std::size_t used;
    // How far appends may fill the buffer: all of it while they are on,
    // toward a file or pipe with output good; 0 while they are off, toward
    // a terminal, before the mode is known and after a failure.
    std::size_t limit;
};

constinit OutputChannel output{{}, OutputMode::not_yet_known, false, 0, 0};
// An object of its own, so that the compiler can see that filling it
// leaves the channel's state alone.
constinit char buffer[output_buffer_size]{};

inline bool has_room(std::size_t size) { return size <= output_buffer_size - output.used; }

// The one way bytes go straight into the buffer, as in musl's __fwritex
// and raw_ostream's write: where up to `longest` bytes can be appended, or
// null, and the caller takes the slow path. One comparison, since the
// limit is 0 whenever appends are off; the sum cannot wrap, as no text is
// near the size of the address space.
inline char* room_for(std::size_t longest) {
    return output.used + longest <= output.limit ? buffer + output.used : nullptr;
}

inline void appended_up_to(const char* end) { output.used = static_cast<std::size_t>(end - buffer); }

// An empty text may have no storage at all.
inline char* copy_text(char* out, std::string_view text) {
    if (!text.empty()) std::memcpy(out, text.data(), text.size());
    return out + text.size();
}

void settle_output_mode() {
    if (output.mode != OutputMode::not_yet_known) return;
    output.mode = standard_output_is_terminal() ? OutputMode::terminal : OutputMode::buffered;
    if (output.mode == OutputMode::buffered && !output.failed) output.limit = output_buffer_size;
}

void fail_output() {
    output.failed = true;
    output.limit = 0;
}

// The program itself never sets a sink.
bool hand_to_destination(const char* bytes, std::size_t size) {
    if (output.sink.write != nullptr) return output.sink.write(output.sink.context, bytes, size);
    return write_standard_output(bytes, size);
}

// Refused bytes are gone; the flag alone remembers them.
void hand_over() {
    if (output.used == 0) return;
    const bool accepted = hand_to_destination(buffer, output.used);
    output.used = 0;
    if (!accepted) fail_output();
}

// Every write that is not a plain append: the first one, any toward a
// terminal, one that fills the buffer, and plain lines after a failure.
void write_slow(const char* bytes, std::size_t size, bool even_if_failed) {
    settle_output_mode();
    if (output.failed && !even_if_failed) return;
    if (output.mode == OutputMode::terminal) {
        // Each operation as one piece, however long; nothing is buffered.
        if (size > 0 && !hand_to_destination(bytes, size)) fail_output();
        return;
    }
    while (!has_room(size)) {
        const std::size_t room = output_buffer_size - output.used;
        std::memcpy(buffer + output.used, bytes, room);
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
    std::memcpy(buffer + output.used, bytes, size);
    output.used += size;
}

inline void write_bytes(std::string_view text, bool even_if_failed) {
    if (char* out = room_for(text.size())) {
        appended_up_to(copy_text(out, text));
        return;
    }
    write_slow(text.data(), text.size(), even_if_failed);
}

// A number is formatted straight into the buffer when its longest text fits.
template <std::size_t capacity, typename Value>
inline void write_number(Value value, std::size_t (*format)(Value, char*)) {
    if (char* out = room_for(capacity)) {
        appended_up_to(out + format(value, out));
        return;
    }
    char text[capacity];
    write_slow(text, format(value, text), false);
}

}  // namespace

void write_text(std::string_view text) { write_bytes(text, false); }

void write_integer(std::int32_t value) {
    write_number<integer_text_capacity, std::int64_t>(value, format_integer);
}

void write_wide_integer(std::int64_t value) { write_number<integer_text_capacity>(value, format_integer); }

void write_real(double value) { write_number<real_text_capacity>(value, format_real); }

void end_line() {
    write_bytes("\n", false);
    if (!output.failed) hand_over();
}

std::size_t LineOfPieces::longest(std::int64_t) { return integer_text_capacity; }

// `longest` counts the line feed too.
LineOfPieces::LineOfPieces(std::size_t longest) : out_(room_for(longest)) {}

void LineOfPieces::put(std::string_view text) {
    if (out_ != nullptr)
        out_ = copy_text(out_, text);
    else
        write_text(text);
}

void LineOfPieces::put(std::int64_t integer) {
    if (out_ != nullptr)
        out_ += format_integer(integer, out_);
    else
        write_wide_integer(integer);
}

void LineOfPieces::end() {
    if (out_ == nullptr) {
        end_line();
        return;
    }
    *out_++ = '\n';
    appended_up_to(out_);
    hand_over();
}

void write_line(std::string_view text) {
    write_text(text);
    end_line();
}

void write_blank_line() { write_line("  "); }

void write_plain_line(std::string_view text) { write_bytes(text, true); }

void flush_output() { hand_over(); }

bool output_has_failed() { return output.failed; }

void use_output_sink(OutputSink sink) {
    if (sink.is_terminal)
        output = {sink, OutputMode::terminal, false, 0, 0};
    else
        output = {sink, OutputMode::buffered, false, 0, output_buffer_size};
}

void use_standard_output() { output = {{}, OutputMode::not_yet_known, false, 0, 0}; }
