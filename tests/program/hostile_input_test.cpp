// Hostile input and output faults, end to end on the real program. Input is
// streamed from a generator through a pipe; every run's time and peak
// memory are measured and printed. Memory must stay under a fixed cap
// whatever the input's size, and time must grow no more than linearly: a
// run at full size is compared with one at a quarter, with a wide factor,
// never against a tight clock.
//
// The peak is the program's own: its interpreter, started for the editor
// after the last read, notes the parent's VmHWM. The child's ru_maxrss from
// wait4 is printed beside it, but Linux carries the high-water mark over
// exec, so that one also counts this test's own size at the spawn.
//
// The program and the transcripts are the build's or the environment's
// (helper_paths.h).
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.h"
#include "helper_paths.h"

namespace {

using child_process::Options;
using child_process::OutputTarget;
using child_process::Piece;
using child_process::PieceStream;
using child_process::Result;

#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized = true;
#else
constexpr bool sanitized = false;
#endif
#else
constexpr bool sanitized = false;
#endif

constexpr long memory_cap_kib = 16 * 1024;
// Time at full size against a quarter: linear growth gives 4; the slack
// absorbs start-up and a loaded machine.
constexpr double linear_factor = 10;
constexpr double linear_slack_seconds = 1.0;

std::string golden(const std::string& name) {
    return child_process::read_file(helper_paths::golden_dir() + "/" + name);
}

// The interpreter writes nothing, so the transcript has no launch lines.
std::string without_launches(const std::string& transcript) {
    std::string out;
    std::size_t start = 0;
    while (start < transcript.size()) {
        std::size_t end = transcript.find('\n', start);
        end = end == std::string::npos ? transcript.size() : end + 1;
        if (transcript.compare(start, 8, "<<launch") != 0) out.append(transcript, start, end - start);
        start = end;
    }
    return out;
}

// Where the peak comes from: Linux's per-process status file and its VmHWM
// line. A port to a system without it replaces the probe's script.
constexpr const char* peak_source = "/proc/PID/status (Linux), line VmHWM";

// An interpreter that appends its parent's peak resident size, in KiB, to
// $ZONEFEE_PEAK_FILE; shell built-ins only.
class PeakProbe {
public:
    PeakProbe() {
        directory_ = child_process::make_temp_directory("zonefee_hostile.");
        if (directory_.empty()) return;
        interpreter_ = directory_ + "/peak.sh";
        std::ofstream(interpreter_)
            << "#!/bin/sh\n"
               "while read -r key value unit; do\n"
               "    [ \"$key\" = VmHWM: ] && echo \"$value\" >>\"$ZONEFEE_PEAK_FILE\"\n"
               "done </proc/$PPID/status\n";
        std::filesystem::permissions(interpreter_, std::filesystem::perms::owner_all);
    }
    ~PeakProbe() {
        std::error_code ignored;
        if (!directory_.empty()) std::filesystem::remove_all(directory_, ignored);
    }
    PeakProbe(const PeakProbe&) = delete;
    PeakProbe& operator=(const PeakProbe&) = delete;

    const std::string& interpreter() const { return interpreter_; }
    std::string next_file() { return directory_ + "/peak." + std::to_string(++runs_); }

private:
    std::string directory_;
    std::string interpreter_;
    int runs_ = 0;
};

struct ProgramRun : Result {
    long own_peak_kib = -1;  // -1: the interpreter never reported
};

// `options` gives the input and how the streams behave; the binary and the
// interpreter are filled in here.
ProgramRun run_with(Options options) {
    static PeakProbe probe;
    const std::string peak_file = probe.next_file();
    options.binary = helper_paths::program();
    options.environment = {{"COMSPEC", probe.interpreter()}, {"ZONEFEE_PEAK_FILE", peak_file}};
    ProgramRun run{child_process::run(options)};
    std::ifstream peaks(peak_file);
    for (long value = 0; peaks >> value;) run.own_peak_kib = std::max(run.own_peak_kib, value);
    return run;
}

ProgramRun run_program(child_process::InputGenerator input, OutputTarget target = OutputTarget::pipe,
                       std::size_t keep_bytes = 0) {
    Options options;
    options.input = std::move(input);
    options.output = target;
    options.keep_bytes = keep_bytes;
    return run_with(std::move(options));
}

void print_measure(const std::string& name, std::size_t input_bytes, const ProgramRun& run) {
    std::printf(
        "[ measured ] %-34s input %10zu bytes  wall %5.2f s  cpu %5.2f s  peak %6ld KiB"
        "  (ru_maxrss %ld KiB)\n",
        name.c_str(), input_bytes, run.wall_seconds, run.cpu_seconds, run.own_peak_kib, run.peak_rss_kib);
    std::fflush(stdout);
}

// The cap; a sanitizer's runtime and shadow memory come on top of it.
long memory_limit_kib() {
    static const long limit = [] {
        if (!sanitized) return memory_cap_kib;
        const ProgramRun baseline = run_program({});
        print_measure("baseline (empty input)", 0, baseline);
        return baseline.own_peak_kib + memory_cap_kib;
    }();
    return limit;
}

void expect_normal_end(const ProgramRun& run) {
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.errors, "");
    EXPECT_GT(run.own_peak_kib, 0) << "the interpreter did not report the peak; it reads " << peak_source;
    EXPECT_LE(run.own_peak_kib, memory_limit_kib());
}

// --- Hostile input --------------------------------------------------------------

// One hostile field inside an otherwise ordinary run. Most stand at the
// interest prompt of fee_row_1 (selection 1, end number 1, fee option 1,
// I, then a time of 2), and the expected transcript is fee_row_1's with
// the result lines' ends replaced.
struct HostileCase {
    const char* name;
    std::size_t full_size;  // bytes of the hostile part
    std::function<std::vector<Piece>(std::size_t size)> input;
    const char* golden;  // NAME.out
    std::vector<std::pair<std::string, std::string>> replacements;
};

void PrintTo(const HostileCase& c, std::ostream* out) { *out << c.name; }

std::vector<Piece> join(std::vector<Piece> a, const std::vector<Piece>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Piece> as_interest(std::vector<Piece> field) {
    return join(join({{"1\n1\n1\n"}}, field), {{"\n2\n"}});
}

// fee_row_1's three result lines with I = formula's first number.
std::vector<std::pair<std::string, std::string>> results(const std::string& formula,
                                                         const std::string& principal,
                                                         const std::string& amount) {
    const std::string prefix = "  ----> Principal(Amount) To Pay For School Is Now :: 2000 + ";
    return {{prefix + "500 / (2 x 0.245)\n", prefix + formula + "\n"},
            {prefix + "1020.41\n", prefix + principal + "\n"},
            {"  ----> Amount To Pay Is :: 3020.41\n", "  ----> Amount To Pay Is :: " + amount + "\n"}};
}

const HostileCase hostile_cases[] = {
    // 36 digits are used, the rest only scale: the interest overflows.
    {"interest_of_1e8_digits", 100'000'000,
     [](std::size_t n) { return as_interest(child_process::repeated('9', n)); }, "fee_row_1",
     results("1.#INF / (2 x 0.245)", "1.#INF", "1.#INF")},
    // Each zero after the first scales down once: the interest becomes 0.
    {"1e8_zeros_after_point", 100'000'000,
     [](std::size_t n) {
         return as_interest(join({{"0."}}, join(child_process::repeated('0', n), {{"5"}})));
     },
     "fee_row_1", results("0 / (2 x 0.245)", "0", "2000")},
    // Leading exponent zeros count as one: 5e...02 is 500.
    {"exponent_of_1e7_zeros",
     10'000'000,
     [](std::size_t n) {
         return as_interest(join({{"5e"}}, join(child_process::repeated('0', n), {{"2"}})));
     },
     "fee_row_1",
     {}},
    // Eight exponent digits are used, the rest consumed: zero stays zero.
    {"exponent_of_1e7_nines", 10'000'000,
     [](std::size_t n) { return as_interest(join({{"0e"}}, child_process::repeated('9', n))); }, "fee_row_1",
     results("0 / (2 x 0.245)", "0", "2000")},
    // Whitespace of every kind, across lines, before the interest.
    {"1GB_whitespace_before_number",
     1'000'000'000,
     [](std::size_t n) {
         const std::string kinds = " \t\n\v\f\r";
         std::string block;
         while (block.size() < (1 << 16)) block += kinds;
         block.resize(1 << 16);
         return as_interest({{block, n / block.size()}, {std::string(n % block.size(), ' '), 1}, {"500"}});
     },
     "fee_row_1",
     {}},
    // An end number far out of range: its digits are consumed, the read
    // fails, and the run goes on as after a letter there.
    {"end_number_of_1e8_digits",
     100'000'000,
     [](std::size_t n) {
         return join(join({{"1\n"}}, child_process::repeated('7', n)), {{"\n1\n500\n2\n"}});
     },
     "end_number_letter",
     {}},
};

std::string expected_transcript(const HostileCase& c) {
    std::string text = without_launches(golden(std::string(c.golden) + ".out"));
    for (const auto& [from, to] : c.replacements) {
        const std::size_t at = text.find(from);
        if (at == std::string::npos) return "no line \"" + from + "\" in " + c.golden;
        text.replace(at, from.size(), to);
    }
    return text;
}

class HostileInput : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileInput, RunsToTheEndInBoundedMemoryAndLinearTime) {
    const HostileCase& c = GetParam();
    const std::string expected = expected_transcript(c);
    double cpu_at[2] = {0, 0};
    const std::size_t sizes[2] = {c.full_size / 4, c.full_size};
    for (int i = 0; i < 2; ++i) {
        const ProgramRun run = run_program(PieceStream(c.input(sizes[i])));
        print_measure(std::string(c.name) + (i == 0 ? " (1/4)" : ""), run.input_fed, run);
        expect_normal_end(run);
        EXPECT_EQ(run.output, expected);
        // The hostile part went through the program's input.
        EXPECT_GE(run.input_fed, sizes[i]);
        cpu_at[i] = run.cpu_seconds;
    }
    EXPECT_LE(cpu_at[1], linear_factor * cpu_at[0] + linear_slack_seconds)
        << "a quarter of the input took " << cpu_at[0] << " s of CPU, all of it " << cpu_at[1] << " s";
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileInput, ::testing::ValuesIn(hostile_cases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// Random bytes wherever a number is expected: the run still goes to its
// end, with the closing lines and the key prompt last. The generator's
// sequence is fixed by the standard, so each seed is the same run
// everywhere (none of them picks a listing of millions of rows).
class RandomBytes {
public:
    RandomBytes(std::uint32_t seed, std::size_t size, bool number_like)
        : random_(seed), left_(size), number_like_(number_like) {}

    std::size_t operator()(char* buffer, std::size_t size) {
        static constexpr char alphabet[] = "0123456789+-.eE \n\t";
        const std::size_t count = std::min(size, left_);
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = static_cast<unsigned char>(random_());
            buffer[i] = number_like_ ? alphabet[byte % (sizeof alphabet - 1)] : static_cast<char>(byte);
        }
        left_ -= count;
        return count;
    }

private:
    std::minstd_rand random_;
    std::size_t left_;
    bool number_like_;
};

TEST(HostileInput, RandomBytesEndTheRunNormally) {
    // Every transcript ends with the key prompt.
    const std::string transcript = golden("selection_3.out");
    ASSERT_FALSE(transcript.empty());
    const std::string key_prompt = transcript.substr(transcript.rfind('\n', transcript.size() - 2) + 1);
    const std::string banner = transcript.substr(0, 1000);
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        const bool number_like = seed % 2 == 0;
        const ProgramRun run = run_program(RandomBytes(seed, 16 << 20, number_like));
        print_measure("random " + std::string(number_like ? "number bytes" : "binary") + " seed " +
                          std::to_string(seed),
                      run.input_fed, run);
        expect_normal_end(run);
        EXPECT_EQ(run.output.substr(0, banner.size()), banner);
        ASSERT_GE(run.output.size(), key_prompt.size());
        EXPECT_EQ(run.output.substr(run.output.size() - key_prompt.size()), key_prompt);
    }
}

// --- Output faults --------------------------------------------------------------

// A reader that goes away, as `| head -c N`, in the middle of a listing of
// two billion rows: the run ends at once with status 0, and every byte
// before the fault is the one expected.
TEST(OutputFaults, ClosedPipeDuringAHugeListing) {
    // Up to row 100 the listing is the same for any larger end number.
    const std::string expected = without_launches(golden("listing_project_100.out"));
    for (const std::size_t keep : {std::size_t{0}, std::size_t{100}, std::size_t{5000}}) {
        const ProgramRun run =
            run_program(PieceStream({{"1\n2000000000\n1\n500\n2\n"}}), OutputTarget::pipe_closed, keep);
        print_measure("closed pipe after " + std::to_string(keep) + " bytes", run.input_fed, run);
        expect_normal_end(run);
        ASSERT_GE(run.output.size(), keep);
        EXPECT_EQ(run.output.substr(0, keep), expected.substr(0, keep));
        EXPECT_LT(run.wall_seconds, 30.0);
    }
}

TEST(OutputFaults, FullDeviceDuringAHugeListing) {
    const ProgramRun run = run_program(PieceStream({{"1\n2000000000\n1\n500\n2\n"}}), OutputTarget::dev_full);
    print_measure("/dev/full", run.input_fed, run);
    expect_normal_end(run);
    EXPECT_LT(run.wall_seconds, 30.0);
}

// --- Non-blocking streams ---------------------------------------------------------

// A parent may share its pipes with the program and leave them
// non-blocking. A stream that is not ready yet must be waited for: no byte
// is lost and no pause is taken for the end of input. Each run must give
// what the same input gives through ordinary pipes.
struct PacingCase {
    const char* name;
    const char* input;
    std::chrono::milliseconds input_delay;
    std::chrono::milliseconds output_pause;
};

void PrintTo(const PacingCase& c, std::ostream* out) { *out << c.name; }

using namespace std::chrono_literals;

// 20000 rows make 1.6 MB, many times what a pipe holds.
const PacingCase pacing_cases[] = {
    {"late_input", "1\n1\n2\n500\n2\n", 500ms, 0ms},
    {"reader_pausing_during_a_listing", "1\n20000\n1\n500\n2\n", 0ms, 1000ms},
    {"late_input_and_pausing_reader", "1\n20000\n1\n500\n2\n", 500ms, 1000ms},
};

class NonBlockingStreams : public ::testing::TestWithParam<PacingCase> {};

TEST_P(NonBlockingStreams, LoseNothingAndEndOnlyAtTheEnd) {
    const PacingCase& c = GetParam();
    const ProgramRun plain = run_program(PieceStream({{c.input}}));
    expect_normal_end(plain);
    Options options;
    options.input = PieceStream({{c.input}});
    options.nonblocking_pipes = true;
    options.input_delay = c.input_delay;
    options.output_pause = c.output_pause;
    const ProgramRun paced = run_with(std::move(options));
    print_measure(std::string("non-blocking, ") + c.name, paced.input_fed, paced);
    expect_normal_end(paced);
    EXPECT_EQ(paced.output.size(), plain.output.size());
    EXPECT_TRUE(paced.output == plain.output) << "the outputs differ";
}

INSTANTIATE_TEST_SUITE_P(Pacings, NonBlockingStreams, ::testing::ValuesIn(pacing_cases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
