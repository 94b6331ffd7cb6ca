// Runs the program under test as a child process, for the end-to-end
// robustness tests and the listing benchmark: its environment as given,
// standard input streamed from a generator through a pipe (so that no input
// is ever held whole), its standard output captured or sent to a chosen
// sink, its standard error captured, and its own resource use from wait4.
// POSIX only.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace child_process {

// Fills `buffer` with at most `size` bytes of input; 0 ends the input.
using InputGenerator = std::function<std::size_t(char* buffer, std::size_t size)>;

enum class OutputTarget {
    pipe,         // all of it is kept
    pipe_closed,  // the reader goes away after `keep_bytes`, as `| head -c N`
    dev_full,     // every write fails with ENOSPC
    dev_null,     // nothing is kept
    file,         // Options::output_file, truncated first
    terminal,     // a pseudo-terminal in raw mode; all of it is kept
    descriptor,   // Options::output_descriptor, which the caller reads and closes
};

struct Options {
    std::string binary;
    // Optional program that starts the binary, given its path first (an
    // emulator wrapper); empty: the binary is started itself.
    std::string runner;
    std::vector<std::string> arguments;  // after the binary's path
    // Variables to set or, with no value, to remove; the rest is inherited.
    std::vector<std::pair<std::string, std::optional<std::string>>> environment;
    InputGenerator input;   // empty: no input at all
    std::string directory;  // the child's working directory; empty: ours
    OutputTarget output = OutputTarget::pipe;
    std::size_t keep_bytes = 0;
    std::string output_file;     // for OutputTarget::file
    int output_descriptor = -1;  // for OutputTarget::descriptor
    std::chrono::seconds time_limit{60};
    // The program's own ends of its input and output pipes non-blocking,
    // as a parent that shares them may leave them.
    bool nonblocking_pipes = false;
    // The input's first byte is written only this long after the start.
    std::chrono::milliseconds input_delay{0};
    // The output's reader takes its first byte only this long after the
    // start, so that the pipe fills up meanwhile.
    std::chrono::milliseconds output_pause{0};
    // Called in the child between fork and exec, so async-signal-safe
    // calls only (pinning it to a CPU, say).
    std::function<void()> in_child;
};

struct Result {
    std::string output;
    std::string errors;
    int status = -1;  // exit status, or 128 + signal
    bool timed_out = false;
    double wall_seconds = 0;
    double cpu_seconds = 0;     // user + system, the child's own
    long peak_rss_kib = 0;      // ru_maxrss of the child
    std::size_t input_fed = 0;  // bytes the child's pipe accepted
    // pipe_closed: from the reader's going away to the child's end.
    double seconds_after_close = 0;
};

// Starts the child, feeds and drains it, and waits for its end. A child
// that cannot be started gives status -1 and the reason in `errors`.
Result run(const Options& options);

std::string env_or_empty(const char* name);
std::string read_file(const std::string& path);

// A fresh directory under $TMPDIR (or /tmp) whose name begins with
// `prefix`; empty if none can be made.
std::string make_temp_directory(const std::string& prefix);

// --- Input generators ---------------------------------------------------------

// Pieces of input, each a text repeated a number of times, streamed in order.
struct Piece {
    std::string text;
    std::size_t times = 1;
};

class PieceStream {
public:
    explicit PieceStream(std::vector<Piece> pieces) : pieces_(std::move(pieces)) {}

    std::size_t operator()(char* buffer, std::size_t size);

private:
    std::vector<Piece> pieces_;
    std::size_t piece_ = 0;
    std::size_t repeat_ = 0;
    std::size_t offset_ = 0;
};

// `count` copies of `c`, in 64 KiB blocks.
std::vector<Piece> repeated(char c, std::size_t count);

}  // namespace child_process
