#include "host/search_path.h"

namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

// Two separators begin a UNC name ("\\server\share", "\\?\C:\"). "C:bin" is
// relative to drive C's current directory, and "\bin" to the current
// drive's root: neither is fixed.
bool is_absolute_path(std::string_view name, PathStyle style) {
    if (style == PathStyle::posix) return name.starts_with('/');
    if (name.size() >= 2 && is_windows_separator(name[0]) && is_windows_separator(name[1])) return true;
    return name.size() >= 3 && is_drive_letter(name[0]) && name[1] == ':' && is_windows_separator(name[2]);
}

std::string_view unquoted(std::string_view name, PathStyle style) {
    if (style == PathStyle::windows && name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return name.substr(1, name.size() - 2);
    return name;
}

std::vector<std::string_view> search_directories(std::string_view value, PathStyle style) {
    const char separator = style == PathStyle::posix ? ':' : ';';
    std::vector<std::string_view> directories;
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t stop = value.find(separator, start);
        if (stop == std::string_view::npos) stop = value.size();
        const std::string_view directory = unquoted(value.substr(start, stop - start), style);
        start = stop + 1;
        if (is_absolute_path(directory, style)) directories.push_back(directory);
    }
    return directories;
}
