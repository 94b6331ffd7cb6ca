// zonefee.exe end to end (run under Wine): what the interpreter it starts
// is given, for COMSPEC as Windows users write it. The interpreter is a
// copy of the test interpreter, which records each launch
// (ZONEFEE_LAUNCH_RECORD); no program of the system's is started, so no
// row here gives way to the fallback: those rows are the launch policy's
// (tests/host/host_services_test.cpp).
#include "own_directory.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

const std::string fake_interpreter = own_directory() + "fake_interpreter.exe";
const std::string program = own_directory() + "..\\zonefee.exe";

// An environment variable of this process, and so of the program it
// starts, for one test; nullopt unsets it.
class Variable {
public:
    Variable(const char* name, const std::optional<std::string>& value) : name_(name) {
        const DWORD needed = GetEnvironmentVariableA(name, nullptr, 0);
        if (needed > 0) {
            std::string saved(needed, '\0');
            saved.resize(GetEnvironmentVariableA(name, saved.data(), needed));
            saved_ = saved;
        }
        SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
    }
    ~Variable() { SetEnvironmentVariableA(name_, saved_ ? saved_->c_str() : nullptr); }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name_;
    std::optional<std::string> saved_;
};

// Inside the build tree, so that what the program starts stays there: the
// program's working directory, and copies of the test interpreter in a
// folder with a space in its name and in one without.
class Stage {
public:
    Stage() : root_(own_directory() + "program_launch_" + std::to_string(GetCurrentProcessId())) {
        for (const std::string& directory : {root_, work(), root_ + "\\shell", root_ + "\\My Shell"})
            CreateDirectoryA(directory.c_str(), nullptr);
        for (const std::string& copy : {shell(), spaced_shell()})
            copied_ = CopyFileA(fake_interpreter.c_str(), copy.c_str(), FALSE) != 0 && copied_;
    }
    ~Stage() {
        for (const std::string& file : {shell(), spaced_shell(), record(), answers()})
            DeleteFileA(file.c_str());
        for (const std::string& directory : {work(), root_ + "\\shell", root_ + "\\My Shell", root_})
            RemoveDirectoryA(directory.c_str());
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    bool copied() const { return copied_; }
    std::string work() const { return root_ + "\\work"; }
    std::string shell() const { return root_ + "\\shell\\cmd.exe"; }
    std::string spaced_shell() const { return root_ + "\\My Shell\\cmd.exe"; }
    std::string record() const { return root_ + "\\launches.txt"; }
    std::string answers() const { return root_ + "\\answers.txt"; }

private:
    std::string root_;
    bool copied_ = true;
};

std::string read_file(const std::string& name) {
    std::string text;
    HANDLE file =
        CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return text;
    char chunk[4096];
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) text.append(chunk, got);
    CloseHandle(file);
    return text;
}

// The program shares our console, where we have one (at a terminal under
// Wine, or in a console window): a key press waits there for its key
// wait. Without one, the wait ends at once.
void queue_key_press() {
    HANDLE console = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                 nullptr, OPEN_EXISTING, 0, nullptr);
    if (console == INVALID_HANDLE_VALUE) return;
    INPUT_RECORD press{};
    press.EventType = KEY_EVENT;
    press.Event.KeyEvent.bKeyDown = TRUE;
    press.Event.KeyEvent.wRepeatCount = 1;
    press.Event.KeyEvent.wVirtualKeyCode = 'X';
    press.Event.KeyEvent.uChar.AsciiChar = 'x';
    DWORD written = 0;
    WriteConsoleInputA(console, &press, 1, &written);
    CloseHandle(console);
}

// One whole run in the stage's working directory: a fee calculation, so
// that both launches happen. Its exit status, or -1 when it did not start.
long run_program(const Stage& stage) {
    constexpr char answers[] = "1\n1\n1\n500\n2\n";
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    HANDLE input = CreateFileA(stage.answers().c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                               &inheritable, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(input, answers, sizeof answers - 1, &written, nullptr);
    SetFilePointer(input, 0, nullptr, FILE_BEGIN);
    HANDLE nowhere = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable,
                                 OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input;
    startup.hStdOutput = nowhere;
    startup.hStdError = nowhere;
    PROCESS_INFORMATION process{};
    std::string command_line = "zonefee.exe";
    long status = -1;
    queue_key_press();
    if (CreateProcessA(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                       stage.work().c_str(), &startup, &process)) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        if (GetExitCodeProcess(process.hProcess, &code)) status = static_cast<long>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    CloseHandle(input);
    CloseHandle(nowhere);
    return status;
}

// The first word as the platform's rules for command lines ask.
std::string first_word(const std::string& file) {
    return file.find_first_of(" \t") == std::string::npos ? file : "\"" + file + "\"";
}

// What the test interpreter records of the calculator's launch and then
// the editor's.
std::string launches(const std::string& file, const std::string& directory,
                     const std::string& search_switch) {
    std::string record;
    for (const char* command_text : {"calc.exe", "notepad.exe"}) {
        record += "file: " + file + "\n";
        record += "command line: " + first_word(file) + " /c " + command_text + "\n";
        record += "working directory: " + directory + "\n";
        record += "NoDefaultCurrentDirectoryInExePath: " + search_switch + "\n";
    }
    return record;
}

class ProgramLaunch : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(GetFileAttributesA(program.c_str()), INVALID_FILE_ATTRIBUTES) << program << " is missing";
        ASSERT_TRUE(stage_.copied()) << "cannot copy " << fake_interpreter;
    }

    Stage stage_;
};

// The named file is started, the one inside the quotes when quoted; its
// first word is in quotes when it holds a space. The interpreter gets the
// command text unchanged, works in the program's working directory, and
// is told not to search it for the command.
TEST_F(ProgramLaunch, ComspecAsWindowsUsersWriteIt) {
    struct Row {
        const char* name;
        std::string comspec;
        std::string started;
    };
    const Row rows[] = {
        {"plain", stage_.shell(), stage_.shell()},
        {"quoted", "\"" + stage_.shell() + "\"", stage_.shell()},
        {"with a space", stage_.spaced_shell(), stage_.spaced_shell()},
        {"with a space, quoted", "\"" + stage_.spaced_shell() + "\"", stage_.spaced_shell()},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DeleteFileA(stage_.record().c_str());
        const Variable comspec("COMSPEC", row.comspec);
        const Variable record("ZONEFEE_LAUNCH_RECORD", stage_.record());
        const Variable search_switch("NoDefaultCurrentDirectoryInExePath", std::nullopt);
        EXPECT_EQ(run_program(stage_), 0);
        EXPECT_EQ(read_file(stage_.record()), launches(row.started, stage_.work(), "1"));
    }
}

// A value the user set is theirs, whatever it is.
TEST_F(ProgramLaunch, KeepsTheUsersOwnSearchSwitch) {
    const Variable comspec("COMSPEC", stage_.shell());
    const Variable record("ZONEFEE_LAUNCH_RECORD", stage_.record());
    const Variable search_switch("NoDefaultCurrentDirectoryInExePath", "yes");
    EXPECT_EQ(run_program(stage_), 0);
    EXPECT_EQ(read_file(stage_.record()), launches(stage_.shell(), stage_.work(), "yes"));
}

}  // namespace
