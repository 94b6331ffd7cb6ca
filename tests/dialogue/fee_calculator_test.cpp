#include "dialogue/fee_calculator.h"

#include <cstdint>
#include <string>

#include "tests/support/dialogue_fixture.h"

namespace {

using FeeCalculation = CapturedConsole;

constexpr const char* congratulation =
    " Congratulation For Participation In This Process(Intakes)------->!!!\n";

struct VariantCase {
    std::int32_t selection;
    const char* fee_option;  // as typed
    const char* rate_notice_percent;
    const char* amount_line;
    bool congratulated;
};

// Only a fee option equal to 1 picks the fixed sum; "2 Or More" is not
// what is tested.
const VariantCase variant_cases[] = {
    {1, "1", "24.5%", "  ----> Amount To Pay Is :: 3020.41\n", false},
    {1, "0", "25.5%", "  ----> Amount To Pay Is :: 3480.39\n", true},
    {1, "2", "25.5%", "  ----> Amount To Pay Is :: 3480.39\n", true},
    {1, "7", "25.5%", "  ----> Amount To Pay Is :: 3480.39\n", true},
    {1, "-1", "25.5%", "  ----> Amount To Pay Is :: 3480.39\n", true},
    {2, "1", "24.5%", "  ----> Amount To Pay Is :: 3470.41\n", false},
    {2, "0", "25.5%", "  ----> Amount To Pay Is :: 3530.39\n", true},
    {2, "01", "24.5%", "  ----> Amount To Pay Is :: 3470.41\n", false},
};

TEST_F(FeeCalculation, FeeOptionChoosesTheVariant) {
    for (const VariantCase& c : variant_cases) {
        output.clear();
        type(std::string(c.fee_option) + "\n500\n2\n");
        run_fee_calculation(c.selection);
        const std::string where = std::to_string(c.selection) + "/" + c.fee_option;
        EXPECT_NE(output.find(std::string("Which Is ") + c.rate_notice_percent), std::string::npos) << where;
        EXPECT_NE(output.find(c.amount_line), std::string::npos) << where;
        EXPECT_EQ(output.find(congratulation) != std::string::npos, c.congratulated) << where;
        EXPECT_EQ(output.substr(output.size() - 3), "  \n") << where;
    }
}

struct ArithmeticCase {
    const char* interest;
    const char* time;
    const char* principal;
    const char* amount;
};

// Infinities and not-a-numbers pass through the sum unchanged. A subnormal
// time tells I / (T x R) from I / T / R, as T x R keeps fewer bits; the
// reader makes it 1e-322 by dividing 1e-302 by ten for each further zero.
const ArithmeticCase arithmetic_cases[] = {
    {"1", "1", "4.08163", "2004.08"},
    {"12.25", "0.5", "100", "2100"},
    {"500", "-2", "-1020.41", "979.592"},
    {"-500", "2", "-1020.41", "979.592"},
    {"0.001", "1000", "4.08163e-006", "2000"},
    {"-500", "0", "-1.#INF", "-1.#INF"},
    {"0", "0", "-1.#IND", "-1.#IND"},
    {"1e-300", "0.0000000000000000000001e-300", "4.04805e+022", "4.04805e+022"},
    // Forty digits: the four left out take the value past the largest double.
    {"1000000000000000000000000000000000000000e272", "1000000000000000000000000000000000000000e272",
     "-1.#IND", "-1.#IND"},
};

TEST_F(FeeCalculation, PrincipalAndAmount) {
    const std::string prefix = "  ----> Principal(Amount) To Pay For School Is Now :: 2000 + ";
    for (const ArithmeticCase& c : arithmetic_cases) {
        output.clear();
        type(std::string("1\n") + c.interest + "\n" + c.time + "\n");
        run_fee_calculation(1);
        const std::string where = std::string(c.interest) + " / " + c.time;
        EXPECT_NE(output.find(prefix + c.principal + "\n"), std::string::npos) << where;
        EXPECT_NE(output.find(std::string("  ----> Amount To Pay Is :: ") + c.amount + "\n"),
                  std::string::npos)
            << where;
    }
}

struct RoundingCase {
    std::int32_t selection;
    const char* fee_option;
    const char* interest;
    const char* time;
    const char* principal_line;
    const char* amount_line;
};

// T x R and the quotient each round to double. Kept wider between the two
// steps (x87), these write 6.91866e+006 and 10.1563.
const RoundingCase rounding_cases[] = {
    {2, "1", "4237676.1875", "2.5", "2450 + 6.91865e+006\n", ":: 6.9211e+006\n"},
    {2, "2", "6.63", "2.56", "2550 + 10.1562\n", ":: 2560.16\n"},
};

TEST_F(FeeCalculation, EachStepRoundsToDouble) {
    for (const RoundingCase& c : rounding_cases) {
        output.clear();
        type(std::string(c.fee_option) + "\n" + c.interest + "\n" + c.time + "\n");
        run_fee_calculation(c.selection);
        const std::string where = std::string(c.interest) + " / " + c.time;
        EXPECT_NE(output.find(std::string("To Pay For School Is Now :: ") + c.principal_line),
                  std::string::npos)
            << where << "\n"
            << output;
        EXPECT_NE(output.find(std::string("  ----> Amount To Pay Is ") + c.amount_line), std::string::npos)
            << where << "\n"
            << output;
    }
}

}  // namespace
