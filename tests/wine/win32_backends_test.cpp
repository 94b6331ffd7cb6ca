// The Win32 backends against the real API (run under Wine): line-end
// translation of the standard streams over files and pipes, the
// interpreter launch's steps, and the key wait's event loop.
#include "console/standard_streams.h"
#include "host/host_platform.h"
#include "host/host_services.h"

#include "own_directory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

std::string temp_directory() {
    char buffer[MAX_PATH];
    const DWORD length = GetTempPathA(MAX_PATH, buffer);
    return std::string(buffer, length);
}

// A scratch file that child processes may inherit, deleted at close.
class ScratchFile {
public:
    ScratchFile() {
        char name[MAX_PATH];
        GetTempFileNameA(temp_directory().c_str(), "zft", 0, name);
        SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
        handle_ = CreateFileA(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              &inheritable, CREATE_ALWAYS, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    }
    ~ScratchFile() { CloseHandle(handle_); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    HANDLE handle() const { return handle_; }

    void write(const std::string& bytes) {
        DWORD written = 0;
        WriteFile(handle_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
    }

    std::string contents() const {
        SetFilePointer(handle_, 0, nullptr, FILE_BEGIN);
        std::string result;
        char chunk[4096];
        DWORD got = 0;
        while (ReadFile(handle_, chunk, sizeof chunk, &got, nullptr) && got > 0) result.append(chunk, got);
        return result;
    }

private:
    HANDLE handle_;
};

// Points a standard handle elsewhere for one test and back afterwards.
class StandardHandle {
public:
    StandardHandle(DWORD which, HANDLE replacement) : which_(which), saved_(GetStdHandle(which)) {
        SetStdHandle(which_, replacement);
        start_standard_streams();
    }
    ~StandardHandle() {
        SetStdHandle(which_, saved_);
        start_standard_streams();
    }
    StandardHandle(const StandardHandle&) = delete;
    StandardHandle& operator=(const StandardHandle&) = delete;

private:
    DWORD which_;
    HANDLE saved_;
};

// --- Standard output --------------------------------------------------------

struct WriteCase {
    const char* name;
    std::string written;
    std::string expected;
};

class StandardOutputWrite : public testing::TestWithParam<WriteCase> {};

TEST_P(StandardOutputWrite, TurnsLineFeedsIntoCrLf) {
    const WriteCase& row = GetParam();
    ScratchFile file;
    {
        StandardHandle output(STD_OUTPUT_HANDLE, file.handle());
        EXPECT_FALSE(standard_output_is_terminal());
        EXPECT_TRUE(write_standard_output(row.written.data(), row.written.size()));
    }
    EXPECT_EQ(file.contents(), row.expected);
}

const std::string long_line(10000, 'a');

INSTANTIATE_TEST_SUITE_P(Texts, StandardOutputWrite,
                         testing::Values(WriteCase{"lines", "a\nb\n", "a\r\nb\r\n"},
                                         WriteCase{"only line feeds", "\n\n", "\r\n\r\n"},
                                         WriteCase{"no line end", "  ", "  "},
                                         WriteCase{"a written CR stays", "x\r\n", "x\r\r\n"},
                                         WriteCase{"long run between line feeds", "\n" + long_line + "\n",
                                                   "\r\n" + long_line + "\r\n"}),
                         [](const auto& test_case) {
                             std::string name = test_case.param.name;
                             for (char& c : name)
                                 if (c == ' ') c = '_';
                             return name;
                         });

TEST(StandardOutput, WriteToAClosedPipeFails) {
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    CloseHandle(read_end);
    {
        StandardHandle output(STD_OUTPUT_HANDLE, write_end);
        EXPECT_FALSE(write_standard_output("lost\n", 5));
    }
    CloseHandle(write_end);
}

// --- Standard input ---------------------------------------------------------

std::string read_all(std::size_t chunk_size) {
    std::string result;
    std::vector<char> chunk(chunk_size);
    for (int guard = 0; guard < 100000; ++guard) {
        const std::size_t got = read_standard_input(chunk.data(), chunk.size());
        if (got == 0) break;
        EXPECT_LE(got, chunk_size);
        result.append(chunk.data(), got);
    }
    return result;
}

struct ReadCase {
    const char* name;
    std::string file_bytes;
    std::string expected;
};

class StandardInputRead : public testing::TestWithParam<ReadCase> {};

// 4096 bytes is also the backend's read size, so a CR at 4095 ends a read.
const std::string up_to_4095(4095, ' ');

TEST_P(StandardInputRead, TurnsCrLfIntoLineFeeds) {
    const ReadCase& row = GetParam();
    for (std::size_t chunk_size : {std::size_t{1}, std::size_t{2}, std::size_t{4096}}) {
        SCOPED_TRACE("reads of " + std::to_string(chunk_size));
        ScratchFile file;
        file.write(row.file_bytes);
        StandardHandle input(STD_INPUT_HANDLE, file.handle());
        EXPECT_EQ(read_all(chunk_size), row.expected);
        EXPECT_EQ(read_standard_input(nullptr, 0), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, StandardInputRead,
    testing::Values(ReadCase{"empty", "", ""}, ReadCase{"lines", "1\r\n2\r\n", "1\n2\n"},
                    ReadCase{"bare line feeds", "1\n2\n", "1\n2\n"}, ReadCase{"lone CR", "a\rb", "a\rb"},
                    ReadCase{"CR before CR LF", "\r\r\n", "\r\n"},
                    ReadCase{"CR at the end of input", "7\r", "7\r"},
                    ReadCase{"Ctrl+Z in a file is data",
                             "1\x1a"
                             "2",
                             "1\x1a"
                             "2"},
                    ReadCase{"CR LF across two reads", up_to_4095 + "\r\n7", up_to_4095 + "\n7"},
                    ReadCase{"lone CR ending a read", up_to_4095 + "\r7", up_to_4095 + "\r7"},
                    ReadCase{"CR CR LF across two reads", up_to_4095 + "\r\r\n", up_to_4095 + "\r\n"}),
    [](const auto& test_case) {
        std::string name = test_case.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

TEST(StandardInput, CrAtTheEndOfAPipeReadWaitsForTheNextByte) {
    HANDLE read_end = nullptr, write_end = nullptr;
    ASSERT_TRUE(CreatePipe(&read_end, &write_end, nullptr, 0));
    StandardHandle input(STD_INPUT_HANDLE, read_end);
    DWORD written = 0;
    char buffer[16];

    WriteFile(write_end, "7\r", 2, &written, nullptr);
    // What is certain is handed over; the CR waits for its partner.
    ASSERT_EQ(read_standard_input(buffer, sizeof buffer), 1u);
    EXPECT_EQ(buffer[0], '7');

    WriteFile(write_end, "\n8", 2, &written, nullptr);
    CloseHandle(write_end);
    const std::size_t got = read_standard_input(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got), "\n8");
    // The broken pipe is the end of input, and it stays so.
    EXPECT_EQ(read_standard_input(buffer, sizeof buffer), 0u);
    EXPECT_EQ(read_standard_input(buffer, sizeof buffer), 0u);
    CloseHandle(read_end);
}

// --- Command interpreter ----------------------------------------------------
// No test here starts a program of the system's own: the order of the
// starts and which failures give way are the portable policy's, tested
// over scripted steps; here the Win32 steps under it, and run_command
// end to end only where COMSPEC is the test interpreter or fails without
// giving way.

const std::string fake_interpreter = own_directory() + "fake_interpreter.exe";
const std::string missing_file = own_directory() + "no_such_interpreter.exe";
const std::string in_missing_directory = own_directory() + "no_such_directory\\cmd.exe";
// Names the platform refuses as such: past MAX_PATH, and with a quote.
const std::string name_too_long = "C:\\" + std::string(300, 'n') + "\\cmd.exe";
const std::string name_invalid = "\"" + fake_interpreter + "\"";

// COMSPEC for one test.
class Comspec {
public:
    explicit Comspec(const char* value) {
        char buffer[MAX_PATH];
        const DWORD length = GetEnvironmentVariableA("COMSPEC", buffer, MAX_PATH);
        had_value_ = length > 0 && length < MAX_PATH;
        if (had_value_) saved_.assign(buffer, length);
        SetEnvironmentVariableA("COMSPEC", value);
    }
    ~Comspec() { SetEnvironmentVariableA("COMSPEC", had_value_ ? saved_.c_str() : nullptr); }
    Comspec(const Comspec&) = delete;
    Comspec& operator=(const Comspec&) = delete;

private:
    bool had_value_ = false;
    std::string saved_;
};

// A directory of its own under the temporary one, holding a text file
// named like a program and an empty folder; removed with both.
class ScratchDirectory {
public:
    ScratchDirectory()
        : path_(temp_directory() + "zonefee_launch_" + std::to_string(GetCurrentProcessId())),
          not_a_program_(path_ + "\\not_a_program.exe"),
          folder_(path_ + "\\folder") {
        CreateDirectoryA(path_.c_str(), nullptr);
        CreateDirectoryA(folder_.c_str(), nullptr);
        HANDLE file =
            CreateFileA(not_a_program_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "plain text\r\n", 12, &written, nullptr);
        CloseHandle(file);
    }
    ~ScratchDirectory() {
        for (const std::string& planted : planted_) DeleteFileA(planted.c_str());
        DeleteFileA(not_a_program_.c_str());
        RemoveDirectoryA(folder_.c_str());
        RemoveDirectoryA(path_.c_str());
    }
    ScratchDirectory(const ScratchDirectory&) = delete;
    ScratchDirectory& operator=(const ScratchDirectory&) = delete;

    const std::string& path() const { return path_; }
    const std::string& not_a_program() const { return not_a_program_; }
    const std::string& folder() const { return folder_; }

    // A copy of the test interpreter under `name`.
    bool plant(const std::string& name) {
        planted_.push_back(path_ + "\\" + name);
        return CopyFileA(fake_interpreter.c_str(), planted_.back().c_str(), FALSE) != 0;
    }

private:
    std::string path_;
    std::string not_a_program_;
    std::string folder_;
    std::vector<std::string> planted_;
};

struct LaunchRun {
    std::int32_t status;
    std::string output;
};

// Calls `body` with standard output in a scratch file: what it returns,
// and what any program it started wrote there.
template <typename Body>
LaunchRun captured(Body body) {
    ScratchFile output;
    LaunchRun run{};
    {
        StandardHandle redirected(STD_OUTPUT_HANDLE, output.handle());
        run.status = body();
    }
    run.output = output.contents();
    return run;
}

LaunchRun launch(std::string_view command_text) {
    return captured([&] { return run_command(command_text); });
}

// Without the test interpreter a launch would go on to the system's.
class RunCommand : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetFileAttributesA(fake_interpreter.c_str()), INVALID_FILE_ATTRIBUTES)
            << fake_interpreter << " is missing";
    }
};

TEST_F(RunCommand, StartsComspecWithSlashCAndTheTextUnchanged) {
    Comspec comspec(fake_interpreter.c_str());
    const LaunchRun run = launch("calc.exe");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, "<<launch [/c] [calc.exe]>>\r\n");
}

TEST_F(RunCommand, ReturnsTheInterpretersExitStatus) {
    Comspec comspec(fake_interpreter.c_str());
    // Beyond 255 too: a Windows exit code has 32 bits.
    for (const std::int32_t status : {0, 7, 255, 70000}) {
        SCOPED_TRACE(status);
        EXPECT_EQ(launch("exit " + std::to_string(status)).status, status);
    }
}

// The look finds a program: the start then fails for a cause that does not
// give way, and no other interpreter is tried.
TEST_F(RunCommand, AComspecThatIsNoProgramGivesMinusOne) {
    ScratchDirectory scratch;
    Comspec comspec(scratch.not_a_program().c_str());
    const LaunchRun run = launch("exit 5");
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.output, "");
}

TEST(InterpreterSteps, TheSystemDirectoryComesBeforeThePath) {
    char system_directory[MAX_PATH];
    const UINT length = GetSystemDirectoryA(system_directory, MAX_PATH);
    ASSERT_GT(length, 0u);
    EXPECT_EQ(host_platform::directories_before_search_path(),
              std::vector<std::string>{std::string(system_directory, length)});
}

TEST(InterpreterSteps, FileInDirectoryPutsOneSeparatorBetween) {
    struct Row {
        const char* directory;
        const char* expected;
    };
    for (const Row& row : {Row{"C:\\tools", "C:\\tools\\cmd.exe"}, Row{"C:\\tools\\", "C:\\tools\\cmd.exe"},
                           Row{"C:/tools/", "C:/tools/cmd.exe"}, Row{"C:\\", "C:\\cmd.exe"}}) {
        SCOPED_TRACE(row.directory);
        EXPECT_EQ(host_platform::file_in_directory(row.directory, "cmd.exe"), row.expected);
    }
}

std::string result_name(host_platform::StartResult result) {
    switch (result) {
    case host_platform::StartResult::startable: return "startable";
    case host_platform::StartResult::started: return "started";
    case host_platform::StartResult::not_found: return "not_found";
    case host_platform::StartResult::access_denied: return "access_denied";
    case host_platform::StartResult::other: return "other";
    }
    return "?";
}

struct StepRow {
    std::string file;
    host_platform::StartResult expected;
};

// A look, and no start: the test interpreter's marker never shows.
TEST(InterpreterSteps, CheckStartTellsWhatIsInTheWay) {
    using host_platform::StartResult;
    ScratchDirectory scratch;
    const std::string system_interpreter =
        host_platform::file_in_directory(host_platform::directories_before_search_path().at(0), "cmd.exe");
    const StepRow rows[] = {
        {missing_file, StartResult::not_found},
        {in_missing_directory, StartResult::not_found},
        {name_too_long, StartResult::not_found},
        {name_invalid, StartResult::not_found},
        {scratch.folder(), StartResult::access_denied},
        {fake_interpreter, StartResult::startable},
        // What a look cannot tell: the start finds out.
        {scratch.not_a_program(), StartResult::startable},
        // The fallback would find the system's interpreter.
        {system_interpreter, StartResult::startable},
    };
    for (const StepRow& row : rows) {
        SCOPED_TRACE(row.file);
        StartResult result{};
        const LaunchRun run = captured([&] {
            result = host_platform::check_start(row.file);
            return 0;
        });
        EXPECT_EQ(result_name(result), result_name(row.expected));
        EXPECT_EQ(run.output, "");
    }
}

// A first word holding a space or a tab is quoted: the interpreter's own
// reading of its command line then ends the word where the name ends.
TEST(InterpreterSteps, StartAndWaitPassesTheSwitchAndTheTextAndGivesTheStatus) {
    struct Row {
        const char* name;
        const char* text;
        std::int32_t status;
        const char* output;
    };
    for (const Row& row : {Row{"cmd.exe", "calc.exe", 0, "<<launch [/c] [calc.exe]>>\r\n"},
                           Row{"cmd.exe", "exit 5", 5, "<<launch [/c] [exit] [5]>>\r\n"},
                           Row{"C:\\My Shell\\cmd.exe", "calc.exe", 0, "<<launch [/c] [calc.exe]>>\r\n"},
                           Row{"C:\\My\tShell\\cmd.exe", "exit 5", 5, "<<launch [/c] [exit] [5]>>\r\n"}}) {
        SCOPED_TRACE(row.name);
        SCOPED_TRACE(row.text);
        host_platform::Start start{};
        const LaunchRun run = captured([&] {
            start = host_platform::start_and_wait(fake_interpreter, row.name, row.text);
            return 0;
        });
        EXPECT_EQ(result_name(start.result), "started");
        EXPECT_EQ(start.exit_status, row.status);
        EXPECT_EQ(run.output, row.output);
    }
}

TEST(InterpreterSteps, StartAndWaitTellsWhatStoodInTheWay) {
    using host_platform::StartResult;
    ScratchDirectory scratch;
    const StepRow rows[] = {
        {missing_file, StartResult::not_found},
        {in_missing_directory, StartResult::not_found},
        // A directory is the look's to refuse: Wine and Windows start it
        // with different errors.
        {scratch.not_a_program(), StartResult::other},
    };
    for (const StepRow& row : rows) {
        SCOPED_TRACE(row.file);
        host_platform::Start start{};
        const LaunchRun run = captured([&] {
            start = host_platform::start_and_wait(row.file, "cmd.exe", "exit 5");
            return 0;
        });
        EXPECT_EQ(result_name(start.result), result_name(row.expected));
        EXPECT_EQ(start.exit_status, host_platform::not_started);
        EXPECT_EQ(run.output, "");
    }
}

// A "cmd.exe" planted in the current directory is not what a start of a
// missing one finds, nor a directory the fallback looks in.
TEST(InterpreterSteps, TheCurrentDirectoryIsNeverLookedIn) {
    ScratchDirectory scratch;
    ASSERT_TRUE(scratch.plant("cmd.exe"));
    char saved_directory[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, saved_directory);
    ASSERT_TRUE(SetCurrentDirectoryA(scratch.path().c_str()));
    const std::vector<std::string> directories = host_platform::directories_before_search_path();
    host_platform::Start start{};
    const LaunchRun run = captured([&] {
        start = host_platform::start_and_wait(in_missing_directory, "cmd.exe", "exit 3");
        return 0;
    });
    SetCurrentDirectoryA(saved_directory);
    EXPECT_EQ(result_name(start.result), "not_found");
    EXPECT_EQ(run.output, "");
    for (const std::string& directory : directories) {
        EXPECT_NE(directory, ".");
        EXPECT_NE(directory, scratch.path());
    }
}

// --- Key wait ----------------------------------------------------------------

INPUT_RECORD key_record(bool down, WORD virtual_key, WORD scan_code, char character, DWORD state) {
    INPUT_RECORD record{};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode = scan_code;
    record.Event.KeyEvent.uChar.AsciiChar = character;
    record.Event.KeyEvent.dwControlKeyState = state;
    return record;
}

// The console tests need a console whose input queue takes written events:
// Wine gives one only at a terminal. The Windows test script runs them in
// tmux with ZONEFEE_REQUIRE_CONSOLE set, so that they cannot quietly skip.
HANDLE open_test_console(DWORD& mode) {
    HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE && !GetConsoleMode(console, &mode)) {
        CloseHandle(console);
        console = INVALID_HANDLE_VALUE;
    }
    if (console != INVALID_HANDLE_VALUE) FlushConsoleInputBuffer(console);
    return console;
}

#define SKIP_WITHOUT_CONSOLE(console)                                       \
    if ((console) == INVALID_HANDLE_VALUE) {                                \
        if (std::getenv("ZONEFEE_REQUIRE_CONSOLE")) FAIL() << "no console"; \
        GTEST_SKIP() << "no console";                                       \
    }

TEST(StandardInput, AConsoleLineStartingWithCtrlZEndsInput) {
    DWORD mode = 0;
    HANDLE console = open_test_console(mode);
    SKIP_WITHOUT_CONSOLE(console);
    std::vector<INPUT_RECORD> typed;
    for (char c : std::string("4\r\x1a\r")) {
        const WORD virtual_key = c == '\r' ? VK_RETURN : c == '4' ? '4' : 'Z';
        const DWORD state = c == '\x1a' ? LEFT_CTRL_PRESSED : 0;
        typed.push_back(key_record(true, virtual_key, 0, c, state));
        typed.push_back(key_record(false, virtual_key, 0, c, state));
    }
    DWORD written = 0;
    ASSERT_TRUE(WriteConsoleInputA(console, typed.data(), static_cast<DWORD>(typed.size()), &written));
    start_standard_streams();
    char buffer[64];
    const std::size_t got = read_standard_input(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, got), "4\n");
    EXPECT_EQ(read_standard_input(buffer, sizeof buffer), 0u);
    EXPECT_EQ(read_standard_input(buffer, sizeof buffer), 0u);
    start_standard_streams();
    CloseHandle(console);
}

TEST(KeyWait, SkipsWhatIsNoKeyAndKeepsTheSecondCode) {
    DWORD mode_before = 0;
    HANDLE console = open_test_console(mode_before);
    SKIP_WITHOUT_CONSOLE(console);

    std::vector<INPUT_RECORD> events;
    INPUT_RECORD mouse{};
    mouse.EventType = MOUSE_EVENT;
    events.push_back(mouse);
    INPUT_RECORD resize{};
    resize.EventType = WINDOW_BUFFER_SIZE_EVENT;
    events.push_back(resize);
    events.push_back(key_record(false, 'Q', 0x10, 'q', 0));                // release
    events.push_back(key_record(true, VK_SHIFT, 0x2A, 0, SHIFT_PRESSED));  // modifier
    events.push_back(key_record(true, VK_F1, 0x3B, 0, 0));                 // ends wait 1
    events.push_back(key_record(true, 'Z', 0x2C, 'z', 0));                 // ends wait 3
    events.push_back(key_record(true, 'C', 0x2E, 3, LEFT_CTRL_PRESSED));   // ends wait 4
    // Written with Ctrl+C a key, as it is during the wait: with processed
    // input the console takes it off the queue as a Ctrl+C event, whose
    // default handler ends the process, with status 0 under Wine.
    DWORD written = 0;
    ASSERT_TRUE(SetConsoleMode(console, mode_before & ~ENABLE_PROCESSED_INPUT));
    const BOOL wrote =
        WriteConsoleInputA(console, events.data(), static_cast<DWORD>(events.size()), &written);
    ASSERT_TRUE(SetConsoleMode(console, mode_before));
    ASSERT_TRUE(wrote);
    ASSERT_EQ(written, events.size());

    EXPECT_EQ(wait_for_key(), 0);
    // The second code comes from the wait itself; 'z' and Ctrl+C stay queued.
    EXPECT_EQ(wait_for_key(), 59);
    DWORD queued = 0;
    GetNumberOfConsoleInputEvents(console, &queued);
    EXPECT_EQ(queued, 2u);
    EXPECT_EQ(wait_for_key(), 'z');
    // With input mode 0 Ctrl+C is a key like any other.
    EXPECT_EQ(wait_for_key(), 3);

    DWORD mode_after = 0;
    GetConsoleMode(console, &mode_after);
    EXPECT_EQ(mode_after, mode_before);
    close_console_input();
    CloseHandle(console);
}

// Last in this file: it gives up the process's console for good.
TEST(KeyWait, WithoutAConsoleReturnsMinusOneAtOnce) {
    close_console_input();
    FreeConsole();
    const ULONGLONG start = GetTickCount64();
    EXPECT_EQ(wait_for_key(), -1);
    EXPECT_EQ(wait_for_key(), -1);
    EXPECT_LT(GetTickCount64() - start, 5000u);
}

}  // namespace
