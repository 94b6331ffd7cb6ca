// Runs the real program with piped input and no terminal, and compares all
// of standard output, launches included, with checked-in transcripts.
//
// ZONEFEE_BINARY            the program under test
// ZONEFEE_FAKE_INTERPRETER  when set, becomes COMSPEC, so each launch shows
//                           up in the transcript as a marker line
// ZONEFEE_RUNNER            optional program that starts the binary (an
//                           emulator wrapper); it gets the binary's path first
// ZONEFEE_LINE_END=crlf     the platform writes CR LF line ends
// ZONEFEE_GOLDEN_DIR        where NAME.in and NAME.out live
// ZONEFEE_UPDATE_GOLDEN=1   each run writes its output to NAME.out instead
//                           of comparing (scripts/update-golden)
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"

namespace {

using child_process::env_or_empty;
using child_process::OutputTarget;
using child_process::read_file;

std::string with_platform_line_ends(const std::string& text) {
    if (env_or_empty("ZONEFEE_LINE_END") != "crlf") return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

child_process::Result run_program(const std::string& input, OutputTarget target = OutputTarget::pipe,
                                  std::size_t keep_bytes = 0) {
    child_process::Options options;
    options.binary = env_or_empty("ZONEFEE_BINARY");
    options.runner = env_or_empty("ZONEFEE_RUNNER");
    const std::string interpreter = env_or_empty("ZONEFEE_FAKE_INTERPRETER");
    if (!interpreter.empty()) options.environment.push_back({"COMSPEC", interpreter});
    if (!input.empty()) options.input = child_process::PieceStream({{input, 1}});
    options.output = target;
    options.keep_bytes = keep_bytes;
    const child_process::Result run = child_process::run(options);
    EXPECT_FALSE(run.timed_out) << "the program did not finish in time";
    return run;
}

std::string golden(const std::string& name) { return env_or_empty("ZONEFEE_GOLDEN_DIR") + "/" + name; }

// Under an emulator its own chatter may stand on standard error.
void expect_no_messages(const child_process::Result& run) {
    if (env_or_empty("ZONEFEE_RUNNER").empty()) {
        EXPECT_EQ(run.errors, "");
    }
}

struct TranscriptCase {
    const char* name;  // NAME.in is the input, NAME.out the whole output
};

class Transcript : public ::testing::TestWithParam<TranscriptCase> {};

// The expected files hold line feeds, so only a build that writes them
// can rewrite them.
void update_transcript(const std::string& name, const std::string& output) {
    ASSERT_NE(env_or_empty("ZONEFEE_LINE_END"), "crlf") << "rewrite the transcripts from the Linux build";
    std::ofstream file(golden(name + ".out"), std::ios::binary | std::ios::trunc);
    file << output;
    file.close();
    EXPECT_TRUE(file) << "cannot write " << golden(name + ".out");
}

TEST_P(Transcript, MatchesCheckedInOutput) {
    const std::string name = GetParam().name;
    ASSERT_TRUE(std::ifstream(golden(name + ".in"))) << "no input " << golden(name + ".in");
    const std::string input = read_file(golden(name + ".in"));

    const child_process::Result run = run_program(input);
    EXPECT_EQ(run.status, 0);
    expect_no_messages(run);
    if (env_or_empty("ZONEFEE_UPDATE_GOLDEN") == "1") {
        update_transcript(name, run.output);
        return;
    }
    const std::string expected = with_platform_line_ends(read_file(golden(name + ".out")));
    ASSERT_FALSE(expected.empty()) << "no transcript " << golden(name + ".out");
    EXPECT_EQ(run.output, expected);
}

const TranscriptCase transcript_cases[] = {
    // No selection block.
    {"selection_3"},
    {"selection_0"},
    {"selection_minus_1"},
    {"selection_int_max"},
    {"selection_letter"},
    {"empty_input"},
    {"selection_and_end_on_one_line"},
    // Both listings around the separator change at zone 10.
    {"listing_project_0"},
    {"listing_project_1"},
    {"listing_project_9"},
    {"listing_project_10"},
    {"listing_project_12"},
    {"listing_project_100"},
    {"listing_reconstruction_0"},
    {"listing_reconstruction_1"},
    {"listing_reconstruction_9"},
    {"listing_reconstruction_10"},
    {"listing_reconstruction_12"},
    {"listing_reconstruction_100"},
    // The four fee variants with I = 500 and T = 2, and other inputs.
    {"fee_row_1"},
    {"fee_row_2"},
    {"fee_row_3"},
    {"fee_row_4"},
    {"fee_zero_time"},
    {"fee_zero_interest_and_time"},
    {"fee_huge_interest"},
    {"fee_interest_written_short"},
    {"fee_interest_million"},
    // Failed reads: the run goes on with the starting values.
    {"fee_letter"},
    {"end_number_letter"},
    {"everything_on_one_line"},
};

INSTANTIATE_TEST_SUITE_P(Runs, Transcript, ::testing::ValuesIn(transcript_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a reader that stops early or a full disk does to the program: it
// must still end normally, silently, with what came before intact.
TEST(OutputFaults, ClosedPipeEndsTheRunNormally) {
    const std::string expected = with_platform_line_ends(read_file(golden("selection_3.out")));
    const child_process::Result run = run_program("1\n2000000000\n", OutputTarget::pipe_closed, 100);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, 100), expected.substr(0, 100));
    expect_no_messages(run);
}

TEST(OutputFaults, FullDiskEndsTheRunNormally) {
    const child_process::Result run = run_program("1\n100000\n1\n500\n2\n", OutputTarget::dev_full);
    EXPECT_EQ(run.status, 0);
    expect_no_messages(run);
}

}  // namespace
