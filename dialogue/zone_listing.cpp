// The zone cost table. Both listings write the very same rows and differ
// only in their header.
#include "dialogue/zone_listing.h"
#include "dialogue/zone_listing_testing.h"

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
constexpr std::string_view wide_zone_separator = "         ";     // zones from 10
// From zone 10 on the first amount is this constant, so it is written as
// the text it always is.
constexpr std::string_view wide_first_amount = "2320";
constexpr std::string_view amount_cents = ".00";
constexpr std::string_view amount_gap = "          ";

constexpr std::int32_t first_wide_zone = 10;

// The amounts of one zone. They are formed in 64 bits: from zone
// 429,496,330 on they outgrow 32.
std::int64_t narrow_first_amount(std::int32_t zone_number) {
    const std::int64_t zone = zone_number;
    return zone * zone + zone + 2360;
}

std::int64_t second_amount(std::int32_t zone_number) { return 5 * (std::int64_t{zone_number} + 20) + 1900; }

std::int64_t third_amount(std::int32_t zone_number) { return 5 * (std::int64_t{zone_number} + 2) + 1795; }

// Thirteen pieces, the line end among them; a terminal gets each at once.
// The two forms differ in the separator and the first amount.
void write_zone_row(std::int32_t zone_number) {
    if (zone_number < first_wide_zone)
        write_line_of(row_opening, " ", zone_number, narrow_zone_separator, narrow_first_amount(zone_number),
                      amount_cents, amount_gap, second_amount(zone_number), amount_cents, amount_gap,
                      third_amount(zone_number), amount_cents);
    else
        write_line_of(row_opening, " ", zone_number, wide_zone_separator, wide_first_amount, amount_cents,
                      amount_gap, second_amount(zone_number), amount_cents, amount_gap,
                      third_amount(zone_number), amount_cents);
}

}  // namespace

void print_zone_rows(std::int32_t first, std::int32_t last) {
    // Counting in 64 bits lets the loop end after zone 2147483647 without
    // stepping a 32-bit counter past its top.
    for (std::int64_t zone = first; zone <= last; ++zone) {
        // Nothing can be written any more, so the remaining rows cost no work.
        if (output_has_failed()) return;
        write_zone_row(static_cast<std::int32_t>(zone));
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
