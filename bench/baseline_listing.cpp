// The yardstick for zonefee's listing: the same rows, each formatted by hand
// into a stack buffer and handed over in exactly one write(2). Whatever
// zonefee spends beyond this is the cost of its own output path.
//
// Usage: baseline_listing ROWS  (rows of zones 1 to ROWS on standard output)
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <unistd.h>

namespace {

constexpr char row_opening[] = " -> Zone Reg. No. ::  =>  ";
constexpr char narrow_zone_separator[] = "          ";
constexpr char wide_zone_separator[] = "         ";
constexpr char cents_and_gap[] = ".00          ";

template <std::size_t size>
char* put(char* out, const char (&text)[size]) {
    std::memcpy(out, text, size - 1);
    return out + size - 1;
}

// Digits of a non-negative value, most significant first.
char* put_number(char* out, std::uint64_t value) {
    char digits[20];
    char* first = digits + sizeof digits;
    do {
        *--first = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    const auto count = static_cast<std::size_t>(digits + sizeof digits - first);
    std::memcpy(out, first, count);
    return out + count;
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

}  // namespace

int main(int argc, char** argv) {
    std::int64_t rows = 0;
    if (argc != 2 || std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), rows).ec != std::errc{}) {
        static constexpr char usage[] = "usage: baseline_listing ROWS\n";
        (void)!write(STDERR_FILENO, usage, sizeof usage - 1);
        return 2;
    }
    for (std::int64_t zone = 1; zone <= rows; ++zone) {
        char row[128];
        char* end = put(row, row_opening);
        end = put_number(end, static_cast<std::uint64_t>(zone));
        end = zone < 10 ? put(end, narrow_zone_separator) : put(end, wide_zone_separator);
        end = put_number(end, zone < 10 ? static_cast<std::uint64_t>(zone * zone + zone + 2360) : 2320);
        end = put(end, cents_and_gap);
        end = put_number(end, static_cast<std::uint64_t>(5 * zone + 2000));
        end = put(end, cents_and_gap);
        end = put_number(end, static_cast<std::uint64_t>(5 * zone + 1805));
        end = put(end, ".00\n");
        if (!write_all(row, static_cast<std::size_t>(end - row))) return 1;
    }
    return 0;
}
