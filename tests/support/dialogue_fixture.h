// Captures what the dialogue writes and feeds it typed input, in process.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

#include <gtest/gtest.h>

#include "console/console_io_testing.h"
#include "helper_paths.h"

// The test interpreter that every launch goes to: beside the test binary
// on Windows, elsewhere the build's (which the build may wrap for an
// emulator) or ZONEFEE_FAKE_INTERPRETER's. Empty when there is none.
inline std::string test_interpreter() {
#ifdef _WIN32
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length == MAX_PATH) return {};
    std::string file(path, length);
    file.erase(file.find_last_of("\\/") + 1);
    file += "fake_interpreter.exe";
    const DWORD attributes = GetFileAttributesA(file.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {};
    return file;
#else
    const std::string file = helper_paths::test_interpreter();
    struct stat status {};
    if (file.empty() || stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    return file;
#endif
}

class CapturedConsole : public ::testing::Test {
protected:
    void SetUp() override {
        // Launches go to the test interpreter, never to one of the host's:
        // without it no test runs.
        const std::string interpreter = test_interpreter();
        ASSERT_FALSE(interpreter.empty()) << "no test interpreter (fake_interpreter) to launch";
#ifdef _WIN32
        SetEnvironmentVariableA("COMSPEC", interpreter.c_str());
#else
        setenv("COMSPEC", interpreter.c_str(), 1);
        // Nor could the fallback find a cmd.exe of the host's.
        unsetenv("PATH");
#endif
        use_output_sink({&append, &output, false});
        type("");
    }
    void TearDown() override {
        use_standard_output();
        use_standard_input();
    }

    void type(const std::string& text) {
        input = text;
        consumed = 0;
        use_input_source({&feed, this});
    }

    std::string output;
    std::string input;
    std::size_t consumed = 0;

private:
    static bool append(void* context, const char* bytes, std::size_t size) {
        static_cast<std::string*>(context)->append(bytes, size);
        return true;
    }
    static std::size_t feed(void* context, char* buffer, std::size_t size) {
        auto* self = static_cast<CapturedConsole*>(context);
        const std::size_t n = std::min(size, self->input.size() - self->consumed);
        self->input.copy(buffer, n, self->consumed);
        self->consumed += n;
        return n;
    }
};
