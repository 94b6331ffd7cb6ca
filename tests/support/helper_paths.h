// Where a test finds the program and the helpers it starts. The build
// gives its own as defaults, so that a test binary runs on its own from any
// directory with no environment; the environment names others, as the
// package, Windows and cross suites do:
// ZONEFEE_BINARY            the program under test
// ZONEFEE_RUNNER            optional program that starts the binary (an
//                           emulator wrapper); it gets the binary's path first
// ZONEFEE_FAKE_INTERPRETER  the test interpreter, which stands in for the
//                           command interpreter
// ZONEFEE_GOLDEN_DIR        where the transcripts NAME.in and NAME.out live
#pragma once

#include <cstdlib>
#include <string>

// Set by tests/CMakeLists.txt (zonefee_helper_paths); empty without it.
#ifndef ZONEFEE_DEFAULT_BINARY
#define ZONEFEE_DEFAULT_BINARY ""
#endif
#ifndef ZONEFEE_DEFAULT_RUNNER
#define ZONEFEE_DEFAULT_RUNNER ""
#endif
#ifndef ZONEFEE_DEFAULT_FAKE_INTERPRETER
#define ZONEFEE_DEFAULT_FAKE_INTERPRETER ""
#endif
#ifndef ZONEFEE_DEFAULT_GOLDEN_DIR
#define ZONEFEE_DEFAULT_GOLDEN_DIR ""
#endif

namespace helper_paths {

inline std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : fallback;
}

// The build's runner and interpreter go with the build's program: once
// ZONEFEE_BINARY names another one, they come from the environment alone
// (under Wine the program takes its interpreter from the registry).
inline bool own_program() { return std::getenv("ZONEFEE_BINARY") == nullptr; }

inline std::string program() { return setting("ZONEFEE_BINARY", ZONEFEE_DEFAULT_BINARY); }
inline std::string program_runner() {
    return setting("ZONEFEE_RUNNER", own_program() ? ZONEFEE_DEFAULT_RUNNER : "");
}
// The interpreter the program under test gets as COMSPEC; empty: none.
inline std::string program_interpreter() {
    return setting("ZONEFEE_FAKE_INTERPRETER", own_program() ? ZONEFEE_DEFAULT_FAKE_INTERPRETER : "");
}
// The interpreter that a test's own launches, in process, go to.
inline std::string test_interpreter() {
    return setting("ZONEFEE_FAKE_INTERPRETER", ZONEFEE_DEFAULT_FAKE_INTERPRETER);
}
inline std::string golden_dir() { return setting("ZONEFEE_GOLDEN_DIR", ZONEFEE_DEFAULT_GOLDEN_DIR); }

}  // namespace helper_paths
