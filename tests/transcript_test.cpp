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
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

extern char** environ;

namespace {

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string with_platform_line_ends(const std::string& text) {
    if (env_or_empty("ZONEFEE_LINE_END") != "crlf") return text;
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

enum class OutputTarget { pipe, pipe_closed_early, dev_full };

struct ProgramRun {
    std::string output;
    std::string errors;
    int status = -1;  // exit status, or 128 + signal
};

// Feeds `input` through a pipe while draining both output pipes, so that
// neither side can block the other.
ProgramRun run_program(const std::string& input, OutputTarget target = OutputTarget::pipe,
                std::size_t keep_bytes = 0) {
    const std::string binary = env_or_empty("ZONEFEE_BINARY");
    const std::string runner = env_or_empty("ZONEFEE_RUNNER");
    const std::string interpreter = env_or_empty("ZONEFEE_FAKE_INTERPRETER");

    std::vector<std::string> env_strings;
    for (char** e = environ; *e; ++e) {
        if (!interpreter.empty() && std::strncmp(*e, "COMSPEC=", 8) == 0) continue;
        env_strings.emplace_back(*e);
    }
    if (!interpreter.empty()) env_strings.push_back("COMSPEC=" + interpreter);
    std::vector<char*> envp;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);

    std::vector<std::string> arg_strings;
    if (!runner.empty()) arg_strings.push_back(runner);
    arg_strings.push_back(binary);
    std::vector<char*> argv;
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    int in_pipe[2], out_pipe[2], err_pipe[2];
    EXPECT_EQ(pipe2(in_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
    if (target == OutputTarget::dev_full)
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0);
    else
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);

    // A session of its own: no controlling terminal, so the key wait
    // returns at once.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

    pid_t pid = -1;
    const int spawn_error =
        posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(in_pipe[0]);
    close(out_pipe[1]);
    close(err_pipe[1]);
    ProgramRun run;
    if (spawn_error != 0) {
        ADD_FAILURE() << "cannot start " << argv[0] << ": " << std::strerror(spawn_error);
        close(in_pipe[1]);
        close(out_pipe[0]);
        close(err_pipe[0]);
        return run;
    }

    // Our own writes to a pipe the program closed must not kill the test.
    signal(SIGPIPE, SIG_IGN);
    fcntl(in_pipe[1], F_SETFL, O_NONBLOCK);
    std::size_t fed = 0;
    int in_fd = in_pipe[1], out_fd = out_pipe[0], err_fd = err_pipe[0];
    if (input.empty()) {
        close(in_fd);
        in_fd = -1;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char chunk[65536];
    while (out_fd >= 0 || err_fd >= 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ADD_FAILURE() << "the program did not finish in time";
            kill(pid, SIGKILL);
            break;
        }
        pollfd fds[3];
        int count = 0;
        if (out_fd >= 0) fds[count++] = {out_fd, POLLIN, 0};
        if (err_fd >= 0) fds[count++] = {err_fd, POLLIN, 0};
        if (in_fd >= 0) fds[count++] = {in_fd, POLLOUT, 0};
        if (poll(fds, count, 1000) < 0 && errno != EINTR) break;
        for (int i = 0; i < count; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == in_fd) {
                const ssize_t n = write(in_fd, input.data() + fed, input.size() - fed);
                if (n > 0) fed += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN) fed = input.size();
                if (fed == input.size()) {
                    close(in_fd);
                    in_fd = -1;
                }
                continue;
            }
            const ssize_t n = read(fds[i].fd, chunk, sizeof chunk);
            std::string& sink = fds[i].fd == out_fd ? run.output : run.errors;
            if (n > 0) sink.append(chunk, static_cast<std::size_t>(n));
            const bool reader_done = target == OutputTarget::pipe_closed_early &&
                                     fds[i].fd == out_fd && run.output.size() >= keep_bytes;
            if (n <= 0 || reader_done) {
                close(fds[i].fd);
                (fds[i].fd == out_fd ? out_fd : err_fd) = -1;
            }
        }
    }
    if (in_fd >= 0) close(in_fd);
    int wait_status = 0;
    while (waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    return run;
}

std::string golden(const std::string& name) {
    return env_or_empty("ZONEFEE_GOLDEN_DIR") + "/" + name;
}

// Under an emulator its own chatter may stand on standard error.
void expect_no_messages(const ProgramRun& run) {
    if (env_or_empty("ZONEFEE_RUNNER").empty()) {
        EXPECT_EQ(run.errors, "");
    }
}

struct TranscriptCase {
    const char* name;  // NAME.in is the input, NAME.out the whole output
};

class Transcript : public ::testing::TestWithParam<TranscriptCase> {};

TEST_P(Transcript, MatchesCheckedInOutput) {
    const std::string name = GetParam().name;
    const std::string input = read_file(golden(name + ".in"));
    const std::string expected = with_platform_line_ends(read_file(golden(name + ".out")));
    ASSERT_FALSE(expected.empty()) << "no transcript " << golden(name + ".out");

    const ProgramRun run = run_program(input);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, expected);
    expect_no_messages(run);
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
    const ProgramRun run = run_program("1\n2000000000\n", OutputTarget::pipe_closed_early, 100);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output.substr(0, 100), expected.substr(0, 100));
    expect_no_messages(run);
}

TEST(OutputFaults, FullDiskEndsTheRunNormally) {
    const ProgramRun run = run_program("1\n100000\n1\n500\n2\n", OutputTarget::dev_full);
    EXPECT_EQ(run.status, 0);
    expect_no_messages(run);
}

}  // namespace
