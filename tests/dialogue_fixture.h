// Captures what the dialogue writes and feeds it typed input, in process.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "console/console_io_testing.h"

class CapturedConsole : public ::testing::Test {
protected:
    void SetUp() override {
        // Launches go to a harmless interpreter instead of the host's.
#ifdef _WIN32
        const char* harmless = std::getenv("ZONEFEE_TEST_COMSPEC");
        _putenv_s("COMSPEC", harmless ? harmless : "");
#else
        setenv("COMSPEC", "/bin/true", 1);  // any program that exits at once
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
