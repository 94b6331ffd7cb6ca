// Which PATH entries are searched: only absolute ones, in order, on both
// platforms' rules. Whatever is left out here can never start a planted
// program.
#include "host/search_path.h"

#include <ostream>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct SearchPathCase {
    const char* name;
    PathStyle style;
    std::string_view value;
    std::vector<std::string_view> directories;
};

void PrintTo(const SearchPathCase& c, std::ostream* out) { *out << c.name; }

const SearchPathCase search_path_cases[] = {
    {"posix_absolute_in_order", PathStyle::posix, "/usr/bin:/bin", {"/usr/bin", "/bin"}},
    {"posix_empty_value", PathStyle::posix, "", {}},
    {"posix_empty_entries", PathStyle::posix, "::/bin:", {"/bin"}},
    {"posix_relative_entries", PathStyle::posix, ".:./bin:bin:../bin:~/bin:/bin", {"/bin"}},
    // A ';' is part of a POSIX name, and a drive means nothing there.
    {"posix_windows_forms", PathStyle::posix, "C:\\bin;/x", {}},
    {"windows_drive_paths",
     PathStyle::windows,
     "C:\\Windows;d:/tools;Z:\\",
     {"C:\\Windows", "d:/tools", "Z:\\"}},
    {"windows_unc_paths",
     PathStyle::windows,
     "\\\\server\\share\\bin;\\\\?\\C:\\bin;//server/share/bin",
     {"\\\\server\\share\\bin", "\\\\?\\C:\\bin", "//server/share/bin"}},
    {"windows_quoted_entries",
     PathStyle::windows,
     "\"C:\\Program Files\\x\";\"bin\"",
     {"C:\\Program Files\\x"}},
    {"windows_empty_entries", PathStyle::windows, ";;C:\\bin;", {"C:\\bin"}},
    // Relative to the current directory, to a drive's current directory,
    // or to the current drive's root.
    {"windows_relative_entries", PathStyle::windows, ".;bin;.\\bin;..\\bin;C:bin;C:;\\bin;/bin;1:\\bin", {}},
};

class SearchDirectories : public ::testing::TestWithParam<SearchPathCase> {};

TEST_P(SearchDirectories, KeepOnlyAbsoluteEntriesInOrder) {
    const SearchPathCase& c = GetParam();
    EXPECT_EQ(search_directories(c.value, c.style), c.directories);
}

INSTANTIATE_TEST_SUITE_P(Values, SearchDirectories, ::testing::ValuesIn(search_path_cases),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

}  // namespace
