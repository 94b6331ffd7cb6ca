// The yardstick for zonefee's listing: the leanest program we know that
// writes the same rows, one write(2) each. A row is put together by hand in
// a stack buffer: its fixed texts as constant-size copies, its numbers two
// digits at a time. Whatever zonefee spends beyond this is the cost of its
// own output path. With --pieces each row goes out as its 13 pieces, one
// write(2) each, as zonefee hands them to a terminal.
//
// Usage: baseline_listing [--pieces] ROWS  (rows of zones 1 to ROWS on standard output)
#include <unistd.h>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace {

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

template <std::size_t size>
char* put(char* out, const char (&text)[size]) {
    std::memcpy(out, text, size - 1);
    return out + size - 1;
}

// Digits of `value`, ending at `end`.
template <typename Unsigned>
inline void put_digits_backward(char* end, Unsigned value) {
    while (value >= 100) {
        end -= 2;
        std::memcpy(end, digit_pairs + value % 100 * 2, 2);
        value /= 100;
    }
    if (value >= 10)
        std::memcpy(end - 2, digit_pairs + value * 2, 2);
    else
        end[-1] = static_cast<char>('0' + value);
}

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

inline char* put_number(char* out, std::uint64_t value) {
    // 1233 / 4096 is just above log10(2): the digit count from the bit
    // width, put right by one comparison.
    const unsigned estimate = static_cast<unsigned>(std::bit_width(value) * 1233) >> 12;
    char* const end = out + estimate + ((value | 1) >= powers_of_ten[estimate]);
    if (value <= UINT32_MAX)
        put_digits_backward(end, static_cast<std::uint32_t>(value));
    else
        put_digits_backward(end, value);
    return end;
}

bool write_all(const char* bytes, std::size_t size) {
    while (size > 0) {
        const ssize_t written = write(STDOUT_FILENO, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// The row's 13 pieces, one write each: its opening and the space, the zone,
// the separator, per amount its number and ".00" with the gap after the
// first two, and the line end.
bool write_row_by_pieces(std::int64_t zone) {
    char row[128];
    char* ends[13];
    int piece = 0;
    char* end = put(row, " -> Zone Reg. No. ::  => ");
    ends[piece++] = end;
    end = put(end, " ");
    ends[piece++] = end;
    end = put_number(end, static_cast<std::uint64_t>(zone));
    ends[piece++] = end;
    end = zone < 10 ? put(end, "          ") : put(end, "         ");
    ends[piece++] = end;
    const std::int64_t amounts[] = {zone < 10 ? zone * zone + zone + 2360 : 2320, 5 * zone + 2000,
                                    5 * zone + 1805};
    for (const std::int64_t amount : amounts) {
        end = put_number(end, static_cast<std::uint64_t>(amount));
        ends[piece++] = end;
        end = put(end, ".00");
        ends[piece++] = end;
        if (piece == 13 - 1) break;
        end = put(end, "          ");
        ends[piece++] = end;
    }
    end = put(end, "\n");
    ends[piece++] = end;
    const char* start = row;
    for (const char* piece_end : ends) {
        if (!write_all(start, static_cast<std::size_t>(piece_end - start))) return false;
        start = piece_end;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool by_pieces = argc == 3 && std::strcmp(argv[1], "--pieces") == 0;
    const char* count = argv[argc - 1];
    std::int64_t rows = 0;
    if (argc != 2 + by_pieces || std::from_chars(count, count + std::strlen(count), rows).ec != std::errc{}) {
        static constexpr char usage[] = "usage: baseline_listing [--pieces] ROWS\n";
        (void)!write(STDERR_FILENO, usage, sizeof usage - 1);
        return 2;
    }
    if (by_pieces) {
        for (std::int64_t zone = 1; zone <= rows; ++zone)
            if (!write_row_by_pieces(zone)) return 1;
        return 0;
    }
    for (std::int64_t zone = 1; zone <= rows; ++zone) {
        char row[128];
        char* end = put(row, " -> Zone Reg. No. ::  =>  ");
        end = put_number(end, static_cast<std::uint64_t>(zone));
        if (zone < 10) {
            end = put(end, "          ");
            end = put_number(end, static_cast<std::uint64_t>(zone * zone + zone + 2360));
        } else {
            end = put(end, "         2320");
        }
        end = put(end, ".00          ");
        end = put_number(end, static_cast<std::uint64_t>(5 * zone + 2000));
        end = put(end, ".00          ");
        end = put_number(end, static_cast<std::uint64_t>(5 * zone + 1805));
        end = put(end, ".00\n");
        if (!write_all(row, static_cast<std::size_t>(end - row))) return 1;
    }
    return 0;
}
