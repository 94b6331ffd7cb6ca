// What the two halves of the console channel share with their hooks: where
// bytes go to and come from, the input's state and the buffer sizes.
// Internal to console/; tests reach it through console_io_testing.h.
#pragma once

#include <cstddef>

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
