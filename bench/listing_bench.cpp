// Runs zonefee's zone listing against baseline_listing, which writes the same
// rows with one hand-formatted write(2) each, and reports what zonefee's own
// output path costs on top of the system call: wall time per sink, peak
// resident memory, user-space instructions per row, write calls per row
// toward a terminal and a file, and how fast a listing stops once its reader
// has gone away.
//
// Only faults make it fail (a run that does not exit 0, rows that differ,
// more than one write per row toward a file, a terminal getting more write
// calls than a row has pieces, a missing tool under CI); times and counts
// against their targets are reported, never judged.
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// --- Targets -----------------------------------------------------------------

constexpr double ratio_target = 1.05;
constexpr double instructions_target = 600;
constexpr double memory_target_mb = 4;
// Twelve pieces and the line end: each write operation goes to a terminal at once.
constexpr double terminal_writes_target = 13;
constexpr double stop_target_seconds = 1;
// Well past any plausible stop, yet far below the hours that two billion
// rows would take; only then is the listing killed.
constexpr double stop_watchdog_seconds = 30;

constexpr std::string_view row_opening = " -> Zone Reg. No. ::  => ";
constexpr std::int32_t top_zone = 2147483647;

// --- Small helpers ---------------------------------------------------------

bool faults = false;

void fault(const std::string& what) {
    std::printf("FAULT: %s\n", what.c_str());
    std::fflush(stdout);
    faults = true;
}

[[noreturn]] void die(const std::string& what) {
    std::fprintf(stderr, "listing_bench: %s\n", what.c_str());
    std::exit(2);
}

double now() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double spread(const std::vector<double>& values) {
    const auto [fastest, slowest] = std::minmax_element(values.begin(), values.end());
    return (*slowest - *fastest) / median(values);
}

bool in_ci() {
    const char* ci = std::getenv("CI");
    return ci != nullptr && std::string_view(ci) == "true";
}

std::optional<std::string> find_tool(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
    std::string directory;
    while (std::getline(directories, directory, ':')) {
        if (directory.empty()) continue;
        const std::string candidate = directory + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// Every descriptor the harness opens is close-on-exec, so a child sees only
// the three it is given.
int open_or_die(const std::string& path, int flags, mode_t mode = 0644) {
    const int fd = open(path.c_str(), flags | O_CLOEXEC, mode);
    if (fd < 0) die("cannot open " + path + ": " + std::strerror(errno));
    return fd;
}

// --- Children ----------------------------------------------------------------

// The program under test runs on one CPU and the harness, which drains the
// pipe, on another: left to float, the pair's wake-ups and migrations made
// times vary by a third from run to run. The two are the allowed CPUs that
// were idlest over a short look, so that a busy neighbour does not share them.
struct Placement {
    int program_cpu = -1;
    int harness_cpu = -1;
};

Placement placement;

// Idle ticks of each CPU so far, from /proc/stat.
std::vector<long long> idle_ticks() {
    std::vector<long long> ticks;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.size() < 4 || line.compare(0, 3, "cpu") != 0 || !std::isdigit(static_cast<unsigned char>(line[3])))
            continue;
        std::istringstream fields(line);
        std::string name;
        long long user = 0, nice = 0, system = 0, idle = 0;
        fields >> name >> user >> nice >> system >> idle;
        const int cpu = std::atoi(name.c_str() + 3);
        if (cpu >= static_cast<int>(ticks.size())) ticks.resize(static_cast<std::size_t>(cpu) + 1, 0);
        ticks[static_cast<std::size_t>(cpu)] = idle;
    }
    return ticks;
}

void choose_cpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    // The whole process's set, not the single CPU an earlier choice pinned.
    static cpu_set_t initial;
    static bool have_initial = false;
    if (!have_initial) {
        if (sched_getaffinity(0, sizeof initial, &initial) != 0) return;
        have_initial = true;
    }
    allowed = initial;
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    if (cpus.empty()) return;
    const std::vector<long long> before = idle_ticks();
    const timespec look{0, 300000000};
    nanosleep(&look, nullptr);
    const std::vector<long long> after = idle_ticks();
    auto idle = [&](int cpu) {
        const auto i = static_cast<std::size_t>(cpu);
        return i < before.size() && i < after.size() ? after[i] - before[i] : 0;
    };
    // Idlest first; among equals the higher number, which start-up work uses less.
    std::stable_sort(cpus.begin(), cpus.end(), [&](int a, int b) { return idle(a) != idle(b) ? idle(a) > idle(b) : a > b; });
    placement.program_cpu = cpus[0];
    placement.harness_cpu = cpus.size() > 1 ? cpus[1] : cpus[0];
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(placement.harness_cpu, &own);
    sched_setaffinity(0, sizeof own, &own);
}

void pin_to_program_cpu() {
    if (placement.program_cpu < 0) return;
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(placement.program_cpu, &own);
    sched_setaffinity(0, sizeof own, &own);
}

struct Outcome {
    double seconds = 0;
    double peak_mb = 0;
    bool clean_exit = false;
};

pid_t start(const std::vector<std::string>& command, int in_fd, int out_fd, int err_fd) {
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) die(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        // A session of its own and no controlling terminal: the final key
        // wait finds no console and returns at once.
        setsid();
        pin_to_program_cpu();
        dup2(in_fd, STDIN_FILENO);
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return pid;
}

Outcome finish(pid_t pid, double started) {
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) die(std::string("wait4: ") + std::strerror(errno));
    }
    Outcome outcome;
    outcome.seconds = now() - started;
    // Linux gives kilobytes; wait4 folds in what the child itself waited for.
    outcome.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024;
    outcome.clean_exit = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return outcome;
}

void drain(int fd) {
    static char buffer[1 << 18];
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) continue;
        if (count < 0 && errno == EINTR) continue;
        return;  // end of file, or EIO from a pty master once the slave is gone
    }
}

// The pipe's reader takes what has come every 200 us instead of waiting in
// read(2): a reader that sleeps in read must be woken by nearly every row
// from another CPU, and what that costs varied by a third between runs,
// drowning the writer's own cost. A megabyte holds about 12000 rows, far
// more than a pause's worth, so the writer never waits for the reader.
constexpr int pipe_room = 1 << 20;

void drain_pausing(int fd) {
    static char buffer[1 << 18];
    const timespec pause{0, 200000};
    for (;;) {
        const ssize_t count = read(fd, buffer, sizeof buffer);
        if (count > 0) continue;
        if (count == 0) return;
        if (errno == EAGAIN) nanosleep(&pause, nullptr);
        else if (errno != EINTR) return;
    }
}

// --- The two programs ----------------------------------------------------------

struct Subject {
    std::string name;
    std::string path;
    bool rows_as_argument;  // the baseline; zonefee reads them
};

struct Workspace {
    std::string directory;
    std::vector<std::string> created;

    std::string file(const std::string& name) {
        const std::string path = directory + "/" + name;
        if (std::find(created.begin(), created.end(), path) == created.end()) created.push_back(path);
        return path;
    }

    // Selection 1 and the end number; the input ends there, so every fee
    // read fails at once and the run goes straight to its end.
    std::string input_for(std::int64_t rows) {
        const std::string path = file("input-" + std::to_string(rows) + ".txt");
        std::ofstream(path, std::ios::trunc) << "1\n" << rows << "\n";
        return path;
    }
};

Workspace workspace;

std::vector<std::string> command_for(const Subject& subject, std::int64_t rows) {
    if (subject.rows_as_argument) return {subject.path, std::to_string(rows)};
    return {subject.path};
}

enum class Sink { null_device, file, pipe };

const char* sink_name(Sink sink) {
    switch (sink) {
    case Sink::null_device: return "/dev/null";
    case Sink::file: return "file";
    case Sink::pipe: return "pipe";
    }
    return "?";
}

Outcome run_listing(const Subject& subject, std::int64_t rows, Sink sink) {
    const int in_fd = open_or_die(workspace.input_for(rows), O_RDONLY);
    int out_fd = -1;
    int read_end = -1;
    switch (sink) {
    case Sink::null_device: out_fd = open_or_die("/dev/null", O_WRONLY); break;
    case Sink::file: {
        // The last run's pages go to disk now, not as background writeback
        // in the middle of this run.
        const std::string path = workspace.file(subject.name + ".out");
        out_fd = open_or_die(path, O_WRONLY | O_CREAT);
        fdatasync(out_fd);
        if (ftruncate(out_fd, 0) != 0) die("cannot truncate " + path);
        fdatasync(out_fd);
        break;
    }
    case Sink::pipe: {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0) die("pipe2 failed");
        read_end = ends[0];
        out_fd = ends[1];
        // Room for far more than a pause's worth of rows (see drain_pausing).
        fcntl(out_fd, F_SETPIPE_SZ, pipe_room);
        fcntl(read_end, F_SETFL, O_NONBLOCK);
        break;
    }
    }
    const double started = now();
    const pid_t pid = start(command_for(subject, rows), in_fd, out_fd, STDERR_FILENO);
    close(in_fd);
    close(out_fd);
    if (read_end >= 0) {
        drain_pausing(read_end);
        close(read_end);
    }
    Outcome outcome = finish(pid, started);
    if (!outcome.clean_exit) fault(subject.name + " did not exit with status 0 (" + sink_name(sink) + ")");
    return outcome;
}

// --- Row identity --------------------------------------------------------------

// zonefee's output holds the whole dialogue; its rows are the lines that
// open like a row. The baseline's output is nothing but rows.
void compare_rows(const std::string& zonefee_output, const std::string& baseline_output, std::int64_t rows) {
    std::ifstream zonefee(zonefee_output, std::ios::binary);
    std::ifstream baseline(baseline_output, std::ios::binary);
    std::string ours;
    std::string theirs;
    std::int64_t compared = 0;
    bool ours_left = true;
    for (;;) {
        while ((ours_left = static_cast<bool>(std::getline(zonefee, ours))) &&
               ours.compare(0, row_opening.size(), row_opening) != 0) {
        }
        const bool theirs_left = static_cast<bool>(std::getline(baseline, theirs));
        if (!ours_left || !theirs_left) {
            if (ours_left != theirs_left) {
                fault("row counts differ after " + std::to_string(compared) + " rows");
                return;
            }
            break;
        }
        if (ours != theirs) {
            fault("row " + std::to_string(compared + 1) + " differs:\n  zonefee:  \"" + ours +
                  "\"\n  baseline: \"" + theirs + "\"");
            return;
        }
        ++compared;
    }
    if (compared != rows) {
        fault("expected " + std::to_string(rows) + " rows, found " + std::to_string(compared));
        return;
    }
    std::printf("listing rows byte-identical: yes (%lld rows, compared in the file outputs)\n",
                static_cast<long long>(compared));
}

// --- Counting with tools -----------------------------------------------------------

struct Tools {
    std::optional<std::string> valgrind = find_tool("valgrind");
    std::optional<std::string> strace = find_tool("strace");
};

// A missing tool leaves its line out, except under CI, where it is a fault.
bool have(const std::optional<std::string>& tool, const char* name, const char* what) {
    if (tool) return true;
    if (in_ci()) {
        fault(std::string(name) + " is missing, so " + what + " cannot be counted");
    } else {
        std::printf("%s: not available (%s not installed)\n", what, name);
    }
    return false;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::optional<double> number_after(const std::string& text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return std::nullopt;
    std::size_t begin = at + key.size();
    while (begin < text.size() && text[begin] == ' ') ++begin;
    std::string digits;
    for (std::size_t i = begin; i < text.size() && (std::isdigit(static_cast<unsigned char>(text[i])) || text[i] == ','); ++i)
        if (text[i] != ',') digits += text[i];
    if (digits.empty()) return std::nullopt;
    return std::strtod(digits.c_str(), nullptr);
}

// User-space instructions of one whole run; the per-row figure is the
// difference of two row counts, so start-up and the dialogue cancel out.
std::optional<double> instructions_of_run(const Tools& tools, const Subject& subject, std::int64_t rows) {
    std::vector<std::string> command = {*tools.valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                        "--log-file=" + workspace.directory + "/callgrind.%p.log"};
    for (const std::string& word : command_for(subject, rows)) command.push_back(word);
    const int in_fd = open_or_die(workspace.input_for(rows), O_RDONLY);
    const int out_fd = open_or_die("/dev/null", O_WRONLY);
    const double started = now();
    const pid_t pid = start(command, in_fd, out_fd, STDERR_FILENO);
    close(in_fd);
    close(out_fd);
    const Outcome outcome = finish(pid, started);
    const std::string log = workspace.file("callgrind." + std::to_string(pid) + ".log");
    if (!outcome.clean_exit) {
        fault(subject.name + " under callgrind did not exit with status 0");
        return std::nullopt;
    }
    const std::optional<double> collected = number_after(read_file(log), "Collected :");
    if (!collected) fault("no instruction total in " + log);
    return collected;
}

std::optional<double> instructions_per_row(const Tools& tools, const Subject& subject,
                                           std::int64_t few, std::int64_t many) {
    const auto low = instructions_of_run(tools, subject, few);
    const auto high = instructions_of_run(tools, subject, many);
    if (!low || !high) return std::nullopt;
    return (*high - *low) / static_cast<double>(many - few);
}

struct Terminal {
    int master = -1;
    int slave = -1;
};

Terminal open_terminal() {
    Terminal terminal;
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (terminal.master < 0 || grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0)
        die("cannot open a pseudo-terminal");
    const char* name = ptsname(terminal.master);
    if (name == nullptr) die("ptsname failed");
    // O_NOCTTY: the terminal is the child's standard output, never its console.
    terminal.slave = open_or_die(name, O_RDWR | O_NOCTTY);
    termios settings{};
    if (tcgetattr(terminal.slave, &settings) == 0) {
        cfmakeraw(&settings);
        tcsetattr(terminal.slave, TCSANOW, &settings);
    }
    return terminal;
}

// write(2) calls of one whole run, counted by strace over the process and
// everything it starts.
std::optional<double> writes_of_run(const Tools& tools, const Subject& subject, std::int64_t rows, bool to_terminal) {
    const std::string counts = workspace.file("strace-" + subject.name + ".txt");
    std::vector<std::string> command = {*tools.strace, "-f", "-c", "-e", "trace=write", "-o", counts};
    for (const std::string& word : command_for(subject, rows)) command.push_back(word);
    const int in_fd = open_or_die(workspace.input_for(rows), O_RDONLY);
    Terminal terminal;
    int out_fd;
    if (to_terminal) {
        terminal = open_terminal();
        out_fd = terminal.slave;
    } else {
        out_fd = open_or_die(workspace.file(subject.name + "-strace.out"), O_WRONLY | O_CREAT | O_TRUNC);
    }
    const int err_fd = open_or_die("/dev/null", O_WRONLY);
    const double started = now();
    const pid_t pid = start(command, in_fd, out_fd, err_fd);
    close(in_fd);
    close(out_fd);
    close(err_fd);
    if (to_terminal) {
        drain(terminal.master);
        close(terminal.master);
    }
    if (!finish(pid, started).clean_exit) {
        fault(subject.name + " under strace did not exit with status 0");
        return std::nullopt;
    }
    // "% time  seconds  usecs/call  calls  [errors]  syscall": calls is the fourth column.
    std::ifstream table(counts);
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::vector<std::string> columns;
        for (std::string word; words >> word;) columns.push_back(word);
        if (columns.size() >= 5 && columns.back() == "write") return std::strtod(columns[3].c_str(), nullptr);
    }
    return 0.0;  // strace leaves out system calls that never happened
}

std::optional<double> writes_per_row(const Tools& tools, const Subject& subject, std::int64_t few,
                                     std::int64_t many, bool to_terminal) {
    const auto low = writes_of_run(tools, subject, few, to_terminal);
    const auto high = writes_of_run(tools, subject, many, to_terminal);
    if (!low || !high) return std::nullopt;
    return (*high - *low) / static_cast<double>(many - few);
}

// --- A listing whose reader goes away ------------------------------------------------

// The reader takes some rows and closes the pipe; the listing of every zone
// up to the top must then end promptly, not format two billion rows for nobody.
std::optional<double> seconds_to_stop(const Subject& zonefee) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) die("pipe2 failed");
    const int in_fd = open_or_die(workspace.input_for(top_zone), O_RDONLY);
    const pid_t pid = start(command_for(zonefee, top_zone), in_fd, ends[1], STDERR_FILENO);
    close(in_fd);
    close(ends[1]);
    static char buffer[1 << 16];
    std::size_t taken = 0;
    while (taken < (std::size_t{1} << 20)) {
        const ssize_t count = read(ends[0], buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        taken += static_cast<std::size_t>(count);
    }
    close(ends[0]);
    const double closed = now();
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
                fault("zonefee did not exit with status 0 after its reader went away");
            return now() - closed;
        }
        if (now() - closed > stop_watchdog_seconds) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return std::nullopt;
        }
        const timespec pause{0, 1000000};
        nanosleep(&pause, nullptr);
    }
}

// --- Report -------------------------------------------------------------------

struct SinkResult {
    Sink sink;
    double zonefee_seconds;
    double baseline_seconds;
    // (slowest - fastest) / median over the counted runs: how noisy it was.
    double zonefee_spread;
    double baseline_spread;
    double zonefee_peak_mb;
    double baseline_peak_mb;
};

std::string verdict(bool met) { return met ? "met" : "MISSED"; }

struct Options {
    std::string zonefee;
    std::string baseline;
    std::int64_t rows = 1000000;
    int runs = 7;
    std::string work;
    std::vector<Sink> sinks = {Sink::null_device, Sink::file, Sink::pipe};
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: listing_bench --zonefee PATH --baseline PATH [--rows N] [--runs R] [--work DIR]\n"
                 "                     [--sinks null,file,pipe]\n");
    std::exit(2);
}

std::vector<Sink> parse_sinks(const std::string& list) {
    std::vector<Sink> sinks;
    std::stringstream names(list);
    for (std::string name; std::getline(names, name, ',');) {
        if (name == "null") sinks.push_back(Sink::null_device);
        else if (name == "file") sinks.push_back(Sink::file);
        else if (name == "pipe") sinks.push_back(Sink::pipe);
        else usage();
    }
    if (sinks.empty()) usage();
    return sinks;
}

Options parse(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string_view flag = argv[i];
        if (i + 1 >= argc) usage();
        const std::string value = argv[++i];
        if (flag == "--zonefee") options.zonefee = value;
        else if (flag == "--baseline") options.baseline = value;
        else if (flag == "--rows") options.rows = std::strtoll(value.c_str(), nullptr, 10);
        else if (flag == "--runs") options.runs = std::atoi(value.c_str());
        else if (flag == "--work") options.work = value;
        else if (flag == "--sinks") options.sinks = parse_sinks(value);
        else usage();
    }
    if (options.zonefee.empty() || options.baseline.empty() || options.rows < 1 || options.rows > top_zone ||
        options.runs < 1)
        usage();
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const Subject zonefee{"zonefee", options.zonefee, false};
    const Subject baseline{"baseline", options.baseline, true};
    for (const Subject* subject : {&zonefee, &baseline})
        if (access(subject->path.c_str(), X_OK) != 0) die(subject->path + " is not an executable");

    bool own_directory = false;
    if (options.work.empty()) {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zonefee-bench.XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) die("cannot make a work directory");
        workspace.directory = pattern;
        own_directory = true;
    } else {
        workspace.directory = options.work;
        own_directory = mkdir(workspace.directory.c_str(), 0755) == 0;
    }
    // Both launches of the dialogue start something harmless.
    setenv("COMSPEC", "/bin/true", 1);

    const std::int64_t rows = options.rows;
    std::printf("zone listing benchmark: %lld rows, %d runs of each program per sink, alternating\n",
                static_cast<long long>(rows), options.runs);
    std::printf("%ld CPUs online; before each sink the idlest two are chosen, one for the programs\n"
                "and one for the harness, which reads the pipe\n",
                sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    std::vector<SinkResult> results;
    for (Sink sink : options.sinks) {
        choose_cpus();
        std::printf("%s: programs on CPU %d, harness on CPU %d\n", sink_name(sink), placement.program_cpu,
                    placement.harness_cpu);
        std::fflush(stdout);
        std::vector<double> ours;
        std::vector<double> theirs;
        double our_peak = 0;
        double their_peak = 0;
        // One pair to warm caches and files up, then the counted ones; the
        // order flips each round so drift falls on both alike.
        run_listing(zonefee, rows, sink);
        run_listing(baseline, rows, sink);
        for (int round = 0; round < options.runs; ++round) {
            const bool zonefee_first = round % 2 == 0;
            for (int turn = 0; turn < 2; ++turn) {
                const bool run_zonefee = (turn == 0) == zonefee_first;
                const Outcome outcome = run_listing(run_zonefee ? zonefee : baseline, rows, sink);
                (run_zonefee ? ours : theirs).push_back(outcome.seconds);
                double& peak = run_zonefee ? our_peak : their_peak;
                peak = std::max(peak, outcome.peak_mb);
            }
        }
        results.push_back({sink, median(ours), median(theirs), spread(ours), spread(theirs), our_peak, their_peak});
    }

    std::printf("\n%-10s %10s %7s %10s %7s %7s %11s %11s %8s %8s\n", "", "zonefee", "", "baseline", "", "",
                "zonefee", "baseline", "zonefee", "baseline");
    std::printf("%-10s %10s %7s %10s %7s %7s %11s %11s %8s %8s\n", "sink", "median s", "spread", "median s",
                "spread", "ratio", "rows/s", "rows/s", "peak MB", "peak MB");
    double worst_ratio = 0;
    double worst_peak = 0;
    double worst_baseline_peak = 0;
    for (const SinkResult& r : results) {
        worst_baseline_peak = std::max(worst_baseline_peak, r.baseline_peak_mb);
        const double ratio = r.zonefee_seconds / r.baseline_seconds;
        worst_ratio = std::max(worst_ratio, ratio);
        worst_peak = std::max(worst_peak, r.zonefee_peak_mb);
        std::printf("%-10s %10.4f %6.1f%% %10.4f %6.1f%% %7.3f %11.0f %11.0f %8.2f %8.2f\n", sink_name(r.sink),
                    r.zonefee_seconds, 100 * r.zonefee_spread, r.baseline_seconds, 100 * r.baseline_spread, ratio,
                    static_cast<double>(rows) / r.zonefee_seconds,
                    static_cast<double>(rows) / r.baseline_seconds, r.zonefee_peak_mb, r.baseline_peak_mb);
    }
    std::printf("\n");
    if (std::find(options.sinks.begin(), options.sinks.end(), Sink::file) != options.sinks.end())
        compare_rows(workspace.file("zonefee.out"), workspace.file("baseline.out"), rows);
    else
        std::printf("listing rows not compared: the file sink was not run\n");

    // Peak memory must not grow with the number of rows.
    constexpr std::int64_t few_rows = 1000;
    const Outcome small_zonefee = run_listing(zonefee, few_rows, Sink::null_device);
    const Outcome small_baseline = run_listing(baseline, few_rows, Sink::null_device);
    std::printf("peak resident MB at %lld rows: zonefee %.2f, baseline %.2f (at %lld rows: %.2f, %.2f)\n",
                static_cast<long long>(few_rows), small_zonefee.peak_mb, small_baseline.peak_mb,
                static_cast<long long>(rows), worst_peak, worst_baseline_peak);
    const double peak_growth = worst_peak - small_zonefee.peak_mb;
    std::fflush(stdout);

    const Tools tools;
    std::optional<double> our_instructions;
    if (have(tools.valgrind, "valgrind", "user-space instructions per row")) {
        constexpr std::int64_t few = 1000;
        constexpr std::int64_t many = 21000;
        our_instructions = instructions_per_row(tools, zonefee, few, many);
        const auto their_instructions = instructions_per_row(tools, baseline, few, many);
        if (our_instructions && their_instructions)
            std::printf("user-space instructions per row (callgrind, rows %lld to %lld): zonefee %.1f, baseline %.1f\n",
                        static_cast<long long>(few), static_cast<long long>(many), *our_instructions,
                        *their_instructions);
    }
    std::fflush(stdout);

    std::optional<double> terminal_writes;
    if (have(tools.strace, "strace", "write calls per row")) {
        constexpr std::int64_t few = 100;
        constexpr std::int64_t many = 600;
        const auto our_file = writes_per_row(tools, zonefee, few, many, false);
        const auto their_file = writes_per_row(tools, baseline, few, many, false);
        terminal_writes = writes_per_row(tools, zonefee, few, many, true);
        const auto their_terminal = writes_per_row(tools, baseline, few, many, true);
        if (our_file && their_file)
            std::printf("write calls per row toward a file (strace): zonefee %.3f, baseline %.3f\n", *our_file,
                        *their_file);
        if (terminal_writes && their_terminal)
            std::printf("write calls per row toward a terminal (strace, pty): zonefee %.3f, baseline %.3f\n",
                        *terminal_writes, *their_terminal);
        if (our_file && *our_file != 1) fault("toward a file every row must be exactly one write call");
        if (terminal_writes && *terminal_writes > terminal_writes_target)
            fault("toward a terminal a row took more write calls than it has pieces");
    }
    std::fflush(stdout);

    const std::optional<double> stop = seconds_to_stop(zonefee);
    if (stop)
        std::printf("end number %d, reader closes the pipe after 1 MB: zonefee ended %.4f s later\n", top_zone,
                    *stop);
    else
        std::printf("end number %d, reader closes the pipe after 1 MB: zonefee had not ended after %.0f s\n",
                    top_zone, stop_watchdog_seconds);

    if (rows < 1000000)
        std::printf("\ntargets (set for 1000000 rows; below that the fixed start-up weighs in):\n");
    else
        std::printf("\ntargets:\n");
    std::printf("  time ratio <= %.2f on every sink: %s (worst %.3f)\n", ratio_target,
                verdict(worst_ratio <= ratio_target).c_str(), worst_ratio);
    if (our_instructions)
        std::printf("  instructions per row <= %.0f: %s (%.1f)\n", instructions_target,
                    verdict(*our_instructions <= instructions_target).c_str(), *our_instructions);
    std::printf("  peak resident memory < %.0f MB and flat in the rows: %s (%.2f MB, %+.2f MB from %lld rows)\n",
                memory_target_mb, verdict(worst_peak < memory_target_mb && peak_growth < 0.5).c_str(), worst_peak,
                peak_growth, static_cast<long long>(few_rows));
    if (terminal_writes)
        std::printf("  write calls per row toward a terminal <= %.0f: %s (%.3f)\n", terminal_writes_target,
                    verdict(*terminal_writes <= terminal_writes_target).c_str(), *terminal_writes);
    std::printf("  ends within %.0f s once its reader is gone: %s\n", stop_target_seconds,
                verdict(stop && *stop <= stop_target_seconds).c_str());

    // Callgrind also logs for the children a run starts, under their own ids.
    std::error_code ignored;
    if (own_directory) {
        std::filesystem::remove_all(workspace.directory, ignored);
    } else {
        for (const std::string& path : workspace.created) std::filesystem::remove(path, ignored);
        for (const auto& entry : std::filesystem::directory_iterator(workspace.directory, ignored))
            if (entry.path().filename().string().starts_with("callgrind."))
                std::filesystem::remove(entry.path(), ignored);
    }
    if (faults) std::printf("\nfaults found: see FAULT lines above\n");
    return faults ? 1 : 0;
}
