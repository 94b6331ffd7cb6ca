// Every way the launch of the command interpreter can go wrong, end to end
// on the real program: the run must go on to its end each time, with the
// whole expected transcript, and with the interpreter's own messages where
// it writes some. The transcript is fee_row_2's (two launches: the
// calculator, then the editor); each case says what stands at the places
// of its two launch lines.
//
// The program, its runner, the transcripts and the test interpreter, which
// prints "<<launch [/c] [TEXT]>>" and exits 0, are the build's or the
// environment's (helper_paths.h).
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "child_process.h"
#include "helper_paths.h"

namespace {

namespace fs = std::filesystem;
using child_process::Options;
using child_process::Result;

// Where the launch faults are staged: a found interpreter, and the things
// COMSPEC may name that cannot be started.
class Stage {
public:
    Stage() {
        root_ = child_process::make_temp_directory("zonefee_launch.");
        const std::string fake = helper_paths::program_interpreter();
        fs::create_directory(root_ / "bin");
        fs::create_symlink(fake, root_ / "bin" / "cmd.exe");
        fs::create_directory(root_ / "a_directory");
        // Directories where cmd.exe is there but cannot be started.
        fs::create_directories(root_ / "cmd_is_a_directory" / "cmd.exe");
        fs::create_directory(root_ / "cmd_not_executable");
        write("cmd_not_executable/cmd.exe", "#!/bin/sh\necho should not run\n", 0644);
        write("not_executable", "#!/bin/sh\necho should not run\n", 0644);
        // What a relative COMSPEC would find under the working directory.
        fs::create_directory(root_ / "planted");
        write("planted/cmd.exe", "#!/bin/sh\necho planted interpreter ran\n", 0755);
        // Executable, but no program: the start fails for a reason other
        // than "not found", so no other interpreter is tried.
        write("not_a_program", "this is no program\n", 0755);
        // Causes other than "not found" and "access denied" end the launch
        // too: a name that loops, and a script whose #! interpreter is
        // missing (which posix_spawn reports as ENOENT).
        fs::create_symlink("loop", root_ / "loop");
        write("no_interpreter.sh", "#!/nonexistent/zonefee_interpreter\necho should not run\n", 0755);
        write("fails.sh", "#!/bin/sh\necho \"no such program: $2\"\necho \"cannot run $2\" >&2\nexit 9\n",
              0755);
        write("killed.sh", "#!/bin/sh\necho \"dying on $2\"\nkill -KILL $$\n", 0755);
        write("terminated.sh", "#!/bin/sh\nkill -TERM $$\n", 0755);
        write("crashes.sh", "#!/bin/sh\nkill -SEGV $$\n", 0755);
    }
    ~Stage() {
        std::error_code ignored;
        if (!root_.empty()) fs::remove_all(root_, ignored);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    std::string path(const std::string& name) const { return (root_ / name).string(); }

private:
    void write(const std::string& name, const std::string& text, mode_t mode) {
        std::ofstream(root_ / name, std::ios::binary) << text;
        chmod((root_ / name).c_str(), mode);
    }
    fs::path root_;
};

// "$X" in a variable's value stands for the stage's path X.
struct LaunchCase {
    const char* name;
    std::optional<const char*> comspec;  // nullopt: unset
    std::optional<const char*> path;
    // What stands at the two launch lines' places ("%s" is the command
    // text), and the whole of standard error.
    const char* at_launch;
    const char* errors;
    const char* directory = nullptr;  // the program's working directory
};

void PrintTo(const LaunchCase& c, std::ostream* out) { *out << c.name; }

constexpr const char* found = "<<launch [/c] [%s]>>\n";
// Longer than PATH_MAX: stat fails with ENAMETOOLONG.
const std::string name_too_long = "/" + std::string(5000, 'n');
constexpr const char* nothing = "";

const LaunchCase launch_cases[] = {
    // COMSPEC unusable because not found or access denied: cmd.exe from PATH.
    {"comspec_missing_file", "$nothing_here", "$bin", found, ""},
    {"comspec_directory", "$a_directory", "$bin", found, ""},
    {"comspec_not_executable", "$not_executable", "$bin", found, ""},
    {"comspec_empty", "", "$bin", found, ""},
    {"comspec_unset", std::nullopt, "$bin", found, ""},
    {"path_with_empty_and_missing_entries", std::nullopt, "::$nothing_here:$a_directory:$bin:", found, ""},
    // No interpreter at all: nothing is written in its place.
    {"path_empty", "$nothing_here", "", nothing, ""},
    {"path_unset", "$nothing_here", std::nullopt, nothing, ""},
    {"comspec_and_path_unset", std::nullopt, std::nullopt, nothing, ""},
    {"path_without_interpreter", std::nullopt, "$nothing_here:$a_directory", nothing, ""},
    {"comspec_not_a_program", "$not_a_program", "$bin", nothing, ""},
    {"comspec_symlink_loop", "$loop", "$bin", nothing, ""},
    {"comspec_name_too_long", name_too_long.c_str(), "$bin", nothing, ""},
    {"comspec_interpreter_missing", "$no_interpreter.sh", "$bin", nothing, ""},
    // An empty PATH entry never means the current directory, even where
    // cmd.exe stands in it.
    {"empty_path_entries_skip_the_current_directory", std::nullopt, "::", nothing, "", "$bin"},
    // Nor does a relative entry mean a directory under it.
    {"dot_path_entries_skip_the_current_directory", std::nullopt, ".:./:../bin", nothing, "", "$bin"},
    {"relative_path_entries_skip_the_working_directory", std::nullopt, "bin:./bin", nothing, "", "$"},
    // A relative COMSPEC is never looked up under the working directory:
    // it names no file, and cmd.exe comes from PATH.
    {"comspec_bare_name", "cmd.exe", "$bin", found, "", "$planted"},
    {"comspec_dot_relative", "./cmd.exe", "$bin", found, "", "$planted"},
    {"comspec_relative_path", "planted/cmd.exe", "$bin", found, "", "$"},
    {"path_entries_whose_cmd_exe_cannot_start", std::nullopt, "$cmd_is_a_directory:$cmd_not_executable:$bin",
     found, ""},
    // Started, but it fails: its own messages stand where it ran.
    {"interpreter_exits_nonzero", "$fails.sh", "$bin", "no such program: %s\n",
     "cannot run calc.exe\ncannot run notepad.exe\n"},
    {"interpreter_killed", "$killed.sh", "$bin", "dying on %s\n", ""},
    {"interpreter_terminated", "$terminated.sh", "$bin", nothing, ""},
    {"interpreter_crashes", "$crashes.sh", "$bin", nothing, ""},
};

std::string expand(const Stage& stage, const char* value) {
    std::string out;
    const std::string text = value;
    std::size_t at = 0;
    while (at < text.size()) {
        if (text[at] != '$') {
            out += text[at++];
            continue;
        }
        const std::size_t end = text.find(':', at);
        const std::size_t stop = end == std::string::npos ? text.size() : end;
        out += stage.path(text.substr(at + 1, stop - at - 1));
        at = stop;
    }
    return out;
}

std::string at_launch(const char* pattern, const char* command_text) {
    char text[256];
    std::snprintf(text, sizeof text, pattern, command_text);
    return text;
}

std::string expected_transcript(const LaunchCase& c) {
    std::string text = child_process::read_file(helper_paths::golden_dir() + "/fee_row_2.out");
    for (const char* command_text : {"calc.exe", "notepad.exe"}) {
        const std::string marker = at_launch(found, command_text);
        const std::size_t at = text.find(marker);
        if (at == std::string::npos) return "no launch of " + std::string(command_text) + " in fee_row_2.out";
        text.replace(at, marker.size(), at_launch(c.at_launch, command_text));
    }
    return text;
}

// fee_row_2's input, COMSPEC and PATH as given (nullopt: unset).
Result run_dialogue(const std::optional<std::string>& comspec, const std::optional<std::string>& path,
                    const std::string& directory = "") {
    Options options;
    options.binary = helper_paths::program();
    options.runner = helper_paths::program_runner();
    options.environment = {{"COMSPEC", comspec}, {"PATH", path}};
    options.directory = directory;
    const std::string input = child_process::read_file(helper_paths::golden_dir() + "/fee_row_2.in");
    bool fed = false;
    options.input = [&](char* buffer, std::size_t size) -> std::size_t {
        if (fed || input.size() > size) return 0;
        fed = true;
        std::memcpy(buffer, input.data(), input.size());
        return input.size();
    };
    return child_process::run(options);
}

class LaunchFault : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchFault, DialogueRunsToItsEnd) {
    const LaunchCase& c = GetParam();
    ASSERT_NE(helper_paths::program_interpreter(), "") << "no test interpreter";
    const Stage stage;
    const auto expanded = [&](const std::optional<const char*>& value) {
        return value ? std::optional<std::string>(expand(stage, *value)) : std::nullopt;
    };
    const Result run =
        run_dialogue(expanded(c.comspec), expanded(c.path), c.directory ? expand(stage, c.directory) : "");
    EXPECT_FALSE(run.timed_out);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected_transcript(c));
    EXPECT_EQ(run.errors, c.errors);
}

INSTANTIATE_TEST_SUITE_P(Launches, LaunchFault, ::testing::ValuesIn(launch_cases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// A miss along PATH must cost a look at the file, not a process start: at
// the end of 15,000 missing entries cmd.exe still starts at once. Each
// entry is short, as a variable may hold no more than 128 KiB.
TEST(LaunchSearch, LongPathCostsNoStartPerMissingEntry) {
    ASSERT_NE(helper_paths::program_interpreter(), "") << "no test interpreter";
    constexpr const char* missing = "/0";
    ASSERT_FALSE(fs::exists(missing));
    const Stage stage;
    std::string long_path;
    for (int i = 0; i < 15000; ++i) (long_path += missing) += ':';
    long_path += stage.path("bin");
    const Result short_run = run_dialogue(std::nullopt, stage.path("bin"));
    const Result long_run = run_dialogue(std::nullopt, long_path);
    const LaunchCase found_case{"", std::nullopt, std::nullopt, found, ""};
    EXPECT_EQ(short_run.output, expected_transcript(found_case));
    EXPECT_EQ(long_run.output, expected_transcript(found_case));
    EXPECT_EQ(long_run.status, 0);
    // Two launches. A process start per entry took 2.5 s for each; a stat
    // per entry takes milliseconds. The bound leaves room for a loaded
    // machine.
    const double extra = long_run.wall_seconds - short_run.wall_seconds;
    std::printf("[ measured ] two launches: PATH of 1 entry %.3f s, of 15001 entries %.3f s\n",
                short_run.wall_seconds, long_run.wall_seconds);
    EXPECT_LT(extra, 1.0);
}

}  // namespace
