// The host services' policy over scripted platform steps: which starts are
// tried in what order, which failures give way, and what the key wait
// keeps between calls. The same on every platform, so tested once here.
#include "host/host_services.h"
#include "host/host_platform.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using host_platform::Start;
using host_platform::StartResult;

namespace {

// What the scripted platform finds and does; reset by each test.
struct Script {
    PathStyle style = PathStyle::posix;
    std::map<std::string, std::string> environment;
    std::vector<std::string> directories_before_search_path;
    std::map<std::string, StartResult> looks;  // unlisted files: `unlisted_look`
    StartResult unlisted_look = StartResult::not_found;
    std::map<std::string, Start> starts;  // unlisted files: started, 0
    std::vector<std::string> started;     // "file as name", in order
    bool device_opens = true;
    // Counts attempts, including those that fail.
    int opens = 0;
    int closes = 0;
    // An empty entry, like the end of the list, stands for a failed read.
    std::vector<std::optional<KeyCodes>> presses;  // read in order
    // Index of the next press. A read past the end does not advance it, so a press added later is
    // still delivered.
    std::size_t reads = 0;
};

Script script;

}  // namespace

namespace host_platform {

// This and the functions below define the platform layer that host_services.h's functions call, so
// the test program must not link a real one as well.
std::optional<std::string> environment_value(const char* name) {
    const auto found = script.environment.find(name);
    if (found == script.environment.end()) return std::nullopt;
    return found->second;
}

PathStyle search_path_style() { return script.style; }

std::vector<std::string> directories_before_search_path() { return script.directories_before_search_path; }

std::string file_in_directory(std::string_view directory, std::string_view name) {
    return std::string(directory) + "/" + std::string(name);
}

StartResult check_start(const std::string& file) {
    const auto found = script.looks.find(file);
    return found == script.looks.end() ? script.unlisted_look : found->second;
}

// Records the attempt before looking up its outcome, so starts that fail appear in the order list
// too.
Start start_and_wait(const std::string& file, std::string_view name, std::string_view command_text) {
    EXPECT_EQ(command_text, "calc.exe");
    script.started.push_back(file + " as " + std::string(name));
    const auto found = script.starts.find(file);
    return found == script.starts.end() ? Start{StartResult::started, 0} : found->second;
}

bool open_console_device() {
    ++script.opens;
    return script.device_opens;
}

std::optional<KeyCodes> read_console_key() {
    if (script.reads >= script.presses.size()) return std::nullopt;
    return script.presses[script.reads++];
}

void close_console_device() { ++script.closes; }

}  // namespace host_platform

namespace {

constexpr StartResult startable = StartResult::startable;
constexpr StartResult started = StartResult::started;
constexpr StartResult not_found = StartResult::not_found;
constexpr StartResult access_denied = StartResult::access_denied;
constexpr StartResult other = StartResult::other;

constexpr const char* comspec = "/shell/interpreter";
// COMSPEC is started under its full path as the name, the fallback under plain "cmd.exe". The
// recorded text shows which of the two took place.
const std::string comspec_run = std::string(comspec) + " as " + comspec;
const std::string fallback_run = "/bin/cmd.exe as cmd.exe";

// COMSPEC, and a fallback found in the last of the places searched.
void stage_launch(StartResult comspec_look, Start comspec_start) {
    script = Script{};
    // PATH holds a relative entry, a directory without a cmd.exe and the one that works, so
    // reaching the fallback means passing over the first two.
    script.environment = {{"COMSPEC", comspec}, {"PATH", "bin:/missing:/bin"}};
    script.directories_before_search_path = {"/system"};
    script.looks = {{comspec, comspec_look}, {"/bin/cmd.exe", startable}};
    // The fallback's 5 cannot be confused with COMSPEC's 7, the 0 of an unlisted start or the -1
    // of failure.
    script.starts = {{comspec, comspec_start}, {"/bin/cmd.exe", {started, 5}}};
}

struct ComspecRow {
    const char* name;
    // What the check before the start reports, while the next field is the outcome of the start
    // itself. The same result can lead to different decisions in the two places.
    StartResult look;
    StartResult start;
    std::int32_t status;
    std::vector<std::string> started;
};

TEST(LaunchPolicy, OnlyAMissingOrForbiddenComspecGivesWay) {
    // Access denied gives way at either step, but not found does so only at the look. In the fifth
    // row COMSPEC is tried first and the fallback second, so both appear in the list.
    const ComspecRow rows[] = {
        {"started", startable, started, 7, {comspec_run}},
        {"not found", not_found, started, 5, {fallback_run}},
        {"access denied", access_denied, started, 5, {fallback_run}},
        {"other cause", other, started, -1, {}},
        {"denied at the start", startable, access_denied, 5, {comspec_run, fallback_run}},
        {"other cause at the start", startable, other, -1, {comspec_run}},
        // The file was there: what is missing is a part of its own.
        {"not found at the start", startable, not_found, -1, {comspec_run}},
    };
    for (const ComspecRow& row : rows) {
        SCOPED_TRACE(row.name);
        stage_launch(row.look, {row.start, row.start == started ? 7 : -1});
        EXPECT_EQ(run_command("calc.exe"), row.status);
        EXPECT_EQ(script.started, row.started);
    }
}

TEST(LaunchPolicy, FallbackTriesThePlatformsDirectoriesFirst) {
    // The empty start result is never used, because the look already rules COMSPEC out.
    stage_launch(not_found, {});
    script.looks["/system/cmd.exe"] = startable;
    // Zero is the default for a start that is not listed. A 5 would mean that /bin was reached
    // first.
    EXPECT_EQ(run_command("calc.exe"), 0);
    EXPECT_EQ(script.started, std::vector<std::string>{"/system/cmd.exe as cmd.exe"});
}

// Relative PATH entries are never tried, nor candidates the look rules out;
// a candidate whose start finds no file is passed over, and one that fails
// to start for another cause ends the search.
TEST(LaunchPolicy, FallbackPassesOverWhatTheLookRulesOut) {
    const StartResult looks[] = {not_found, access_denied, other};
    for (const StartResult look : looks) {
        SCOPED_TRACE(static_cast<int>(look));
        stage_launch(not_found, {});
        script.looks["/missing/cmd.exe"] = look;
        // Startable on purpose: if the relative entry were tried, it would show up in the list of
        // starts and end the search with 0.
        script.looks["bin/cmd.exe"] = startable;
        EXPECT_EQ(run_command("calc.exe"), 5);
        EXPECT_EQ(script.started, std::vector<std::string>{fallback_run});
    }
    const std::string missing_run = "/missing/cmd.exe as cmd.exe";
    stage_launch(not_found, {});
    script.looks["/missing/cmd.exe"] = startable;
    // Models a file that passes the look but is gone by the time it is started.
    script.starts["/missing/cmd.exe"] = {not_found, -1};
    EXPECT_EQ(run_command("calc.exe"), 5);
    EXPECT_EQ(script.started, (std::vector<std::string>{missing_run, fallback_run}));
    // Stricter than for COMSPEC: there, access denied at the start moves on to the fallback, while
    // here it ends the launch although /bin would work.
    const StartResult failures[] = {access_denied, other};
    for (const StartResult failure : failures) {
        SCOPED_TRACE(static_cast<int>(failure));
        stage_launch(not_found, {});
        script.looks["/missing/cmd.exe"] = startable;
        script.starts["/missing/cmd.exe"] = {failure, -1};
        EXPECT_EQ(run_command("calc.exe"), -1);
        EXPECT_EQ(script.started, std::vector<std::string>{missing_run});
    }
}

struct NameRow {
    PathStyle style;
    const char* comspec;
    // The file started and the first word it gets; empty: the fallback.
    const char* started;
};

// Every file looks there, as one planted in the working directory would:
// only an absolute COMSPEC is started, on Windows the name inside the
// quotes. Any other value gives way, as a missing file does.
TEST(LaunchPolicy, OnlyAnAbsoluteComspecIsStarted) {
    constexpr PathStyle posix = PathStyle::posix;
    constexpr PathStyle windows = PathStyle::windows;
    const NameRow rows[] = {
        {posix, "/shell/interpreter", "/shell/interpreter"},
        {posix, "", ""},
        {posix, "interpreter", ""},
        {posix, "./interpreter", ""},
        {posix, "shell/interpreter", ""},
        {posix, "~/interpreter", ""},
        // Quotes are part of a POSIX name, which is then relative.
        {posix, "\"/shell/interpreter\"", ""},
        {windows, "C:\\Windows\\cmd.exe", "C:\\Windows\\cmd.exe"},
        {windows, "c:/Windows/cmd.exe", "c:/Windows/cmd.exe"},
        {windows, "\\\\server\\share\\cmd.exe", "\\\\server\\share\\cmd.exe"},
        {windows, "//server/share/cmd.exe", "//server/share/cmd.exe"},
        {windows, "\\\\?\\C:\\Windows\\cmd.exe", "\\\\?\\C:\\Windows\\cmd.exe"},
        {windows, "\"C:\\Windows\\cmd.exe\"", "C:\\Windows\\cmd.exe"},
        {windows, "\"C:\\My Shell\\cmd.exe\"", "C:\\My Shell\\cmd.exe"},
        {windows, "C:\\My Shell\\cmd.exe", "C:\\My Shell\\cmd.exe"},
        {windows, "", ""},
        {windows, "\"\"", ""},
        {windows, "cmd.exe", ""},
        {windows, "\"cmd.exe\"", ""},
        {windows, ".\\cmd.exe", ""},
        {windows, "..\\shell\\cmd.exe", ""},
        // Relative to drive C's current directory, and to the current
        // drive's root.
        {windows, "C:cmd.exe", ""},
        {windows, "C:shell\\cmd.exe", ""},
        {windows, "\\cmd.exe", ""},
        {windows, "/shell/cmd.exe", ""},
        {windows, "1:\\cmd.exe", ""},
        // One quote is no pair: the name is relative.
        {windows, "\"C:\\Windows\\cmd.exe", ""},
    };
    const std::string fallback = "/system/cmd.exe as cmd.exe";
    for (const NameRow& row : rows) {
        SCOPED_TRACE(row.comspec);
        stage_launch(startable, {started, 0});
        script.style = row.style;
        script.environment["COMSPEC"] = row.comspec;
        script.unlisted_look = startable;
        const std::string run =
            *row.started == '\0' ? fallback : std::string(row.started) + " as " + row.started;
        EXPECT_EQ(run_command("calc.exe"), 0);
        EXPECT_EQ(script.started, std::vector<std::string>{run});
    }
}

// --- Key wait --------------------------------------------------------------

class KeyWaitPolicy : public testing::Test {
protected:
    void SetUp() override { script = Script{}; }
    // The open device and a pending second code outlive a single wait_for_key call, so they are
    // dropped here before the next test resets the script.
    void TearDown() override { close_console_input(); }
};

TEST_F(KeyWaitPolicy, SecondCodeComesFromTheNextWaitWithoutTheDevice) {
    script.presses = {KeyCodes{0, 59}, KeyCodes{'x', std::nullopt}};
    EXPECT_EQ(wait_for_key(), 0);
    EXPECT_EQ(wait_for_key(), 59);
    // One read served two waits: the first returned 0 and kept 59 for the second.
    EXPECT_EQ(script.reads, 1u);
    EXPECT_EQ(wait_for_key(), 'x');
    EXPECT_EQ(script.opens, 1);
}

TEST_F(KeyWaitPolicy, AFailedOpenIsRemembered) {
    script.device_opens = false;
    EXPECT_EQ(wait_for_key(), -1);
    EXPECT_EQ(wait_for_key(), -1);
    EXPECT_EQ(script.opens, 1);
    EXPECT_EQ(script.reads, 0u);
    close_console_input();
    // The device was never opened, so there is nothing to close.
    EXPECT_EQ(script.closes, 0);
}

TEST_F(KeyWaitPolicy, AFailedReadKeepsTheDeviceOpen) {
    // No presses are scripted yet, so the read fails. The one added next is delivered through the
    // same open device, without a second open.
    EXPECT_EQ(wait_for_key(), -1);
    script.presses.push_back(KeyCodes{'y', std::nullopt});
    EXPECT_EQ(wait_for_key(), 'y');
    EXPECT_EQ(script.opens, 1);
    close_console_input();
    // The repeated close must do nothing, which is why the count stays at 1.
    close_console_input();
    EXPECT_EQ(script.closes, 1);
}

}  // namespace
