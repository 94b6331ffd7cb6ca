// The child runner that the end-to-end tests stand on: every way through a
// run, a failed start included, closes what it opened and reaps its child.
#include "child_process.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using child_process::Options;
using child_process::OutputTarget;
using child_process::Result;

int open_descriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) count += fcntl(fd, F_GETFD) != -1;
    return count;
}

bool no_children_left() {
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

Options shell(const std::string& script, OutputTarget output = OutputTarget::pipe) {
    Options options;
    options.binary = "/bin/sh";
    options.arguments = {"-c", script};
    options.output = output;
    return options;
}

struct RunCase {
    const char* name;
    Options options;
    int status;
    const char* output;  // how the output begins
    const char* errors;  // the child's standard error, or why it did not start
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

RunCase with_limit(RunCase c, std::chrono::seconds limit) {
    c.options.time_limit = limit;
    return c;
}

RunCase missing_binary() {
    RunCase c{"missing_binary", shell(""), -1, "",
              "cannot start /nonexistent/program: No such file or directory"};
    c.options.binary = "/nonexistent/program";
    return c;
}

RunCase unopenable_file() {
    RunCase c{"unopenable_file", shell("echo lost", OutputTarget::file), -1, "",
              "cannot open the output: No such file or directory"};
    c.options.output_file = "/nonexistent/directory/out";
    return c;
}

RunCase fed_input() {
    RunCase c{"fed_input", shell("cat"), 0, "one\ntwo\n", ""};
    c.options.input = child_process::PieceStream({{"one\n"}, {"two\n"}});
    return c;
}

RunCase reader_gone() {
    RunCase c{"reader_gone", shell("yes", OutputTarget::pipe_closed), 128 + SIGPIPE, "y\ny\n", ""};
    c.options.keep_bytes = 4;
    return c;
}

const RunCase run_cases[] = {
    {"pipe", shell("echo out; echo err >&2; exit 3"), 3, "out\n", "err\n"},
    // Raw mode: the line feed stays as it is.
    {"terminal", shell("echo out", OutputTarget::terminal), 0, "out\n", ""},
    {"null_device", shell("echo out", OutputTarget::dev_null), 0, "", ""},
    fed_input(),
    reader_gone(),
    with_limit({"timed_out", shell("exec sleep 30"), 128 + SIGKILL, "", ""}, std::chrono::seconds(1)),
    missing_binary(),
    unopenable_file(),
};

class ChildRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(ChildRun, EndsCleanly) {
    const RunCase& c = GetParam();
    const int before = open_descriptors();
    const Result result = child_process::run(c.options);
    EXPECT_EQ(result.status, c.status) << result.errors;
    EXPECT_EQ(result.output.substr(0, std::string(c.output).size()), c.output);
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(open_descriptors(), before);
    EXPECT_TRUE(no_children_left());
}

INSTANTIATE_TEST_SUITE_P(Runs, ChildRun, ::testing::ValuesIn(run_cases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

// With too few descriptors left the run fails at each of its steps in
// turn, then starts; none of them leaves a descriptor open. The limit
// only bounds new descriptors: those below it are filled up, and then
// `spare` of them freed.
TEST(ChildRun, NoDescriptorLeftWhenTheyRunOut) {
    constexpr int limit = 64;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int before = open_descriptors();
    bool started = false;
    for (std::size_t spare = 0; spare <= 12 && !started; ++spare) {
        SCOPED_TRACE("spare descriptors: " + std::to_string(spare));
        rlimit tight = saved;
        tight.rlim_cur = limit;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        std::vector<int> fillers;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);
        for (std::size_t i = 0; i < spare && !fillers.empty(); ++i) {
            close(fillers.back());
            fillers.pop_back();
        }
        const Result result = child_process::run(shell("echo out", OutputTarget::terminal));
        for (const int fd : fillers) close(fd);
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
        started = result.status == 0;
        if (!started) {
            EXPECT_NE(result.errors, "");
        }
        EXPECT_EQ(open_descriptors(), before);
        EXPECT_TRUE(no_children_left());
    }
    EXPECT_TRUE(started);
}

}  // namespace
