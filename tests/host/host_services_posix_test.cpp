// The interpreter launch against scripts and the fake interpreter, and the
// key wait on a pseudo-terminal that a child process takes as its own.
#include "child_process.h"
#include "helper_paths.h"
#include "host/host_services.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

// --- Launch ----------------------------------------------------------------

struct Captured {
    // What run_command returned: an exit status, 128 plus the signal number for a killed
    // interpreter, or -1 when nothing could be started.
    std::int32_t status;
    std::string output;
};

// A missing file and an empty one both give "", so an empty result says no more than that nothing
// was captured.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A fatal assertion here leaves only this helper; the calling test goes on.
void write_file(const std::string& path, const std::string& text, mode_t mode) {
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing when it is run. New files get no execute bit from a stream, hence
    // the chmod.
    std::ofstream(path, std::ios::binary) << text;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// nullopt removes the variable, while an empty string sets it to empty. The COMSPEC and PATH
// tables test these as separate cases.
void set_variable(const char* name, const std::optional<std::string>& value) {
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

std::optional<std::string> get_variable(const char* name) {
    const char* value = std::getenv(name);
    // The text is copied because a later setenv or unsetenv may invalidate the pointer getenv
    // returned.
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// No child of ours may be left, neither a zombie nor a running copy.
bool no_children_left() {
    // With WNOHANG, waitpid gives 0 for a child still running and its pid for a zombie, which it
    // also reaps. Only -1 with ECHILD means there is no child at all.
    int status = 0;
    return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Each test runs inside a fresh temporary directory, with COMSPEC, PATH and the working directory
// saved beforehand and put back afterwards.
class Launch : public ::testing::Test {
protected:
    void SetUp() override {
        saved_comspec_ = get_variable("COMSPEC");
        saved_path_ = get_variable("PATH");
        dir_ = child_process::make_temp_directory("zonefee_launch_");
        ASSERT_NE(dir_, "");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        saved_cwd_ = cwd;
        // Relative names that a launch might create or find, such as "planted" or "cmd.exe", now
        // resolve inside dir_. saved_cwd_ must be filled before this point.
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        fake_interpreter_ = helper_paths::test_interpreter();
        ASSERT_NE(fake_interpreter_, "") << "no test interpreter (fake_interpreter)";
    }

    void TearDown() override {
        set_variable("COMSPEC", saved_comspec_);
        // PATH must be back before the removal below: system() has a shell look up rm through it,
        // and several tests leave it unset or pointing at their own directories.
        set_variable("PATH", saved_path_);
        // TearDown also runs after a fatal failure in SetUp, so a member that is still empty marks
        // a step that was never reached. Leaving the directory comes before deleting it.
        if (!saved_cwd_.empty()) {
            EXPECT_EQ(chdir(saved_cwd_.c_str()), 0);
        }
        if (!dir_.empty()) {
            const std::string remove = "rm -rf '" + dir_ + "'";
            EXPECT_EQ(std::system(remove.c_str()), 0);
        }
    }

    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string make_dir(const std::string& name) const {
        const std::string made = path(name);
        mkdir(made.c_str(), 0755);
        return made;
    }

    // A script named cmd.exe that shows its arguments and exits with 5.
    std::string make_fallback_dir(const std::string& name) {
        const std::string made = make_dir(name);
        // The status 5 occurs in no other script or table row of these tests, so it identifies
        // this file as the one that ran.
        write_file(made + "/cmd.exe", "#!/bin/sh\necho \"fallback [$1] [$2]\"\nexit 5\n", 0755);
        return made;
    }

    // Redirects descriptor 1 itself rather than the stdout stream, because a launched program
    // inherits descriptors and knows nothing of this process's streams. O_TRUNC keeps one row's
    // output from leaking into the next.
    Captured run_captured(std::string_view command_text) {
        const std::string out_path = path("captured_stdout");
        // Text still buffered here would otherwise be flushed later, possibly into the capture
        // file.
        std::fflush(stdout);
        const int saved_stdout = dup(STDOUT_FILENO);
        const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(out, STDOUT_FILENO);
        close(out);
        const std::int32_t status = run_command(command_text);
        // Closes the last copy of the capture file in this process and brings the real output back
        // before any assertion can print.
        dup2(saved_stdout, STDOUT_FILENO);
        close(saved_stdout);
        return {status, read_file(out_path)};
    }

    std::string dir_;
    std::string fake_interpreter_;

private:
    std::optional<std::string> saved_comspec_;
    std::optional<std::string> saved_path_;
    std::string saved_cwd_;
};

TEST_F(Launch, GivesSwitchAndCommandTextAsOneArgumentEach) {
    setenv("COMSPEC", fake_interpreter_.c_str(), 1);
    const char* const texts[] = {
        "calc.exe",
        "notepad.exe",
        "two  spaces and\ttab",
        "x; touch planted && echo $HOME | cat > out `id` $(id) 'q' \"d\" * ? \\",
    };
    // The fake interpreter brackets each argument, so "calc.exe" must give "<<launch [/c]
    // [calc.exe]>>". A text split at its spaces would show up as extra bracket pairs.
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const Captured run = run_captured(text);
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, std::string("<<launch [/c] [") + text + "]>>\n");
    }
    // No shell stood in between to act on the metacharacters.
    EXPECT_NE(access(path("planted").c_str(), F_OK), 0);
    // This file would come from the "cat > out" part of the last text, had a shell interpreted it.
    EXPECT_NE(access(path("out").c_str(), F_OK), 0);
}

TEST_F(Launch, ReturnsTheInterpretersStatus) {
    struct Row {
        const char* body;
        std::int32_t status;
    };
    // 255 is the largest exit status and must not turn into -1. The last script kills itself with
    // SIGTERM, number 15, so 143 is expected.
    const Row rows[] = {
        {"exit 0", 0},
        {"exit 7", 7},
        {"exit 255", 255},
        {"kill -TERM $$", 128 + SIGTERM},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        write_file(path("interpreter"), std::string("#!/bin/sh\n") + row.body + "\n", 0755);
        setenv("COMSPEC", path("interpreter").c_str(), 1);
        EXPECT_EQ(run_command("calc.exe"), row.status);
    }
}

// Where the interpreter reads its signal masks: Linux's per-process status
// file, lines SigIgn and SigBlk. A port to a system without it replaces the
// script below.
constexpr const char* signal_masks_source = "/proc/PID/status (Linux), lines SigIgn and SigBlk";

// We ignore SIGPIPE; a child that inherited that would not die on a closed
// pipe. Neither may it inherit our blocked signals.
TEST_F(Launch, InterpreterGetsDefaultSignals) {
    ASSERT_TRUE(std::ifstream("/proc/self/status").good()) << "needs " << signal_masks_source;
    // $$ is the interpreter's own process; sed is a child of it, so reading /proc/self there would
    // show sed instead. Signal n is bit n - 1 of a mask: SIGPIPE is 13, hence 1 << 12 = 0x1000.
    // Exit 1 means SIGPIPE was still ignored, exit 2 that some signal was still blocked.
    write_file(path("interpreter"),
               "#!/bin/sh\n"
               "ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)\n"
               "blocked=$(sed -n 's/^SigBlk:[[:space:]]*//p' /proc/$$/status)\n"
               "[ $(( 0x$ignored & 0x1000 )) -eq 0 ] || exit 1\n"
               "[ $(( 0x$blocked )) -eq 0 ] || exit 2\n"
               "exit 0\n",
               0755);
    setenv("COMSPEC", path("interpreter").c_str(), 1);
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    sigset_t blocked;
    sigset_t previous_mask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    sigprocmask(SIG_BLOCK, &blocked, &previous_mask);

    EXPECT_EQ(run_command("calc.exe"), 0);

    // These actions and masks belong to the whole test process, so they are put back before the
    // next test.
    sigprocmask(SIG_SETMASK, &previous_mask, nullptr);
    sigaction(SIGPIPE, &previous, nullptr);
}

// volatile sig_atomic_t is the type a signal handler may portably write.
volatile std::sig_atomic_t interrupt_keys_caught = 0;
extern "C" void count_interrupt_key(int) { interrupt_keys_caught = interrupt_keys_caught + 1; }

// Ctrl+C and Ctrl+\ in what the interpreter starts are its alone: while it
// runs we ignore them, and it gets the actions we had, as under system().
// It sends both to us and says which of them it found ignored.
TEST_F(Launch, InterruptKeysAreTheInterpretersWhileItRuns) {
    ASSERT_TRUE(std::ifstream("/proc/self/status").good()) << "needs " << signal_masks_source;
    // SIGINT is 2 and SIGQUIT is 3, so they are bits 1 and 2 of the mask; shifted right by one
    // they become bits 0 and 1. Both ignored gives exit 3, neither gives 0. $PPID is this test
    // process, so the two signals arrive while run_command is still waiting.
    write_file(path("interpreter"),
               "#!/bin/sh\n"
               "ignored=$(sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status)\n"
               "kill -INT $PPID\n"
               "kill -QUIT $PPID\n"
               // Bit 0: SIGINT ignored, bit 1: SIGQUIT.
               "exit $(( (0x$ignored >> 1) & 3 ))\n",
               0755);
    setenv("COMSPEC", path("interpreter").c_str(), 1);
    struct Row {
        const char* name;
        void (*ours)(int);
        std::int32_t status;
    };
    // Starting a new program resets a caught signal to its default but keeps an ignored one
    // ignored, which is why the first row expects 0 and the second 3.
    const Row rows[] = {
        {"a handler of ours: the interpreter gets the default", count_interrupt_key, 0},
        {"ignored already: so they stay for the interpreter", SIG_IGN, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        struct sigaction ours {};
        ours.sa_handler = row.ours;
        sigemptyset(&ours.sa_mask);
        struct sigaction previous[2];
        sigaction(SIGINT, &ours, &previous[0]);
        sigaction(SIGQUIT, &ours, &previous[1]);
        interrupt_keys_caught = 0;

        EXPECT_EQ(run_command("calc.exe"), row.status);
        // In the first row the handler is installed, so a count of zero shows that both signals
        // arrived while they were being ignored.
        EXPECT_EQ(interrupt_keys_caught, 0);
        struct sigaction after[2];
        sigaction(SIGINT, nullptr, &after[0]);
        sigaction(SIGQUIT, nullptr, &after[1]);
        // run_command has to put back the actions it replaced, whichever they were.
        EXPECT_EQ(after[0].sa_handler, row.ours);
        EXPECT_EQ(after[1].sa_handler, row.ours);

        sigaction(SIGINT, &previous[0], nullptr);
        sigaction(SIGQUIT, &previous[1], nullptr);
    }
}

TEST_F(Launch, FallsBackToCmdExeOnThePath) {
    // This directory comes first in PATH and holds no cmd.exe, so the search has to go on to the
    // second entry.
    const std::string empty = make_dir("empty");
    const std::string fallback = make_fallback_dir("bin");
    write_file(path("not_executable"), "#!/bin/sh\nexit 0\n", 0644);
    struct Row {
        const char* name;
        std::optional<std::string> comspec;
    };
    // The last three rows fail for different reasons: no such file, no permission to execute, and
    // a path component that is not a directory. Each must lead to the fallback.
    const Row rows[] = {
        {"unset", std::nullopt},
        {"empty", std::string()},
        {"missing file", path("missing")},
        {"not executable", path("not_executable")},
        {"under a file", path("not_executable") + "/sh"},
    };
    setenv("PATH", (empty + ":" + fallback).c_str(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_variable("COMSPEC", row.comspec);
        const Captured run = run_captured("calc.exe");
        EXPECT_EQ(run.status, 5);
        EXPECT_EQ(run.output, "fallback [/c] [calc.exe]\n");
    }
}

TEST_F(Launch, SearchGoesPastUnusableEntries) {
    const std::string blocked = make_dir("blocked");
    // No execute bit is set for anyone, so even root cannot run it. Were it started after all, the
    // status would be 9 instead of 5.
    write_file(blocked + "/cmd.exe", "#!/bin/sh\nexit 9\n", 0644);
    write_file(path("file"), "", 0644);
    const std::string fallback = make_fallback_dir("bin");
    unsetenv("COMSPEC");
    // The usable directory stands last, behind a plain file, a cmd.exe without execute permission
    // and a missing directory.
    setenv("PATH", (path("file") + ":" + blocked + ":" + path("missing") + ":" + fallback).c_str(), 1);
    const Captured run = run_captured("notepad.exe");
    EXPECT_EQ(run.status, 5);
    EXPECT_EQ(run.output, "fallback [/c] [notepad.exe]\n");
}

// Only a missing or forbidden COMSPEC gives way to the fallback. A file
// that exists but cannot be run, or a name that cannot be looked up for
// another cause, ends the launch.
TEST_F(Launch, OtherStartFailureEndsTheLaunch) {
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x7f escape. The ELF mark without a valid header makes the system refuse the file as a
    // program.
    write_file(path("garbage"),
               std::string("\x7f"
                           "ELFnot really",
                           13),
               0755);
    // posix_spawn reports the missing interpreter as ENOENT.
    write_file(path("no_interpreter"), "#!/nonexistent/zonefee_interpreter\nexit 0\n", 0755);
    // The link names itself, so looking it up fails with ELOOP rather than as a missing file.
    ASSERT_EQ(symlink("loop", path("loop").c_str()), 0);
    struct Row {
        const char* name;
        std::string comspec;
    };
    const Row rows[] = {
        {"not a program", path("garbage")},
        {"its #! interpreter missing", path("no_interpreter")},
        {"symlink loop", path("loop")},
        {"name over PATH_MAX", "/" + std::string(PATH_MAX, 'n')},
    };
    // A working fallback is within reach, so status -1 with no output proves it was not tried;
    // running it would give 5 and a line of text.
    setenv("PATH", make_fallback_dir("bin").c_str(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        setenv("COMSPEC", row.comspec.c_str(), 1);
        const Captured run = run_captured("calc.exe");
        EXPECT_EQ(run.status, -1);
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(no_children_left());
    }
}

// A cmd.exe planted in the current directory is never run, whatever way
// PATH names that directory implicitly.
TEST_F(Launch, NothingToStartGivesMinusOne) {
    // If this file were run, the status 3 and the word "planted" would give it away.
    write_file(path("cmd.exe"), "#!/bin/sh\necho planted\nexit 3\n", 0755);
    struct Row {
        const char* name;
        std::optional<std::string> search_path;
    };
    // An empty entry in PATH, whether leading, trailing or between colons, traditionally stands
    // for the current directory, which here is the one holding the planted cmd.exe.
    const Row rows[] = {
        {"path unset", std::nullopt},
        {"path empty", std::string()},
        {"empty entries", std::string("::")},
        {"leading empty entry", ":" + path("missing")},
        {"trailing empty entry", path("missing") + ":"},
    };
    // A missing COMSPEC forces each row on to the PATH search.
    setenv("COMSPEC", path("missing").c_str(), 1);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        set_variable("PATH", row.search_path);
        const Captured run = run_captured("calc.exe");
        EXPECT_EQ(run.status, -1);
        EXPECT_EQ(run.output, "");
        EXPECT_TRUE(no_children_left());
    }
}

// --- Key wait --------------------------------------------------------------

// What a child that ran the waits reports back through a pipe.
struct WaitReport {
    // One value per completed wait, in order; empty if the child died during the first.
    std::vector<std::int32_t> results;
    bool exited = false;
    // Stays -1 for a child killed by a signal. Values from 90 to 94 name the step in the child
    // that failed.
    int exit_code = -1;
    int signal = 0;
    // Sent by the child when it ends by itself, in which case it covers the watched signal
    // handlers too. For a child killed by a signal, the parent compares the terminal mode from
    // outside.
    bool mode_restored = false;
    std::string echoed;
    timespec first_result_time{};
};

enum class ChildTerminal { none, pty };

struct WaitRun {
    ChildTerminal terminal = ChildTerminal::pty;
    // Waits beyond the first get no further typing, so they must be served from what is already
    // pending.
    int wait_count = 1;
    bool ignore_hangup = false;
};

// Sent after the results; no key code is that large.
constexpr int report_mode_restored = 1000;
constexpr int report_mode_changed = 1001;
constexpr int child_timeout_seconds = 10;

// Compares field by field, as a memcmp of the whole structure would also take in padding. Line
// speeds are not compared.
bool same_mode(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

bool same_handlers(const struct sigaction (&a)[4], const struct sigaction (&b)[4]) {
    for (int i = 0; i < 4; ++i) {
        if (a[i].sa_handler != b[i].sa_handler) return false;
    }
    return true;
}

// The array size 4 is repeated in same_handlers and read_handlers, so a change here must be made
// there as well.
constexpr int watched_signals[4] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT};

void read_handlers(struct sigaction (&into)[4]) {
    for (int i = 0; i < 4; ++i) sigaction(watched_signals[i], nullptr, &into[i]);
}

// Runs in the forked child and leaves through _exit, so neither the test framework's cleanup nor
// the inherited stdio buffers run a second time.
[[noreturn]] void child_body(const WaitRun& run, const char* slave_name, int report_fd) {
    // A wait that never ends is cut off by SIGALRM, which closes the report pipe and so frees the
    // parent from its read.
    alarm(child_timeout_seconds);
    const rlimit no_core{0, 0};
    // SIGQUIT would by default leave a core file behind.
    setrlimit(RLIMIT_CORE, &no_core);
    // The new session starts without a controlling terminal. For ChildTerminal::none it stays that
    // way, so the wait has no terminal to open.
    if (setsid() < 0) _exit(90);
    if (run.ignore_hangup) signal(SIGHUP, SIG_IGN);
    termios before{};
    if (run.terminal == ChildTerminal::pty) {
        // A session leader opening a terminal takes it as its own.
        const int slave = open(slave_name, O_RDWR);
        if (slave < 0) _exit(91);
        tcgetattr(slave, &before);
        close(slave);
    }
    struct sigaction handlers_before[4];
    read_handlers(handlers_before);
    for (int i = 0; i < run.wait_count; ++i) {
        const std::int32_t result = wait_for_key();
        if (write(report_fd, &result, sizeof result) != sizeof result) _exit(92);
    }
    struct sigaction handlers_after[4];
    read_handlers(handlers_after);
    bool restored = same_handlers(handlers_before, handlers_after);
    if (run.terminal == ChildTerminal::pty) {
        const int tty = open("/dev/tty", O_RDWR | O_NOCTTY);
        termios after{};
        // If the terminal has gone, tty is -1 and the flag says "changed", which is why the
        // closed-terminal test does not look at mode_restored.
        restored = restored && tty >= 0 && tcgetattr(tty, &after) == 0 && same_mode(before, after);
    }
    close_console_input();
    const std::int32_t flag = restored ? report_mode_restored : report_mode_changed;
    if (write(report_fd, &flag, sizeof flag) != sizeof flag) _exit(93);
    _exit(0);
}

// Polls 5000 times with a pause of 1 ms, so it gives up after roughly five seconds, before the
// child's ten-second alarm.
bool wait_until(const std::function<bool()>& condition) {
    for (int i = 0; i < 5000; ++i) {
        if (condition()) return true;
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
    return false;
}

// The timeout applies to each quiet gap, not to the total. End of file or a read error also ends
// the loop.
std::string drain(int fd, int timeout_ms) {
    std::string bytes;
    pollfd watched{fd, POLLIN, 0};
    char buffer[256];
    while (poll(&watched, 1, timeout_ms) > 0) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count <= 0) break;
        bytes.append(buffer, static_cast<std::size_t>(count));
    }
    return bytes;
}

// Runs the waits in a child on a fresh pseudo-terminal (or on none) and
// drives it: `before_wait` is typed before the child starts waiting, then
// `act` runs once the terminal is in raw mode.
WaitReport run_waits(const WaitRun& run, const std::string& before_wait,
                     const std::function<void(int& master, pid_t child)>& act) {
    WaitReport report;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
        return report;
    }
    const std::string slave_name = ptsname(master);
    // Our own view of the terminal's mode, never our controlling terminal.
    const int watcher = open(slave_name.c_str(), O_RDWR | O_NOCTTY);
    termios original{};
    // Taken before the fork, so it is the mode from before any wait could have changed it.
    tcgetattr(watcher, &original);
    int report_pipe[2];
    // Holds the child back until typed-ahead bytes are in the terminal's queue; without it, the
    // order of typing and waiting would be left to chance.
    int go_pipe[2];
    if (pipe(report_pipe) != 0 || pipe(go_pipe) != 0) {
        ADD_FAILURE() << "pipe";
        return report;
    }
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        // A copy of the master kept here would hold the terminal open after the parent closes its
        // own, and the hangup test would never see a dead terminal.
        close(master);
        close(watcher);
        close(report_pipe[0]);
        close(go_pipe[1]);
        char go = 0;
        if (read(go_pipe[0], &go, 1) != 1) _exit(94);
        close(go_pipe[0]);
        child_body(run, slave_name.c_str(), report_pipe[1]);
    }
    // As long as the parent held a write end, its read loop below would never reach end of file.
    close(report_pipe[1]);
    close(go_pipe[0]);

    if (!before_wait.empty()) {
        EXPECT_EQ(write(master, before_wait.data(), before_wait.size()),
                  static_cast<ssize_t>(before_wait.size()));
        // The echo shows the terminal has taken the bytes into its queue.
        EXPECT_EQ(drain(master, 500).substr(0, before_wait.size()), before_wait);
    }
    EXPECT_EQ(write(go_pipe[1], "g", 1), 1);
    close(go_pipe[1]);
    // A key typed ahead ends the wait too soon to watch it.
    if (run.terminal == ChildTerminal::pty && before_wait.empty()) {
        // Canonical mode going off, seen through the watcher, is the sign that the wait has begun.
        // Acting earlier could send a key or signal before the child was ready for it.
        const bool raw = wait_until([&] {
            termios now{};
            return tcgetattr(watcher, &now) == 0 && (now.c_lflag & ICANON) == 0;
        });
        EXPECT_TRUE(raw) << "the wait never switched to raw mode";
    }
    if (act) act(master, child);

    std::int32_t value = 0;
    while (read(report_pipe[0], &value, sizeof value) == sizeof value) {
        if (value == report_mode_restored || value == report_mode_changed) {
            report.mode_restored = value == report_mode_restored;
        } else {
            // Stamped when the value reaches the parent, so the pipe's delay counts towards the
            // measured time.
            if (report.results.empty()) clock_gettime(CLOCK_MONOTONIC, &report.first_result_time);
            report.results.push_back(value);
        }
    }
    close(report_pipe[0]);
    int status = 0;
    waitpid(child, &status, 0);
    report.exited = WIFEXITED(status);
    report.exit_code = report.exited ? WEXITSTATUS(status) : -1;
    report.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (run.terminal == ChildTerminal::pty && report.signal != 0) {
        // The child could not tell; check the mode from outside.
        termios after{};
        report.mode_restored = tcgetattr(watcher, &after) == 0 && same_mode(original, after);
    }
    // act receives master by reference and sets it to -1 after closing it; a descriptor closed
    // that way must not be drained or closed again.
    if (master >= 0) {
        report.echoed = drain(master, 50);
        close(master);
    }
    close(watcher);
    return report;
}

std::function<void(int&, pid_t)> type(std::string bytes) {
    // The bytes are captured by value because the returned function outlives the parameter.
    return [bytes](int& master, pid_t) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    };
}

TEST(KeyWait, DecodesKeysFromTheTerminal) {
    struct Row {
        const char* name;
        std::string typed;
        std::vector<std::int32_t> results;
    };
    // Special keys give two codes, a prefix of 0 or 224 and then the key's own: F1 is 0 then 59,
    // Up is 224 then 72. The high-byte row runs one wait and so sees only the first of its two
    // bytes. In the last row, a sequence skipped only in part would yield one of its characters
    // instead of b.
    const Row rows[] = {
        {"letter", "a", {'a'}},
        {"enter stays 13", "\r", {13}},
        {"ctrl c is a key", "\x03", {3}},
        {"ctrl s is a key", "\x13", {19}},
        {"ctrl z is a key", "\x1a", {26}},
        {"ctrl v is a key", "\x16", {22}},
        {"backspace", "\x7f", {8}},
        {"high byte", "\xc3\xa9", {0xc3}},
        {"lone escape", "\x1b", {27}},
        // The second wait takes the pending code without reading: were it
        // to read, nothing would come and the child would time out.
        {"f1 then its pending code", "\x1bOP", {0, 59}},
        {"up then its pending code", "\x1b[A", {224, 72}},
        {"alt z", "\x1bz", {0, 44}},
        {"unknown sequence skipped", "\x1b[99~b", {'b'}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WaitRun run;
        // Two expected codes mean two waits, though the keys are typed just once.
        run.wait_count = static_cast<int>(row.results.size());
        const WaitReport report = run_waits(run, "", type(row.typed));
        EXPECT_TRUE(report.exited);
        EXPECT_EQ(report.exit_code, 0);
        EXPECT_EQ(report.results, row.results);
        EXPECT_TRUE(report.mode_restored);
        EXPECT_EQ(report.echoed, "");
    }
}

// The rest of a sequence may follow its ESC after a pause, yet Escape
// alone must still feel immediate.
TEST(KeyWait, LoneEscapeEndsTheWaitWithinAThirdOfASecond) {
    WaitRun run;
    timespec typed{};
    const WaitReport report = run_waits(run, "", [&typed](int& master, pid_t) {
        // Read just before the write, so the interval cannot come out too short.
        clock_gettime(CLOCK_MONOTONIC, &typed);
        ASSERT_EQ(write(master, "\x1b", 1), 1);
    });
    EXPECT_EQ(report.results, std::vector<std::int32_t>{27});
    // The nanosecond part may be negative and then corrects the seconds: from 5.9 s to 6.0 s it is
    // 1000 - 900 = 100 ms.
    const long long elapsed_ms = (report.first_result_time.tv_sec - typed.tv_sec) * 1000LL +
                                 (report.first_result_time.tv_nsec - typed.tv_nsec) / 1000000;
    EXPECT_LT(elapsed_ms, 300);
    EXPECT_TRUE(report.mode_restored);
}

// Switching to raw mode must not discard what the user typed ahead.
TEST(KeyWait, KeyTypedBeforeTheWaitEndsIt) {
    WaitRun run;
    // A null action becomes an empty std::function, which run_waits skips; the q already in the
    // queue has to end the wait alone.
    const WaitReport report = run_waits(run, "q", nullptr);
    EXPECT_EQ(report.results, std::vector<std::int32_t>{'q'});
    EXPECT_TRUE(report.mode_restored);
}

TEST(KeyWait, SignalDuringTheWaitRestoresTheMode) {
    for (const int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
        SCOPED_TRACE(signal_number);
        WaitRun run;
        const WaitReport report =
            run_waits(run, "", [signal_number](int&, pid_t child) { kill(child, signal_number); });
        // The child must die of the signal itself rather than exit normally, so that its parent
        // still sees the true cause.
        EXPECT_EQ(report.signal, signal_number);
        EXPECT_TRUE(report.results.empty());
        EXPECT_TRUE(report.mode_restored);
    }
}

// An ignored hangup stays ignored; the dead terminal then ends the wait.
TEST(KeyWait, ClosedTerminalEndsTheWait) {
    WaitRun run;
    // Closing the master hangs up the child's session, and the default action of SIGHUP would kill
    // it before the wait could return -1.
    run.ignore_hangup = true;
    const WaitReport report = run_waits(run, "", [](int& master, pid_t) {
        close(master);
        master = -1;
    });
    EXPECT_TRUE(report.exited);
    EXPECT_EQ(report.exit_code, 0);
    EXPECT_EQ(report.results, std::vector<std::int32_t>{-1});
}

TEST(KeyWait, NoTerminalGivesMinusOneAtOnce) {
    WaitRun run;
    run.terminal = ChildTerminal::none;
    run.wait_count = 2;
    timespec start{};
    clock_gettime(CLOCK_MONOTONIC, &start);
    const WaitReport report = run_waits(run, "", nullptr);
    timespec end{};
    clock_gettime(CLOCK_MONOTONIC, &end);
    EXPECT_EQ(report.results, (std::vector<std::int32_t>{-1, -1}));
    // Without a terminal this covers just the signal handlers, as there is no mode to compare.
    EXPECT_TRUE(report.mode_restored);
    // Compares whole seconds only, which is enough to tell an immediate return from a wait that
    // lasts until the ten-second alarm.
    EXPECT_LT(end.tv_sec - start.tv_sec, 2);
}

}  // namespace
