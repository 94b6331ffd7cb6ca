// Windows standard streams: the raw handles, with text-mode line ends
// (LF out as CR LF, CR LF in as LF) done here rather than by the C runtime.
#include "console/standard_streams.h"

#include "console/channel.h"

#include <windows.h>

namespace {

HANDLE input_handle = INVALID_HANDLE_VALUE;
HANDLE output_handle = INVALID_HANDLE_VALUE;
bool input_is_console = false;

// Raw bytes read but not yet handed over, kept so that a CR at the end of
// one read can be paired with an LF at the start of the next. One refill
// of the input channel's buffer at a time.
char raw[input_buffer_size];
std::size_t raw_begin = 0;
std::size_t raw_end = 0;
bool input_has_ended = false;

constexpr char ctrl_z = 0x1A;

bool is_console(HANDLE handle) {
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetFileType(handle) == FILE_TYPE_CHAR &&
           GetConsoleMode(handle, &mode) != 0;
}

bool write_raw(const char* bytes, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(output_handle, bytes, chunk, &written, nullptr) || written == 0) return false;
        bytes += written;
        size -= written;
    }
    return true;
}

// 0 at the end of input; a broken pipe or any other error counts as that.
std::size_t read_raw(char* buffer, std::size_t size) {
    if (input_has_ended) return 0;
    const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    if (!ReadFile(input_handle, buffer, wanted, &got, nullptr) || got == 0) {
        input_has_ended = true;
        return 0;
    }
    // A console line that begins with Ctrl+Z is the console's end of input.
    if (input_is_console && buffer[0] == ctrl_z) {
        input_has_ended = true;
        return 0;
    }
    return got;
}

}  // namespace

void start_standard_streams() {
    input_handle = GetStdHandle(STD_INPUT_HANDLE);
    output_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    input_is_console = is_console(input_handle);
    raw_begin = raw_end = 0;
    input_has_ended = false;
}

bool standard_output_is_terminal() { return is_console(output_handle); }

bool write_standard_output(const char* bytes, std::size_t size) {
    // Each line feed becomes CR LF. Translating into a local block twice
    // the output buffer keeps a flushed buffer one write, as on the other
    // platforms.
    char translated[2 * output_buffer_size];
    std::size_t used = 0;
    for (std::size_t i = 0; i < size; ++i) {
        if (used + 2 > sizeof translated) {
            if (!write_raw(translated, used)) return false;
            used = 0;
        }
        if (bytes[i] == '\n') translated[used++] = '\r';
        translated[used++] = bytes[i];
    }
    return used == 0 || write_raw(translated, used);
}

std::size_t read_standard_input(char* buffer, std::size_t size) {
    if (size == 0) return 0;
    if (raw_begin == raw_end) {
        raw_begin = 0;
        raw_end = read_raw(raw, sizeof raw);
        if (raw_end == 0) return 0;
    }
    std::size_t filled = 0;
    while (filled < size && raw_begin < raw_end) {
        const char c = raw[raw_begin];
        if (c == '\r' && raw_begin + 1 == raw_end) {
            // Whether this CR starts a CR LF pair is known only from the next
            // chunk: hand over what is ready, or else wait for that chunk.
            if (filled > 0) break;
            raw[0] = '\r';
            raw_begin = 0;
            raw_end = 1 + read_raw(raw + 1, sizeof raw - 1);
            if (raw_end == 1) {
                raw_end = 0;
                buffer[filled++] = '\r';
                break;
            }
            continue;
        }
        if (c == '\r' && raw[raw_begin + 1] == '\n') {
            buffer[filled++] = '\n';
            raw_begin += 2;
            continue;
        }
        buffer[filled++] = c;
        ++raw_begin;
    }
    return filled;
}
