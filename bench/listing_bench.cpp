// Runs zonefee's zone listing against baseline_listing, which writes the same
// rows with one hand-formatted write(2) each, and reports what zonefee's own
// output path costs on top of the system call: wall time per sink, peak
// resident memory, user-space instructions per row, write calls per row
// toward a terminal and a file, and how fast a listing stops once its reader
// has gone away. The programs run through the end-to-end tests' child runner.
//
// Only faults make it fail (a run that does not exit 0, rows that differ, a
// missing tool under CI). The targets are set for a million rows: there each
// figure is marked met or MISSED, below that it is only reported, since the
// fixed start-up weighs in. How many writes a row takes is the output
// channel's rule, which its unit tests check; here it is only counted.
#include <fcntl.h>
#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/support/child_process.h"

namespace {

using child_process::OutputTarget;

// --- Targets -----------------------------------------------------------------

// The row count the targets below are set for, and the default.
constexpr std::int64_t target_rows = 1000000;
constexpr double ratio_target = 1.03;
constexpr double instructions_target = 600;
constexpr double memory_target_mb = 4;
// Twelve pieces and the line end: each write operation goes to a terminal at once.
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

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// (slowest - fastest) / median: how noisy the runs were.
double spread(const std::vector<double>& values) {
    const auto [fastest, slowest] = std::minmax_element(values.begin(), values.end());
    return (*slowest - *fastest) / median(values);
}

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
    if (child_process::env_or_empty("CI") == "true")
        fault(std::string(name) + " is missing, so " + figure + " cannot be counted");
    else
        std::printf("%s: not available (%s not installed)\n", figure, name);
    return std::nullopt;
}

// --- Where the programs run ----------------------------------------------------

// The program under test runs on one CPU and the harness, which drains the
// pipe, on another: left to float, the pair's wake-ups and migrations made
// times vary by a third from run to run. The two are the allowed CPUs that
// were idlest over a short look, so that a busy neighbour does not share them.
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
    bool rows_as_argument;  // the baseline; zonefee reads them
};

std::string work_directory;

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

enum class Sink { null_device, file, pipe };

const char* sink_name(Sink sink) {
    switch (sink) {
    case Sink::null_device: return "/dev/null";
    case Sink::file: return "file";
    case Sink::pipe: return "pipe";
    }
    return "?";
}

// The programs' end of a pipe whose reader takes and throws away what is
// there every 200 us instead of at every write: a reader that waits in
// read(2) is woken by nearly every line from another CPU, and what that
// costs varies by a third between runs, drowning the writer's own cost. The
// pipe holds a megabyte, far more than a pause's worth, so the writer never
// waits for the reader. The reader runs on the harness's CPU.
class PacedPipe {
public:
    PacedPipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) die("cannot make a pipe");
        read_end_ = fds[0];
        write_end_ = fds[1];
        fcntl(write_end_, F_SETPIPE_SZ, 1 << 20);
        fcntl(read_end_, F_SETFL, O_NONBLOCK);
        reader_ = std::thread([fd = read_end_] {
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

child_process::Result run_listing(const Subject& subject, std::int64_t rows, Sink sink,
                                  std::optional<int> cpu) {
    const OutputTarget targets[] = {OutputTarget::dev_null, OutputTarget::file, OutputTarget::descriptor};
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
        pipe.emplace();
        options.output_descriptor = pipe->write_end();
    }
    if (sink == Sink::file) {
        // The last run's pages go to disk now, not as background writeback
        // in the middle of this run.
        options.output_file = work_file(subject.name + ".out");
        const int fd = open(options.output_file.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0 || fdatasync(fd) != 0 || ftruncate(fd, 0) != 0 || fdatasync(fd) != 0)
            die("cannot settle " + options.output_file);
        close(fd);
    }
    return run_checked(options, subject.name + " toward " + sink_name(sink));
}

// zonefee's output holds the whole dialogue; its rows are the lines that
// open like a row. The baseline's output is nothing but rows.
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
        const bool theirs_left = static_cast<bool>(std::getline(baseline, theirs));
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
    std::int64_t rows = target_rows;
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
        if (name == "null")
            sinks.push_back(Sink::null_device);
        else if (name == "file")
            sinks.push_back(Sink::file);
        else if (name == "pipe")
            sinks.push_back(Sink::pipe);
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
        else if (flag == "--rows")
            options.rows = std::strtoll(value.c_str(), nullptr, 10);
        else if (flag == "--runs")
            options.runs = std::atoi(value.c_str());
        else if (flag == "--work")
            options.work = value;
        else if (flag == "--sinks")
            options.sinks = parse_sinks(value);
        else
            usage();
    }
    if (options.zonefee.empty() || options.baseline.empty() || options.rows < 1 || options.rows > top_zone ||
        options.runs < 1)
        usage();
    return options;
}

}  // namespace

int main(int argc, char** argv) {
    const Options options = parse(argc, argv);
    const Subject zonefee{"zonefee", std::filesystem::absolute(options.zonefee), false};
    const Subject baseline{"baseline", std::filesystem::absolute(options.baseline), true};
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
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) die("cannot read the allowed CPUs");

    const std::int64_t rows = options.rows;
    std::printf("zone listing benchmark: %lld rows, %d runs of each program per sink, alternating\n",
                static_cast<long long>(rows), options.runs);
    std::printf(
        "%ld CPUs online; before each sink the idlest two are chosen, one for the programs\n"
        "and one for the harness, which reads the pipe\n",
        sysconf(_SC_NPROCESSORS_ONLN));
    std::fflush(stdout);

    struct SinkResult {
        Sink sink;
        std::vector<double> ours, theirs;
        double our_peak_mb = 0, their_peak_mb = 0;
    };
    std::vector<SinkResult> results;
    for (Sink sink : options.sinks) {
        const std::optional<Placement> placement = choose_cpus(allowed);
        const std::optional<int> cpu = placement ? std::optional<int>(placement->program_cpu) : std::nullopt;
        if (placement)
            std::printf("%s: programs on CPU %d, harness on CPU %d\n", sink_name(sink),
                        placement->program_cpu, placement->harness_cpu);
        std::fflush(stdout);
        SinkResult result{sink, {}, {}};
        // One pair to warm caches and files up, then the counted ones; the
        // order flips each round so drift falls on both alike.
        run_listing(zonefee, rows, sink, cpu);
        run_listing(baseline, rows, sink, cpu);
        for (int round = 0; round < 2 * options.runs; ++round) {
            const bool run_zonefee = (round % 2 == 0) == (round / 2 % 2 == 0);
            const child_process::Result run = run_listing(run_zonefee ? zonefee : baseline, rows, sink, cpu);
            (run_zonefee ? result.ours : result.theirs).push_back(run.wall_seconds);
            double& peak = run_zonefee ? result.our_peak_mb : result.their_peak_mb;
            peak = std::max(peak, static_cast<double>(run.peak_rss_kib) / 1024);
        }
        results.push_back(result);
    }
    sched_setaffinity(0, sizeof allowed, &allowed);

    std::printf("\n%-10s %10s %7s %10s %7s %7s %11s %11s %8s %8s\n", "", "zonefee", "", "baseline", "", "",
                "zonefee", "baseline", "zonefee", "baseline");
    std::printf("%-10s %10s %7s %10s %7s %7s %11s %11s %8s %8s\n", "sink", "median s", "spread", "median s",
                "spread", "ratio", "rows/s", "rows/s", "peak MB", "peak MB");
    double worst_ratio = 0;
    double worst_peak = 0;
    for (const SinkResult& r : results) {
        const double ours = median(r.ours);
        const double theirs = median(r.theirs);
        worst_ratio = std::max(worst_ratio, ours / theirs);
        worst_peak = std::max(worst_peak, r.our_peak_mb);
        std::printf("%-10s %10.4f %6.1f%% %10.4f %6.1f%% %7.3f %11.0f %11.0f %8.2f %8.2f\n",
                    sink_name(r.sink), ours, 100 * spread(r.ours), theirs, 100 * spread(r.theirs),
                    ours / theirs, static_cast<double>(rows) / ours, static_cast<double>(rows) / theirs,
                    r.our_peak_mb, r.their_peak_mb);
    }
    std::printf("\n");
    if (std::find(options.sinks.begin(), options.sinks.end(), Sink::file) != options.sinks.end())
        compare_rows(work_file("zonefee.out"), work_file("baseline.out"), rows);
    else
        std::printf("listing rows not compared: the file sink was not run\n");

    // Peak memory must not grow with the number of rows.
    constexpr std::int64_t few_rows = 1000;
    const double small_peak_mb =
        static_cast<double>(run_listing(zonefee, few_rows, Sink::null_device, std::nullopt).peak_rss_kib) /
        1024;
    std::printf("zonefee's peak resident MB at %lld rows: %.2f (at %lld rows: %.2f)\n",
                static_cast<long long>(few_rows), small_peak_mb, static_cast<long long>(rows), worst_peak);
    std::fflush(stdout);

    std::optional<double> our_instructions;
    if (const auto valgrind = tool_for("valgrind", "user-space instructions per row")) {
        constexpr RowCounts counts{1000, 21000};
        our_instructions = instructions_per_row(*valgrind, zonefee, counts);
        const auto their_instructions = instructions_per_row(*valgrind, baseline, counts);
        if (our_instructions && their_instructions)
            std::printf(
                "user-space instructions per row (callgrind, rows %lld to %lld): zonefee %.1f, baseline %.1f\n",
                static_cast<long long>(counts.few), static_cast<long long>(counts.many), *our_instructions,
                *their_instructions);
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

    const bool judged = rows >= target_rows;
    if (judged)
        std::printf("\ntargets:\n");
    else
        std::printf(
            "\ntargets (set for %lld rows, so not judged at %lld, where the fixed start-up weighs in):\n",
            static_cast<long long>(target_rows), static_cast<long long>(rows));
    const auto verdict = [judged](bool met) -> std::string {
        if (!judged) return "not judged";
        return met ? "met" : "MISSED";
    };
    std::printf("  time ratio <= %.2f on every sink: %s (worst %.3f)\n", ratio_target,
                verdict(worst_ratio <= ratio_target).c_str(), worst_ratio);
    if (our_instructions)
        std::printf("  instructions per row <= %.0f: %s (%.1f)\n", instructions_target,
                    verdict(*our_instructions <= instructions_target).c_str(), *our_instructions);
    const double peak_growth = worst_peak - small_peak_mb;
    std::printf(
        "  peak resident memory < %.0f MB and flat in the rows: %s (%.2f MB, %+.2f MB from %lld rows)\n",
        memory_target_mb, verdict(worst_peak < memory_target_mb && peak_growth < 0.5).c_str(), worst_peak,
        peak_growth, static_cast<long long>(few_rows));
    if (terminal_writes && file_writes) {
        std::printf("  write calls per row toward a terminal <= %.0f: %s (%.3f)\n", terminal_writes_target,
                    verdict(*terminal_writes <= terminal_writes_target).c_str(), *terminal_writes);
        std::printf("  write calls per row toward a file == %.0f: %s (%.3f)\n", file_writes_target,
                    verdict(*file_writes == file_writes_target).c_str(), *file_writes);
    }
    std::printf("  ends within %.0f s once its reader is gone: %s\n", stop_target_seconds,
                verdict(stop && *stop <= stop_target_seconds).c_str());

    std::error_code ignored;
    if (own_directory)
        std::filesystem::remove_all(work_directory, ignored);
    else
        for (const char* name : {"zonefee.out", "baseline.out", "zonefee-strace.out", "strace-zonefee.txt"})
            std::filesystem::remove(work_file(name), ignored);
    if (faults) std::printf("\nfaults found: see FAULT lines above\n");
    return faults ? 1 : 0;
}
