// The fee and interest calculator: P = I / (T x R), plus a base sum, in one
// of four variants chosen by the selection and the fee option.
#include "dialogue/fee_calculator.h"

#include <bit>
#include <cstdint>
#include <string_view>

#include "console/console_io.h"
#include "console/double_arithmetic.h"
#include "host/host_services.h"

namespace {

struct FeeVariant {
    double rate;
    double base_sum;
    std::string_view rate_notice;
    std::string_view interest_prompt;
    std::string_view principal_prefix;
    bool congratulate;
};

constexpr std::string_view fixed_rate_notice =
    "  ----> R Is Constant Which Is 24.5% , Constant Sum To Pay : ----> ";
constexpr std::string_view new_rate_notice =
    "  ----> R Is Constant Which Is 25.5% , Constant Sum To Pay : ----> ";

// Rows: project fixed sum, project new sum, reconstruction fixed sum,
// reconstruction new sum.
constexpr FeeVariant fee_variants[4] = {
    {0.245, 2000, fixed_rate_notice,
     " Enter Your Value Interest(I) <-> A Fixed Sum Of N 2,000.00 Is Mandatory :: ",
     "  ----> Principal(Amount) To Pay For School Is Now :: 2000 + ", false},
    {0.255, 2500, new_rate_notice,
     " Enter Your Value Interest(I) <-> A New Constant Sum Of N 2,500.00 Is Required For Completion :: ",
     "  ----> Principal(Amount) To Pay For School Is Now :: 2500 + ", true},
    {0.245, 2450, fixed_rate_notice,
     " Enter Your Value Interest(I) <-> A Fixed Sum Of N 2,450.00 Is Mandatory :: ",
     "  ----> Principal(Amount) To Pay For School Is Now :: 2450 + ", false},
    {0.255, 2550, new_rate_notice,
     " Enter Your Value Interest(I) <-> A New Constant Sum Of N 2,550.00 Is Required For Completion :: ",
     "  ----> Principal(Amount) To Pay For School Is Now :: 2550 + ", true},
};

constexpr std::string_view fee_prompt =
    " ----> Enter The Option 1 For Fee Calculation And Interest Or 2 Or More For Others :: ";
constexpr std::string_view values_prompt =
    " Enter These Values For Principal(Amount) To Be Paid OF I=PRT For -> P = I/RT :: ";
constexpr std::string_view time_prompt = " Enter Your Value Time(T):: ";
constexpr std::string_view amount_prefix = "  ----> Amount To Pay Is :: ";
constexpr std::string_view congratulation_line =
    " Congratulation For Participation In This Process(Intakes)------->!!!\n";
constexpr std::string_view calculator_command = "calc.exe";

// What the formula line shows and the arithmetic uses when a read fails;
// an unread fee option is anything but 1.
constexpr std::int32_t unread_fee_option = 0;
constexpr double unread_interest = 0;
constexpr double unread_time = 0;

// An invalid operation (0 / 0, infinity / infinity) gives the processor's
// default not-a-number: x86's has the sign set and shows as "-1.#IND", ARM's
// and s390x's do not. The reads never store a not-a-number, so any here is
// ours, and every processor gets x86's.
constexpr double x86_default_nan = std::bit_cast<double>(std::uint64_t{0xfff8000000000000});

double with_x86_nan(double value) { return value != value ? x86_default_nan : value; }

const FeeVariant& choose_variant(std::int32_t selection, std::int32_t fee_option) {
    const int first_row = selection == 1 ? 0 : 2;
    return fee_variants[first_row + (fee_option == 1 ? 0 : 1)];
}

}  // namespace

void run_fee_calculation(std::int32_t selection) {
    write_line(fee_prompt);
    std::int32_t fee_option = unread_fee_option;
    read_integer(fee_option);
    const FeeVariant& variant = choose_variant(selection, fee_option);

    write_line(values_prompt);
    write_line(variant.rate_notice);
    write_line(variant.interest_prompt);
    double interest = unread_interest;
    read_real(interest);
    write_line(time_prompt);
    double time_value = unread_time;
    read_real(time_value);

    write_text(variant.principal_prefix);
    write_real(interest);
    write_text(" / ");
    write_text("(");
    write_real(time_value);
    write_text(" x ");
    write_real(variant.rate);
    write_text(")");
    end_line();

    const double principal = with_x86_nan(interest / (time_value * variant.rate));
    write_text(variant.principal_prefix);
    write_real(principal);
    end_line();

    const double amount_to_pay = with_x86_nan(principal + variant.base_sum);
    write_text(amount_prefix);
    write_real(amount_to_pay);
    end_line();

    run_command(calculator_command);
    if (variant.congratulate) write_plain_line(congratulation_line);
    write_blank_line();
}
