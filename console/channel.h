// What the two halves of the console channel share with their hooks: where
// bytes go to and come from, the input's state, the buffer sizes, and the
// steps of write_line_of, which its callers compile in through
// console_io.h. Nothing outside console/ names any of it; tests reach it
// through console_io_testing.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

enum class InputState { good, ended, failed };

// Where the output channel hands its bytes. `write` must take all of them
// or return false; a terminal sink gets each write operation at once.
struct OutputSink {
    bool (*write)(void* context, const char* bytes, std::size_t size);
    void* context;
    bool is_terminal;
};

// Where the input channel refills from. `read` returns how many bytes it
// placed (at most `size`), or 0 at the end of input.
struct InputSource {
    std::size_t (*read)(void* context, char* buffer, std::size_t size);
    void* context;
};

// The output buffer holds a line toward a file or pipe; the input buffer
// is one refill. The Windows streams size their own blocks by these.
inline constexpr std::size_t output_buffer_size = 4096;
inline constexpr std::size_t input_buffer_size = 4096;

// One line of write_line_of on its way. It looks for room for its longest
// text once, at the start; output_channel.cpp holds the steps.
class LineOfPieces {
public:
    static constexpr std::size_t longest(std::string_view text) { return text.size(); }
    static std::size_t longest(std::int64_t integer);

    explicit LineOfPieces(std::size_t longest);
    void put(std::string_view text);
    void put(std::int64_t integer);
    void end();

private:
    // Where the next piece goes in the buffer; null while the line goes
    // piece by piece.
    char* out_;
};

template <typename... Pieces>
void write_line_of(const Pieces&... pieces) {
    LineOfPieces line((LineOfPieces::longest(pieces) + ... + 1));
    (line.put(pieces), ...);
    line.end();
}
