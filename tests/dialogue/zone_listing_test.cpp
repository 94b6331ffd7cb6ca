/*
 * Checks the text of the zone table, from single rows to whole runs, and how its pieces reach the
 * output sink. Most tests let the fixture collect what is printed in output and compare it whole,
 * so a changed space or digit fails them. Two tests install their own sink instead, one recording
 * each call and one refusing it. Expected rows come either from literals or from integer formulas
 * worked out in 64 bits.
 */
#include "dialogue/zone_listing_testing.h"

#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/dialogue_fixture.h"

namespace {

using ZoneListing = CapturedConsole;

// text leaves out the line end, which the test appends before comparing.
struct RowCase {
    std::int32_t zone;
    const char* text;
};

// Rows around the separator change, the widening amounts, and the zones
// where the amounts outgrow 32 bits.
const RowCase row_cases[] = {
    {1, " -> Zone Reg. No. ::  =>  1          2362.00          2005.00          1810.00"},
    {9, " -> Zone Reg. No. ::  =>  9          2450.00          2045.00          1850.00"},
    {10, " -> Zone Reg. No. ::  =>  10         2320.00          2050.00          1855.00"},
    {100, " -> Zone Reg. No. ::  =>  100         2320.00          2500.00          2305.00"},
    {1000, " -> Zone Reg. No. ::  =>  1000         2320.00          7000.00          6805.00"},
    {429496329,
     " -> Zone Reg. No. ::  =>  429496329         2320.00          2147483645.00          2147483450.00"},
    {429496330,
     " -> Zone Reg. No. ::  =>  429496330         2320.00          2147483650.00          2147483455.00"},
    {429496369,
     " -> Zone Reg. No. ::  =>  429496369         2320.00          2147483845.00          2147483650.00"},
    {2147483647,
     " -> Zone Reg. No. ::  =>  2147483647         2320.00          10737420235.00          10737420040.00"},
};

TEST_F(ZoneListing, RowTexts) {
    for (const RowCase& c : row_cases) {
        // Printed text accumulates in output, so each case must start from an empty string.
        output.clear();
        // Both bounds are inclusive, so passing the same zone twice prints exactly one row.
        print_zone_rows(c.zone, c.zone);
        EXPECT_EQ(output, std::string(c.text) + "\n") << "zone " << c.zone;
    }
}

// Rows written in one run, against rows built here from the formulas: the
// ranges cross every place where a number of the row gains a digit.
TEST_F(ZoneListing, RunsOfRowsFollowTheFormulas) {
    struct Range {
        std::int32_t first;
        std::int32_t last;
    };
    // The ranges at 1595 and 19595 straddle amounts gaining a digit: 5 x 1600 + 2000 and 5 x 1639
    // + 1805 are both 10000. The one at 1999999595 does the same at ten billion.
    const Range ranges[] = {
        {1, 120},
        {995, 1005},
        {1595, 1645},
        {9995, 10005},
        {19595, 19645},
        {1999999595, 1999999645},
        {1999999995, 2000000005},
        {2147483600, 2147483647},
    };
    for (const Range& range : ranges) {
        std::string expected;
        // A 64-bit counter can step past 2147483647 and end the loop, where a 32-bit one would
        // overflow. It also keeps 5 * zone from overflowing.
        for (std::int64_t zone = range.first; zone <= range.last; ++zone) {
            // Zone 9 gives 81 + 9 + 2360 = 2450; from zone 10 on the first amount stays at 2320.
            const std::int64_t first = zone < 10 ? zone * zone + zone + 2360 : 2320;
            // Ten spaces follow a one-digit zone and nine a longer one, so zones 9 and 10 line up
            // while zone 100 pushes its row one column right.
            expected += " -> Zone Reg. No. ::  =>  " + std::to_string(zone) +
                        (zone < 10 ? "          " : "         ") + std::to_string(first) + ".00          " +
                        std::to_string(5 * zone + 2000) + ".00          " + std::to_string(5 * zone + 1805) +
                        ".00\n";
        }
        output.clear();
        print_zone_rows(range.first, range.last);
        EXPECT_EQ(output, expected) << "zones " << range.first << " to " << range.last;
    }
}

// The last zone is the largest 32-bit value, so a signed 32-bit counter cannot be stepped once
// more after it. Exactly three rows must appear.
TEST_F(ZoneListing, LoopEndsAtTheTopOfTheRange) {
    print_zone_rows(2147483645, 2147483647);
    EXPECT_EQ(
        output,
        " -> Zone Reg. No. ::  =>  2147483645         2320.00          10737420225.00          10737420030.00\n"
        " -> Zone Reg. No. ::  =>  2147483646         2320.00          10737420230.00          10737420035.00\n"
        " -> Zone Reg. No. ::  =>  2147483647         2320.00          10737420235.00          10737420040.00\n");
}

// An end number below one still prints the heading and the two closing lines, with nothing between
// them.
TEST_F(ZoneListing, NoRowsBelowOne) {
    for (std::int32_t end_number : {0, -1, INT32_MIN}) {
        output.clear();
        print_zone_listing(2, end_number);
        EXPECT_EQ(
            output,
            " ->     Zone Reg. No. ::         Reconstruction Sum ::  Remodleing Cost ::  Renovation Fee :: \n"
            "  \n"
            "  \n")
            << "end number " << end_number;
    }
}

// Toward a terminal each of a row's pieces is handed over at once.
TEST_F(ZoneListing, TerminalGetsEachPieceOfARow) {
    std::vector<std::string> calls;
    // Capturing nothing lets the lambda convert to a plain function pointer, so the vector travels
    // through context. Each piece is copied into its own string, and the entries therefore show
    // where one call ended and the next began.
    const auto keep = [](void* context, const char* bytes, std::size_t size) {
        static_cast<std::vector<std::string>*>(context)->emplace_back(bytes, size);
        return true;
    };
    use_output_sink({keep, &calls, true});
    // Zones 9 and 10 cover both separator widths and both ways of forming the first amount.
    print_zone_rows(9, 10);
    EXPECT_EQ(calls, (std::vector<std::string>{" -> Zone Reg. No. ::  => ",
                                               " ",
                                               "9",
                                               "          ",
                                               "2450",
                                               ".00",
                                               "          ",
                                               "2045",
                                               ".00",
                                               "          ",
                                               "1850",
                                               ".00",
                                               "\n",  //
                                               " -> Zone Reg. No. ::  => ",
                                               " ",
                                               "10",
                                               "         ",
                                               "2320",
                                               ".00",
                                               "          ",
                                               "2050",
                                               ".00",
                                               "          ",
                                               "1855",
                                               ".00",
                                               "\n"}));
}

// Shared with refuse, which ignores its context, so a test must reset it before counting.
std::size_t sink_calls = 0;
bool refuse(void*, const char*, std::size_t) {
    ++sink_calls;
    return false;
}

TEST_F(ZoneListing, FailedOutputCostsNoFurtherWork) {
    use_output_sink({&refuse, nullptr, false});
    sink_calls = 0;
    // Two billion rows would take minutes if each were still formatted.
    print_zone_listing(1, INT32_MAX);
    EXPECT_TRUE(output_has_failed());
    // One refused call is the limit: the failed piece is not retried, and neither later rows nor
    // the closing lines reach the sink.
    EXPECT_EQ(sink_calls, 1u);
}

}  // namespace
