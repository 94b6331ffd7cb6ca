// Stands in for the command interpreter in tests: one marker line on
// standard output shows where a launch happened and what it was given.
// The command text "exit N" makes it exit with status N, so that tests of
// the exit status need no interpreter of the system's; any other text
// gives 0.
//
// On Windows, where a program is given its command line as one string,
// ZONEFEE_LAUNCH_RECORD may name a file: each launch then appends to it
// the file started, that string as it came, the working directory and
// NoDefaultCurrentDirectoryInExePath, the variable that tells the
// interpreter not to search the working directory.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

#ifdef _WIN32
void record_launch() {
    const char* const record = std::getenv("ZONEFEE_LAUNCH_RECORD");
    if (record == nullptr) return;
    std::FILE* const file = std::fopen(record, "ab");
    if (file == nullptr) return;
    char own_file[MAX_PATH] = "";
    GetModuleFileNameA(nullptr, own_file, MAX_PATH);
    char directory[MAX_PATH] = "";
    GetCurrentDirectoryA(MAX_PATH, directory);
    const char* const search_switch = std::getenv("NoDefaultCurrentDirectoryInExePath");
    std::fprintf(
        file, "file: %s\ncommand line: %s\nworking directory: %s\nNoDefaultCurrentDirectoryInExePath: %s\n",
        own_file, GetCommandLineA(), directory, search_switch ? search_switch : "(unset)");
    std::fclose(file);
}
#endif

// The text after the run switch. Windows' runtime splits the one command
// line at spaces, elsewhere it comes as one word: rejoined, both read alike.
std::string command_text(int argc, char** argv) {
    std::string text;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) text += ' ';
        text += argv[i];
    }
    return text;
}

int status_asked_for(std::string_view text) {
    constexpr std::string_view exit_word = "exit ";
    if (text.substr(0, exit_word.size()) != exit_word) return 0;
    const std::string_view digits = text.substr(exit_word.size());
    int status = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
    if (error != std::errc{} || end != digits.data() + digits.size() || status < 0) return 0;
    return status;
}

}  // namespace

int main(int argc, char** argv) {
#ifdef _WIN32
    record_launch();
#endif
    std::fputs("<<launch", stdout);
    for (int i = 1; i < argc; ++i) std::printf(" [%s]", argv[i]);
    std::fputs(">>\n", stdout);
    if (argc < 2 || std::string_view(argv[1]) != "/c") return 0;
    return status_asked_for(command_text(argc, argv));
}
