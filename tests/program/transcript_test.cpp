// Runs the real program with piped input and no terminal, and compares all
// of standard output, launches included, with checked-in transcripts: every
// NAME.in in the golden directory with its NAME.out.
//
// The program, its runner, the interpreter and the transcripts' directory
// are the build's, or the environment's (helper_paths.h). Also:
// ZONEFEE_LINE_END=crlf     the platform writes CR LF line ends
// ZONEFEE_UPDATE_GOLDEN=1   each run writes its output to NAME.out instead
//                           of comparing (scripts/update-golden)
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "helper_paths.h"

namespace {

using child_process::env_or_empty;
using child_process::OutputTarget;
using child_process::read_file;

using helper_paths::golden_dir;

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
    options.binary = helper_paths::program();
    options.runner = helper_paths::program_runner();
    const std::string interpreter = helper_paths::program_interpreter();
    if (!interpreter.empty()) options.environment.push_back({"COMSPEC", interpreter});
    if (!input.empty()) options.input = child_process::PieceStream({{input, 1}});
    options.output = target;
    options.keep_bytes = keep_bytes;
    const child_process::Result run = child_process::run(options);
    EXPECT_FALSE(run.timed_out) << "the program did not finish in time";
    return run;
}

std::string golden(const std::string& name) { return golden_dir() + "/" + name; }

// Under an emulator its own chatter may stand on standard error.
void expect_no_messages(const child_process::Result& run) {
    if (helper_paths::program_runner().empty()) {
        EXPECT_EQ(run.errors, "");
    }
}

// NAME.in is the input, NAME.out the whole output. A name with only one of
// the two is still listed, so that its test fails.
std::vector<std::string> transcript_names() {
    std::set<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(golden_dir(), error)) {
        const std::filesystem::path& path = entry.path();
        if (path.extension() == ".in" || path.extension() == ".out") names.insert(path.stem().string());
    }
    return {names.begin(), names.end()};
}

class Transcript : public ::testing::TestWithParam<std::string> {};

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
    const std::string name = GetParam();
    ASSERT_TRUE(std::ifstream(golden(name + ".in"))) << "no input " << golden(name + ".in");
    // A new NAME.in gets its NAME.out from scripts/update-golden.
    const bool updating = env_or_empty("ZONEFEE_UPDATE_GOLDEN") == "1";
    ASSERT_TRUE(updating || std::ifstream(golden(name + ".out")))
        << "no transcript " << golden(name + ".out") << " for " << golden(name + ".in")
        << ": write it with scripts/update-golden";
    const std::string input = read_file(golden(name + ".in"));

    const child_process::Result run = run_program(input);
    EXPECT_EQ(run.status, 0);
    expect_no_messages(run);
    if (updating) {
        update_transcript(name, run.output);
        return;
    }
    const std::string expected = with_platform_line_ends(read_file(golden(name + ".out")));
    ASSERT_FALSE(expected.empty()) << "empty transcript " << golden(name + ".out");
    EXPECT_EQ(run.output, expected);
}

INSTANTIATE_TEST_SUITE_P(Runs, Transcript, ::testing::ValuesIn(transcript_names()),
                         [](const auto& test_case) { return test_case.param; });

// A wrong golden directory would otherwise leave nothing to compare.
TEST(Transcripts, AreFound) {
    EXPECT_FALSE(transcript_names().empty()) << "no NAME.in or NAME.out in '" << golden_dir() << "'";
}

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
