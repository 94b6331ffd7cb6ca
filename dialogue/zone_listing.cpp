// The zone cost table. Both listings write the very same rows and differ
// only in their header.
#include "dialogue/zone_listing.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/console_io.h"

namespace {

struct ListingHeader {
    std::string_view pieces[4];
};

constexpr ListingHeader project_header = {{
    " ->     Zone Reg. No. ::   ",
    "      Project Cost :: ",
    " Renovation Fee :: ",
    " Recycle Cost :: ",
}};
constexpr ListingHeader reconstruction_header = {{
    " ->     Zone Reg. No. ::   ",
    "      Reconstruction Sum :: ",
    " Remodleing Cost :: ",
    " Renovation Fee :: ",
}};

constexpr std::string_view row_opening = " -> Zone Reg. No. ::  => ";
constexpr std::string_view narrow_zone_separator = "          ";  // zones 1 to 9
constexpr std::string_view wide_zone_separator = "         ";    // zones from 10
constexpr std::string_view amount_cents = ".00";
constexpr std::string_view amount_gap = "          ";

constexpr std::int32_t first_wide_zone = 10;
// The second and third amounts grow by 5 a zone.
constexpr unsigned amount_step = 5;

void write_zone_row(std::int32_t zone_number) {
    const bool narrow = zone_number < first_wide_zone;
    write_text(row_opening);
    write_text(" ");
    write_integer(zone_number);
    write_text(narrow ? narrow_zone_separator : wide_zone_separator);
    write_wide_integer(first_amount(zone_number));
    write_text(amount_cents);
    write_text(amount_gap);
    write_wide_integer(second_amount(zone_number));
    write_text(amount_cents);
    write_text(amount_gap);
    write_wide_integer(third_amount(zone_number));
    write_text(amount_cents);
    end_line();
}

// A positive number held as its decimal text and stepped in place. From zone
// 10 on, every number of a row stays or grows by a fixed step from one row
// to the next, and stepping a text costs a digit or two where formatting
// costs a division loop; a row is otherwise little more than its write.
class SteppedDecimal {
public:
    explicit SteppedDecimal(std::int64_t value) {
        auto magnitude = static_cast<std::uint64_t>(value);
        first_ = capacity;
        do {
            digits_[--first_] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
    }

    // `step` is below 10, so a place carries at most one.
    void add(unsigned step) {
        std::size_t position = capacity - 1;
        unsigned digit = static_cast<unsigned>(digits_[position] - '0') + step;
        while (digit >= 10) {
            digits_[position] = static_cast<char>('0' + digit - 10);
            if (position == first_) digits_[--first_] = '0';
            --position;
            digit = static_cast<unsigned>(digits_[position] - '0') + 1;
        }
        digits_[position] = static_cast<char>('0' + digit);
    }

    std::string_view text() const { return {digits_ + first_, capacity - first_}; }

private:
    // Room for any int64 that is not negative; the largest amount has eleven digits.
    static constexpr std::size_t capacity = 20;
    char digits_[capacity];
    std::size_t first_;
};

}  // namespace

// Amounts are formed in 64 bits: from zone 429,496,330 on they outgrow 32.
std::int64_t first_amount(std::int32_t zone_number) {
    if (zone_number >= first_wide_zone) return 2320;
    const std::int64_t zone = zone_number;
    return zone * zone + zone + 2360;
}

std::int64_t second_amount(std::int32_t zone_number) {
    return 5 * (std::int64_t{zone_number} + 20) + 1900;
}

std::int64_t third_amount(std::int32_t zone_number) {
    return 5 * (std::int64_t{zone_number} + 2) + 1795;
}

void print_zone_rows(std::int32_t first, std::int32_t last) {
    // Counting in 64 bits lets the loop end after zone 2147483647 without
    // stepping a 32-bit counter past its top.
    std::int64_t zone = first;
    // Nothing can be written any more, so the remaining rows cost no work.
    for (; zone <= last && zone < first_wide_zone; ++zone) {
        if (output_has_failed()) return;
        write_zone_row(static_cast<std::int32_t>(zone));
    }
    if (zone > last) return;

    // The same pieces as write_zone_row, with the numbers' texts stepped.
    const auto first_zone = static_cast<std::int32_t>(zone);
    SteppedDecimal zone_text(first_zone);
    const SteppedDecimal first_text(first_amount(first_zone));
    SteppedDecimal second_text(second_amount(first_zone));
    SteppedDecimal third_text(third_amount(first_zone));
    for (; zone <= last; ++zone) {
        if (output_has_failed()) return;
        write_text(row_opening);
        write_text(" ");
        write_text(zone_text.text());
        write_text(wide_zone_separator);
        write_text(first_text.text());
        write_text(amount_cents);
        write_text(amount_gap);
        write_text(second_text.text());
        write_text(amount_cents);
        write_text(amount_gap);
        write_text(third_text.text());
        write_text(amount_cents);
        end_line();
        zone_text.add(1);
        second_text.add(amount_step);
        third_text.add(amount_step);
    }
}

void print_zone_listing(std::int32_t selection, std::int32_t end_number) {
    const ListingHeader& header = selection == 1 ? project_header : reconstruction_header;
    for (std::string_view piece : header.pieces) write_text(piece);
    end_line();
    write_blank_line();
    print_zone_rows(1, end_number);
    write_blank_line();
}
