// Runs zonefee's zone listing against baseline_listing, which writes the same
// rows with one hand-formatted write(2) each (or, toward a terminal, one per
// piece), and reports what zonefee's own output path costs on top of the
// system call: whole-process CPU time (user + system) and wall time per sink
// as the median of per-round ratios in shuffled, pinned rounds, with a pair
// of zonefee against a copy of itself in the same rounds to show the run's
// own noise; start-up, peak resident memory, user-space instructions per row,
// write calls per row toward a terminal and a file, and how fast a listing
// stops once its reader has gone away. The programs run through the
// end-to-end tests' child runner.
//
// Only faults make it fail (a run that does not exit 0, rows that differ, a
// missing tool under CI). The targets are in CPU time, where users send the
// output: a file on disk and on tmpfs, a pipe and a terminal, and the
// memory. CPU time holds still on a shared machine where wall time does not.
// They are set for a million rows and at least 31 rounds against the
// baselines: there each is marked met or MISSED; below that, or against
// another build of zonefee, it is only reported, since the fixed start-up
// weighs in. Wall time, /dev/null, the instructions a row and the start-up
// are reported beside them, never judged. How many writes a row takes is the
// output channel's rule, which its unit tests check; here it is only
// counted, as a check.
#include <fcntl.h>
#include <sched.h>
#include <sys/vfs.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using child_process::OutputTarget;

// --- Targets -----------------------------------------------------------------

// The row count the targets below are set for, and the default; the fewest
// rounds whose medians they are judged on, and the default.
constexpr std::int64_t target_rows = 1000000;
constexpr int target_rounds = 31;
// zonefee / baseline in CPU time, the median of the per-round ratios, per
// sink: a file on disk or on tmpfs, and a pipe.
constexpr double file_ratio_target = 1.02;
constexpr double pipe_ratio_target = 1.02;
// zonefee / the baseline that writes each of a row's pieces on its own.
constexpr double terminal_ratio_target = 1.03;
// Rows toward the terminal, a twentieth of the others: 13 writes a row.
constexpr std::int64_t terminal_row_share = 20;
constexpr double memory_target_mb = 4;
constexpr double memory_growth_target_mb = 0.5;
// The checks. Twelve pieces and the line end: each write operation goes to
// a terminal at once.
constexpr double terminal_writes_target = 13;
constexpr double file_writes_target = 1;
constexpr double stop_target_seconds = 1;
// Well past any plausible stop, yet far below the hours that two billion
// rows would take; only then is the listing killed.
constexpr std::chrono::seconds stop_watchdog{30};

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

// The value below which a share `q` of the values lie, interpolated
// between the two nearest (q = 0.5 is the median).
double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double at = q * static_cast<double>(values.size() - 1);
    const auto below = static_cast<std::size_t>(at);
    if (below + 1 >= values.size()) return values.back();
    return values[below] + (at - static_cast<double>(below)) * (values[below + 1] - values[below]);
}

double median(const std::vector<double>& values) { return quantile(values, 0.5); }

std::optional<std::string> find_tool(const std::string& name) {
    std::stringstream directories(child_process::env_or_empty("PATH"));
    for (std::string directory; std::getline(directories, directory, ':');) {
        if (directory.empty()) continue;
        const std::string candidate = directory + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return std::nullopt;
}

// A missing tool leaves its figure out, except under CI, where it is a fault.
std::optional<std::string> tool_for(const char* name, const char* figure) {
    std::optional<std::string> tool = find_tool(name);
    if (tool) return tool;
    if (child_process::env_or_empty("ZONEFEE_REQUIRE_ALL_SUITES") == "1")
        fault(std::string(name) + " is missing, so " + figure + " cannot be counted");
    else
        std::printf("%s: not available (%s not installed)\n", figure, name);
    return std::nullopt;
}

// --- Where the programs run ----------------------------------------------------

// The program under test runs on one CPU, with the pipe's reader, and the
// harness, which drains the terminal, on another: left to float, the pair's
// wake-ups and migrations made times vary by a third from run to run. The
// two are the allowed CPUs that were idlest over a short look, so that a
// busy neighbour does not share them.
struct Placement {
    int program_cpu;
    int harness_cpu;
};

// Idle ticks of each CPU so far, from /proc/stat.
std::vector<long long> idle_ticks() {
    std::vector<long long> ticks;
    std::ifstream stat("/proc/stat");
    for (std::string line; std::getline(stat, line);) {
        if (line.compare(0, 3, "cpu") != 0 || line.size() < 4 ||
            !std::isdigit(static_cast<unsigned char>(line[3])))
            continue;
        std::istringstream fields(line.substr(3));
        std::size_t cpu = 0;
        long long user = 0, nice = 0, system = 0, idle = 0;
        fields >> cpu >> user >> nice >> system >> idle;
        if (cpu >= ticks.size()) ticks.resize(cpu + 1, 0);
        ticks[cpu] = idle;
    }
    return ticks;
}

std::optional<Placement> choose_cpus(const cpu_set_t& allowed) {
    std::vector<int> cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) cpus.push_back(cpu);
    if (cpus.empty()) return std::nullopt;
    const std::vector<long long> before = idle_ticks();
    const timespec look{0, 300000000};
    nanosleep(&look, nullptr);
    const std::vector<long long> after = idle_ticks();
    auto idle = [&](int cpu) {
        const auto i = static_cast<std::size_t>(cpu);
        return i < before.size() && i < after.size() ? after[i] - before[i] : 0;
    };
    // Idlest first; among equals the higher number, which start-up work uses less.
    std::stable_sort(cpus.begin(), cpus.end(),
                     [&](int a, int b) { return idle(a) != idle(b) ? idle(a) > idle(b) : a > b; });
    const Placement placement{cpus[0], cpus.size() > 1 ? cpus[1] : cpus[0]};
    cpu_set_t own;
    CPU_ZERO(&own);
    CPU_SET(placement.harness_cpu, &own);
    sched_setaffinity(0, sizeof own, &own);
    return placement;
}

// --- The two programs ----------------------------------------------------------

struct Subject {
    std::string name;
    std::string path;
    bool rows_as_argument;                    // the baseline; zonefee reads them
    std::vector<std::string> arguments = {};  // before the rows
};

std::string work_directory;
// The same on tmpfs, for the file that costs no disk.
std::string tmpfs_directory;

std::string work_file(const std::string& name) { return work_directory + "/" + name; }

// `prefix` starts the subject (a counting tool) or is empty. zonefee gets
// selection 1 and the end number; its input ends there, so every fee read
// fails at once and the run goes straight to its end. Both launches of the
// dialogue start something harmless.
child_process::Options options_for(const Subject& subject, std::int64_t rows, OutputTarget target,
                                   const std::vector<std::string>& prefix = {}) {
    child_process::Options options;
    options.binary = prefix.empty() ? subject.path : prefix.front();
    if (!prefix.empty()) options.arguments.assign(prefix.begin() + 1, prefix.end());
    if (!prefix.empty()) options.arguments.push_back(subject.path);
    options.arguments.insert(options.arguments.end(), subject.arguments.begin(), subject.arguments.end());
    if (subject.rows_as_argument)
        options.arguments.push_back(std::to_string(rows));
    else
        options.input = child_process::PieceStream({{"1\n" + std::to_string(rows) + "\n"}});
    options.environment = {{"COMSPEC", "/bin/true"}};
    options.output = target;
    options.time_limit = std::chrono::seconds(600);
    return options;
}

child_process::Result run_checked(const child_process::Options& options, const std::string& what) {
    child_process::Result result = child_process::run(options);
    if (result.status != 0 || result.timed_out)
        fault(what + " did not exit with status 0 (" + std::to_string(result.status) + "): " + result.errors);
    return result;
}

// A file is one on disk (in the work directory) or one on tmpfs.
enum class Sink { null_device, file, tmpfs_file, pipe, terminal };

const char* sink_name(Sink sink) {
    switch (sink) {
    case Sink::null_device: return "/dev/null";
    case Sink::file: return "file";
    case Sink::tmpfs_file: return "tmpfs";
    case Sink::pipe: return "pipe";
    case Sink::terminal: return "terminal";
    }
    return "?";
}

// The calling thread on `cpu`, if one is given.
void pin_this_thread(std::optional<int> cpu) {
    if (!cpu) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(*cpu, &one);
    sched_setaffinity(0, sizeof one, &one);
}

// The programs' end of a pipe whose reader takes and throws away what is
// there every 200 us instead of at every write: a reader that waits in
// read(2) is woken by nearly every line, and what that costs varies by a
// third between runs, drowning the writer's own cost. The pipe holds a
// megabyte, far more than a pause's worth, so the writer never waits for
// the reader. The reader runs on the program's own CPU: from another one,
// the pipe's pages and state move between the two CPUs' caches on every
// drain, which cost the writer a sixth more CPU time and made its CPU time
// vary by a tenth from round to round on a loaded machine.
class PacedPipe {
public:
    explicit PacedPipe(std::optional<int> reader_cpu) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) die("cannot make a pipe");
        read_end_ = fds[0];
        write_end_ = fds[1];
        fcntl(write_end_, F_SETPIPE_SZ, 1 << 20);
        fcntl(read_end_, F_SETFL, O_NONBLOCK);
        reader_ = std::thread([fd = read_end_, reader_cpu] {
            pin_this_thread(reader_cpu);
            char chunk[1 << 16];
            for (;;) {
                ssize_t n;
                while ((n = read(fd, chunk, sizeof chunk)) > 0) {
                }
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) return;
                const timespec pause{0, 200000};
                nanosleep(&pause, nullptr);
            }
        });
    }
    // Once the program has ended, ours is the last writing end: the reader
    // sees the pipe's end.
    ~PacedPipe() {
        close(write_end_);
        reader_.join();
        close(read_end_);
    }
    PacedPipe(const PacedPipe&) = delete;
    PacedPipe& operator=(const PacedPipe&) = delete;

    int write_end() const { return write_end_; }

private:
    int read_end_ = -1;
    int write_end_ = -1;
    std::thread reader_;
};

// A pseudo-terminal in raw mode whose reader, on the harness's CPU, takes
// and drops whatever arrives. Nothing is kept: a child's peak memory counts
// the harness's own size at the fork, which must not grow with the output.
// On the program's CPU, as the pipe's reader is, it woke for nearly every
// piece and cost the writer more CPU time, more unevenly.
class DrainedTerminal {
public:
    DrainedTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
            die("cannot open a pseudo-terminal");
        const char* name = ptsname(master_);
        if (name == nullptr || (slave_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC)) < 0)
            die("cannot open a pseudo-terminal's slave");
        termios mode{};
        tcgetattr(slave_, &mode);
        cfmakeraw(&mode);
        tcsetattr(slave_, TCSANOW, &mode);
        reader_ = std::thread([fd = master_] {
            char chunk[1 << 16];
            for (;;) {
                const ssize_t n = read(fd, chunk, sizeof chunk);
                // EIO once no slave is open any more.
                if (n <= 0 && !(n < 0 && errno == EINTR)) return;
            }
        });
    }
    ~DrainedTerminal() {
        close(slave_);
        reader_.join();
        close(master_);
    }
    DrainedTerminal(const DrainedTerminal&) = delete;
    DrainedTerminal& operator=(const DrainedTerminal&) = delete;

    int slave() const { return slave_; }

private:
    int master_ = -1;
    int slave_ = -1;
    std::thread reader_;
};

child_process::Result run_listing(const Subject& subject, std::int64_t rows, Sink sink,
                                  std::optional<int> cpu) {
    const OutputTarget targets[] = {OutputTarget::dev_null, OutputTarget::file, OutputTarget::file,
                                    OutputTarget::descriptor, OutputTarget::descriptor};
    child_process::Options options = options_for(subject, rows, targets[static_cast<int>(sink)]);
    if (cpu) {
        // Made here: between fork and exec nothing may allocate.
        cpu_set_t one;
        CPU_ZERO(&one);
        CPU_SET(*cpu, &one);
        options.in_child = [one] { sched_setaffinity(0, sizeof one, &one); };
    }
    std::optional<PacedPipe> pipe;
    if (sink == Sink::pipe) {
        pipe.emplace(cpu);
        options.output_descriptor = pipe->write_end();
    }
    std::optional<DrainedTerminal> terminal;
    if (sink == Sink::terminal) {
        terminal.emplace();
        options.output_descriptor = terminal->slave();
    }
    if (sink == Sink::file || sink == Sink::tmpfs_file) {
        // The last run's pages go to disk now, not as background writeback
        // in the middle of this run.
        const std::string& directory = sink == Sink::file ? work_directory : tmpfs_directory;
        options.output_file = directory + "/" + subject.name + ".out";
        const int fd = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || fdatasync(fd) != 0 || ftruncate(fd, 0) != 0 || fdatasync(fd) != 0)
            die("cannot settle " + options.output_file);
        close(fd);
    }
    return run_checked(options, subject.name + " toward " + sink_name(sink));
}

// zonefee's output holds the whole dialogue; its rows are the lines that
// open like a row. The baseline's output is nothing but rows, unless it is
// another build of zonefee (--other).
void compare_rows(const std::string& zonefee_output, const std::string& baseline_output, std::int64_t rows) {
    std::ifstream zonefee(zonefee_output, std::ios::binary);
    std::ifstream baseline(baseline_output, std::ios::binary);
    std::int64_t compared = 0;
    std::string ours, theirs;
    for (;;) {
        bool ours_left;
        while ((ours_left = static_cast<bool>(std::getline(zonefee, ours))) &&
               !ours.starts_with(row_opening)) {
        }
        bool theirs_left;
        while ((theirs_left = static_cast<bool>(std::getline(baseline, theirs))) &&
               !theirs.starts_with(row_opening)) {
        }
        if (ours_left != theirs_left) {
            fault("row counts differ after " + std::to_string(compared) + " rows");
            return;
        }
        if (!ours_left) break;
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

// Rows of the two runs whose difference gives a figure per row, so that
// start-up and the rest of the dialogue cancel out.
struct RowCounts {
    std::int64_t few;
    std::int64_t many;
};

// User-space instructions of one whole run; valgrind reports them on the
// standard error it shares with the program.
std::optional<double> instructions_of_run(const std::string& valgrind, const Subject& subject,
                                          std::int64_t rows) {
    const child_process::Result result = run_checked(
        options_for(subject, rows, OutputTarget::dev_null,
                    {valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null", "--log-fd=2"}),
        subject.name + " under callgrind");
    constexpr std::string_view key = "Collected :";
    const std::size_t at = result.errors.rfind(key);
    if (at == std::string::npos) {
        fault("no instruction total from callgrind for " + subject.name);
        return std::nullopt;
    }
    std::string digits;
    for (std::size_t i = at + key.size(); i < result.errors.size() && result.errors[i] != '\n'; ++i)
        if (std::isdigit(static_cast<unsigned char>(result.errors[i]))) digits += result.errors[i];
    return std::strtod(digits.c_str(), nullptr);
}

std::optional<double> instructions_per_row(const std::string& valgrind, const Subject& subject,
                                           RowCounts rows) {
    const auto low = instructions_of_run(valgrind, subject, rows.few);
    const auto high = instructions_of_run(valgrind, subject, rows.many);
    if (!low || !high) return std::nullopt;
    return (*high - *low) / static_cast<double>(rows.many - rows.few);
}

// write(2) calls of one whole run, counted by strace over the process and
// everything it starts.
std::optional<double> writes_of_run(const std::string& strace, const Subject& subject, std::int64_t rows,
                                    OutputTarget target) {
    const std::string counts = work_file("strace-" + subject.name + ".txt");
    child_process::Options options =
        options_for(subject, rows, target, {strace, "-f", "-c", "-e", "trace=write", "-o", counts});
    options.output_file = work_file(subject.name + "-strace.out");
    if (run_checked(options, subject.name + " under strace").status != 0) return std::nullopt;
    // "% time  seconds  usecs/call  calls  [errors]  syscall": calls is the fourth column.
    std::ifstream table(counts);
    for (std::string line; std::getline(table, line);) {
        std::istringstream words(line);
        std::vector<std::string> columns;
        for (std::string word; words >> word;) columns.push_back(word);
        if (columns.size() >= 5 && columns.back() == "write") return std::strtod(columns[3].c_str(), nullptr);
    }
    return 0.0;  // strace leaves out system calls that never happened
}

std::optional<double> writes_per_row(const std::string& strace, const Subject& subject, RowCounts rows,
                                     OutputTarget target) {
    const auto low = writes_of_run(strace, subject, rows.few, target);
    const auto high = writes_of_run(strace, subject, rows.many, target);
    if (!low || !high) return std::nullopt;
    return (*high - *low) / static_cast<double>(rows.many - rows.few);
}

// The reader takes a megabyte and closes the pipe; the listing of every zone
// up to the top must then end promptly, not format two billion rows for nobody.
std::optional<double> seconds_to_stop(const Subject& zonefee) {
    child_process::Options options = options_for(zonefee, top_zone, OutputTarget::pipe_closed);
    options.keep_bytes = std::size_t{1} << 20;
    options.time_limit = stop_watchdog;
    const child_process::Result result = child_process::run(options);
    if (result.timed_out) return std::nullopt;
    if (result.status != 0) fault("zonefee did not exit with status 0 after its reader went away");
    return result.seconds_after_close;
}

// --- Options -------------------------------------------------------------------

struct Options {
    std::string zonefee;
    std::string baseline;
    std::string other;  // another build of zonefee in the baselines' place; --baseline is then unused
    std::int64_t rows = target_rows;
    int rounds = target_rounds;
    unsigned seed = 0;  // 0: from the clock
    std::string work;
    std::string tmpfs = "/dev/shm";  // where the tmpfs file's directory is made
    std::vector<Sink> sinks = {Sink::null_device, Sink::file, Sink::tmpfs_file, Sink::pipe, Sink::terminal};
};

[[noreturn]] void usage() {
    std::fprintf(stderr,
                 "usage: listing_bench --zonefee PATH (--baseline PATH | --other PATH) [--rows N]\n"
                 "                     [--rounds R] [--seed S] [--work DIR] [--tmpfs DIR]\n"
                 "                     [--sinks null,file,tmpfs,pipe,terminal]\n");
    std::exit(2);
}

std::vector<Sink> parse_sinks(const std::string& list) {
    std::vector<Sink> sinks;
    std::stringstream names(list);
    for (std::string name; std::getline(names, name, ',');) {
        if (name == "null")
            sinks.push_back(Sink::null_device);
        else if (name == "file")
            sinks.push_back(Sink::file);
        else if (name == "tmpfs")
            sinks.push_back(Sink::tmpfs_file);
        else if (name == "pipe")
            sinks.push_back(Sink::pipe);
        else if (name == "terminal")
            sinks.push_back(Sink::terminal);
        else
            usage();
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
        if (flag == "--zonefee")
            options.zonefee = value;
        else if (flag == "--baseline")
            options.baseline = value;
        else if (flag == "--other")
            options.other = value;
        else if (flag == "--rows")
            options.rows = std::strtoll(value.c_str(), nullptr, 10);
        else if (flag == "--rounds" || flag == "--runs")  // --runs: the older name
            options.rounds = std::atoi(value.c_str());
        else if (flag == "--seed")
            options.seed = static_cast<unsigned>(std::strtoul(value.c_str(), nullptr, 10));
        else if (flag == "--work")
            options.work = value;
        else if (flag == "--tmpfs")
            options.tmpfs = value;
        else if (flag == "--sinks")
            options.sinks = parse_sinks(value);
        else
            usage();
    }
    if (options.zonefee.empty() || (options.baseline.empty() && options.other.empty()) || options.rows < 1 ||
        options.rows > top_zone || options.rounds < 1)
        usage();
    return options;
}

// --- Timed comparisons -----------------------------------------------------------

// One measure of a pair over the counted rounds: both programs' seconds and
// the per-round ratios ours / theirs.
struct Series {
    std::vector<double> ours = {}, theirs = {}, ratios = {};

    void add(double our_seconds, double their_seconds) {
        ours.push_back(our_seconds);
        theirs.push_back(their_seconds);
        ratios.push_back(our_seconds / their_seconds);
    }
};

// "1.012 [1.004-1.019]": the median ratio and its quartiles.
std::string ratio_text(const Series& series) {
    char text[64];
    std::snprintf(text, sizeof text, "%.3f [%.3f-%.3f]", median(series.ratios), quantile(series.ratios, 0.25),
                  quantile(series.ratios, 0.75));
    return text;
}

// What a pair's figure is for: judged against its limit, reported beside
// the targets, the run's own noise (zonefee against a copy of itself), or
// the start-up that the others' "rows only" take off.
enum class Role { judged, reported, noise_floor, start_up };

// Two programs on one sink, run back to back in every round; each figure is
// the median of the per-round ratios, in CPU time (user + system of the
// process and of what it waited for) and in wall time.
struct Comparison {
    std::string label;
    Sink sink;
    std::int64_t rows;
    const Subject* ours;
    const Subject* theirs;
    Role role;
    double limit = 0;  // the CPU-time ratio's target, for a judged figure
    Series cpu = {}, wall = {};
    double our_peak_mb = 0, their_peak_mb = 0;
};

double peak_mb(const child_process::Result& run) { return static_cast<double>(run.peak_rss_kib) / 1024; }

// One pair, in the order given.
void run_pair(Comparison& c, bool ours_first, std::optional<int> cpu, bool counted) {
    child_process::Result our_run, their_run;
    if (ours_first) {
        our_run = run_listing(*c.ours, c.rows, c.sink, cpu);
        their_run = run_listing(*c.theirs, c.rows, c.sink, cpu);
    } else {
        their_run = run_listing(*c.theirs, c.rows, c.sink, cpu);
        our_run = run_listing(*c.ours, c.rows, c.sink, cpu);
    }
    c.our_peak_mb = std::max(c.our_peak_mb, peak_mb(our_run));
    c.their_peak_mb = std::max(c.their_peak_mb, peak_mb(their_run));
    if (!counted) return;
    c.cpu.add(our_run.cpu_seconds, their_run.cpu_seconds);
    c.wall.add(our_run.wall_seconds, their_run.wall_seconds);
}

// A directory of our own on the tmpfs at `under`, or empty if `under` is
// no tmpfs or no directory can be made there.
std::string make_tmpfs_directory(const std::string& under) {
    constexpr long tmpfs_magic = 0x01021994;  // statfs's f_type of a tmpfs, <linux/magic.h>
    struct statfs found {};
    if (statfs(under.c_str(), &found) != 0 || static_cast<long>(found.f_type) != tmpfs_magic) return {};
    std::string pattern = under + "/zonefee-bench.XXXXXX";
    return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

int main(int argc, char** argv) {
    Options options = parse(argc, argv);
    const Subject zonefee{"zonefee", std::filesystem::absolute(options.zonefee), false};
    // Another build of zonefee takes the place of both baselines: a variant
    // timed against this one.
    const bool versus_other = !options.other.empty();
    const Subject baseline = versus_other
                                 ? Subject{"other", std::filesystem::absolute(options.other), false}
                                 : Subject{"baseline", std::filesystem::absolute(options.baseline), true};
    const Subject pieces = versus_other ? baseline : Subject{"pieces", baseline.path, true, {"--pieces"}};
    for (const Subject* subject : {&zonefee, &baseline})
        if (access(subject->path.c_str(), X_OK) != 0) die(subject->path + " is not an executable");

    const bool own_directory = options.work.empty();
    if (own_directory) {
        work_directory = child_process::make_temp_directory("zonefee-bench.");
        if (work_directory.empty()) die("cannot make a work directory");
    } else {
        work_directory = options.work;
        std::filesystem::create_directories(work_directory);
    }
    const auto wants = [&options](Sink sink) {
        return std::find(options.sinks.begin(), options.sinks.end(), sink) != options.sinks.end();
    };
    if (wants(Sink::tmpfs_file)) {
        tmpfs_directory = make_tmpfs_directory(options.tmpfs);
        if (tmpfs_directory.empty()) {
            const std::string what =
                options.tmpfs + " is no tmpfs that takes a directory, so the tmpfs sink is left out";
            if (child_process::env_or_empty("ZONEFEE_REQUIRE_ALL_SUITES") == "1")
                fault(what);
            else
                std::printf("%s (--tmpfs DIR names another)\n", what.c_str());
            std::erase(options.sinks, Sink::tmpfs_file);
        }
    }
    // The noise floor: zonefee against a copy of itself toward each judged
    // sink. A copy, so that the two are loaded from files of their own as
    // zonefee and the baseline are.
    const Subject copy{"copy", work_file("zonefee-copy"), false};
    std::filesystem::copy_file(zonefee.path, copy.path, std::filesystem::copy_options::overwrite_existing);
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) die("cannot read the allowed CPUs");

    const std::int64_t rows = options.rows;
    const bool judged = rows >= target_rows && options.rounds >= target_rounds && !versus_other;
    const std::int64_t terminal_rows = std::max<std::int64_t>(1, rows / terminal_row_share);
    const unsigned seed =
        options.seed != 0
            ? options.seed
            : static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count());
    std::mt19937 shuffle(seed);

    std::vector<Comparison> comparisons;
    for (Sink sink : options.sinks) {
        switch (sink) {
        case Sink::null_device:
            comparisons.push_back({sink_name(sink), sink, rows, &zonefee, &baseline, Role::reported});
            break;
        case Sink::file:
        case Sink::tmpfs_file:
            comparisons.push_back(
                {sink_name(sink), sink, rows, &zonefee, &baseline, Role::judged, file_ratio_target});
            break;
        case Sink::pipe:
            comparisons.push_back(
                {sink_name(sink), sink, rows, &zonefee, &baseline, Role::judged, pipe_ratio_target});
            break;
        case Sink::terminal:
            comparisons.push_back({sink_name(sink), sink, terminal_rows, &zonefee, &pieces, Role::judged,
                                   terminal_ratio_target});
            break;
        }
    }
    const std::size_t judged_pairs = comparisons.size();
    for (std::size_t i = 0; i < judged_pairs; ++i) {
        const Comparison& c = comparisons[i];
        if (c.role == Role::judged)
            comparisons.push_back({"A/A " + c.label, c.sink, c.rows, &zonefee, &copy, Role::noise_floor});
    }
    // Start-up and the dialogue alone: no rows at all. Last, as the figures
    // below expect.
    comparisons.push_back({"start-up", Sink::null_device, 0, &zonefee, &baseline, Role::start_up});

    const std::optional<Placement> placement = choose_cpus(allowed);
    const std::optional<int> cpu = placement ? std::optional<int>(placement->program_cpu) : std::nullopt;
    std::printf("zone listing benchmark: %lld rows (%lld toward the terminal), %d rounds, seed %u\n",
                static_cast<long long>(rows), static_cast<long long>(terminal_rows), options.rounds, seed);
    if (placement)
        std::printf("%ld CPUs online; programs on CPU %d, harness on CPU %d (the idlest two allowed)\n",
                    sysconf(_SC_NPROCESSORS_ONLN), placement->program_cpu, placement->harness_cpu);
    if (!tmpfs_directory.empty()) std::printf("the tmpfs file is in %s\n", tmpfs_directory.c_str());
    std::printf(
        "each round runs every pair once, the pairs in a shuffled order and the two programs of a\n"
        "pair back to back in a random order; a figure is the median of the per-round ratios\n"
        "zonefee / other, with its quartiles; CPU time is user + system of the whole process\n");
    std::fflush(stdout);

    // One uncounted round warms caches and files up.
    for (Comparison& c : comparisons) run_pair(c, true, cpu, false);
    std::vector<std::size_t> order(comparisons.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (int round = 0; round < options.rounds; ++round) {
        std::shuffle(order.begin(), order.end(), shuffle);
        for (std::size_t i : order) run_pair(comparisons[i], shuffle() % 2 == 0, cpu, true);
    }
    sched_setaffinity(0, sizeof allowed, &allowed);

    // The start-up pair ran in the same rounds: taking its CPU medians off
    // gives what the rows alone cost, a figure beside the whole-process
    // ratio. The copy starts as zonefee does.
    const Comparison& start_up = comparisons.back();
    const double our_start = median(start_up.cpu.ours);
    const double their_start = median(start_up.cpu.theirs);
    std::printf("\n%-12s %8s %-8s %8s %8s %21s %6s %21s %7s %7s\n", "", "", "", "CPU s", "CPU s", "CPU time",
                "rows", "wall time", "zonefee", "other");
    std::printf("%-12s %8s %-8s %8s %8s %21s %6s %21s %7s %7s\n", "sink", "rows", "against", "zonefee",
                "other", "ratio [quartiles]", "only", "ratio [quartiles]", "peak MB", "peak MB");
    for (const Comparison& c : comparisons) {
        const double ours = median(c.cpu.ours);
        const double theirs = median(c.cpu.theirs);
        const double theirs_start = c.theirs == &copy ? our_start : their_start;
        char rows_only[16] = "-";
        if (c.rows > 0)
            std::snprintf(rows_only, sizeof rows_only, "%.3f", (ours - our_start) / (theirs - theirs_start));
        std::printf("%-12s %8lld %-8s %8.4f %8.4f %21s %6s %21s %7.2f %7.2f\n", c.label.c_str(),
                    static_cast<long long>(c.rows), c.theirs->name.c_str(), ours, theirs,
                    ratio_text(c.cpu).c_str(), rows_only, ratio_text(c.wall).c_str(), c.our_peak_mb,
                    c.their_peak_mb);
    }
    std::printf(
        "start-up at 0 rows, both launches of the dialogue included: zonefee %.2f ms, %s %.2f ms in CPU\n"
        "time, zonefee %.2f ms, %s %.2f ms in wall time\n",
        1000 * our_start, baseline.name.c_str(), 1000 * their_start, 1000 * median(start_up.wall.ours),
        baseline.name.c_str(), 1000 * median(start_up.wall.theirs));
    std::printf("\n");
    if (wants(Sink::file))
        compare_rows(work_file("zonefee.out"), work_file(baseline.name + ".out"), rows);
    else
        std::printf("listing rows not compared: the file sink was not run\n");

    // Peak memory must not grow with the number of rows: from none, through
    // the timed runs, to ten times as many.
    constexpr std::int64_t few_rows = 1000;
    const std::int64_t most_rows = std::min<std::int64_t>(top_zone, 10 * rows);
    const double small_peak_mb = peak_mb(run_listing(zonefee, few_rows, Sink::null_device, std::nullopt));
    const double large_peak_mb = peak_mb(run_listing(zonefee, most_rows, Sink::null_device, std::nullopt));
    double worst_peak = std::max({start_up.our_peak_mb, small_peak_mb, large_peak_mb});
    double least_peak = std::min({start_up.our_peak_mb, small_peak_mb, large_peak_mb});
    for (const Comparison& c : comparisons) {
        worst_peak = std::max(worst_peak, c.our_peak_mb);
        least_peak = std::min(least_peak, c.our_peak_mb);
    }
    std::printf("zonefee's peak resident MB: %.2f at 0 rows, %.2f at %lld, %.2f at %lld\n",
                start_up.our_peak_mb, small_peak_mb, static_cast<long long>(few_rows), large_peak_mb,
                static_cast<long long>(most_rows));
    std::fflush(stdout);

    std::optional<double> our_instructions;
    std::optional<double> their_instructions;
    if (const auto valgrind = tool_for("valgrind", "user-space instructions per row")) {
        constexpr RowCounts counts{1000, 21000};
        our_instructions = instructions_per_row(*valgrind, zonefee, counts);
        their_instructions = instructions_per_row(*valgrind, baseline, counts);
        if (our_instructions && their_instructions)
            std::printf(
                "user-space instructions per row (callgrind, rows %lld to %lld): zonefee %.1f, %s %.1f\n",
                static_cast<long long>(counts.few), static_cast<long long>(counts.many), *our_instructions,
                baseline.name.c_str(), *their_instructions);
    }
    std::fflush(stdout);

    std::optional<double> terminal_writes;
    std::optional<double> file_writes;
    if (const auto strace = tool_for("strace", "write calls per row")) {
        constexpr RowCounts counts{100, 600};
        file_writes = writes_per_row(*strace, zonefee, counts, OutputTarget::file);
        terminal_writes = writes_per_row(*strace, zonefee, counts, OutputTarget::terminal);
        if (file_writes && terminal_writes)
            std::printf(
                "zonefee's write calls per row (strace): %.3f toward a file, %.3f toward a terminal (pty)\n",
                *file_writes, *terminal_writes);
    }
    std::fflush(stdout);

    const std::optional<double> stop = seconds_to_stop(zonefee);
    if (stop)
        std::printf("end number %d, reader closes the pipe after 1 MB: zonefee ended %.4f s later\n",
                    top_zone, *stop);
    else
        std::printf("end number %d, reader closes the pipe after 1 MB: zonefee had not ended after %lld s\n",
                    top_zone, static_cast<long long>(stop_watchdog.count()));

    if (judged)
        std::printf("\ntargets, in CPU time (this run; a target holds when two runs in a row meet it):\n");
    else if (versus_other)
        std::printf(
            "\ntargets, in CPU time (set against the baselines, so not judged against another build):\n");
    else
        std::printf(
            "\ntargets, in CPU time (set for %lld rows and %d rounds, so not judged at %lld and %d, where\n"
            "the fixed start-up weighs in or the medians are not steady):\n",
            static_cast<long long>(target_rows), target_rounds, static_cast<long long>(rows), options.rounds);
    const auto verdict = [judged](bool met) -> std::string {
        if (!judged) return "not judged";
        return met ? "met" : "MISSED";
    };
    // Four places, so that a ratio just past its bound does not print as
    // the bound itself.
    for (const Comparison& c : comparisons) {
        if (c.role != Role::judged) continue;
        const double ratio = median(c.cpu.ratios);
        std::printf("  %-12s zonefee / %s <= %.2f: %s, %.4f [%.3f-%.3f]\n", c.label.c_str(),
                    c.theirs->name.c_str(), c.limit, verdict(ratio <= c.limit).c_str(), ratio,
                    quantile(c.cpu.ratios, 0.25), quantile(c.cpu.ratios, 0.75));
    }
    const double peak_growth = worst_peak - least_peak;
    std::printf(
        "  peak resident memory < %.0f MB, within %.1f MB from 0 to %lld rows: %s, %.2f MB, %.2f MB apart\n",
        memory_target_mb, memory_growth_target_mb, static_cast<long long>(most_rows),
        verdict(worst_peak < memory_target_mb && peak_growth < memory_growth_target_mb).c_str(), worst_peak,
        peak_growth);
    std::printf("noise floor, zonefee against a copy of itself in CPU time:\n");
    for (const Comparison& c : comparisons) {
        if (c.role != Role::noise_floor) continue;
        std::printf("  %-12s zonefee / %s: %s\n", c.label.c_str(), c.theirs->name.c_str(),
                    ratio_text(c.cpu).c_str());
    }

    std::printf("checks:\n");
    if (terminal_writes && file_writes) {
        std::printf("  write calls per row toward a terminal == %.0f: %s, %.3f\n", terminal_writes_target,
                    verdict(*terminal_writes == terminal_writes_target).c_str(), *terminal_writes);
        std::printf("  write calls per row toward a file == %.0f: %s, %.3f\n", file_writes_target,
                    verdict(*file_writes == file_writes_target).c_str(), *file_writes);
    }
    if (stop)
        std::printf("  ends within %.0f s once its reader is gone: %s, %.4f s\n", stop_target_seconds,
                    verdict(*stop <= stop_target_seconds).c_str(), *stop);
    else
        std::printf("  ends within %.0f s once its reader is gone: %s, not after %lld s\n",
                    stop_target_seconds, verdict(false).c_str(),
                    static_cast<long long>(stop_watchdog.count()));

    std::printf("reported, not aimed at:\n");
    for (const Comparison& c : comparisons) {
        if (c.role != Role::reported) continue;
        std::printf("  %-12s zonefee / %s in CPU time: %s\n", c.label.c_str(), c.theirs->name.c_str(),
                    ratio_text(c.cpu).c_str());
    }
    for (const Comparison& c : comparisons) {
        if (c.role == Role::start_up) continue;
        std::printf("  %-12s zonefee / %s in wall time: %s\n", c.label.c_str(), c.theirs->name.c_str(),
                    ratio_text(c.wall).c_str());
    }
    if (our_instructions && their_instructions)
        std::printf("  user-space instructions per row: zonefee %.1f, %s %.1f\n", *our_instructions,
                    baseline.name.c_str(), *their_instructions);
    std::printf("  start-up in CPU time: zonefee %.2f ms, %s %.2f ms\n", 1000 * our_start,
                baseline.name.c_str(), 1000 * their_start);

    std::error_code ignored;
    if (own_directory)
        std::filesystem::remove_all(work_directory, ignored);
    else
        for (const char* name : {"zonefee.out", "baseline.out", "pieces.out", "copy.out", "zonefee-copy",
                                 "zonefee-strace.out", "strace-zonefee.txt"})
            std::filesystem::remove(work_file(name), ignored);
    if (!tmpfs_directory.empty()) std::filesystem::remove_all(tmpfs_directory, ignored);
    if (faults) std::printf("\nfaults found: see FAULT lines above\n");
    return faults ? 1 : 0;
}
