/*
 * Cuts a PATH value at the platform's separator in one pass and keeps the absolute entries, as
 * views that dangle once the caller's text is gone.
 */
#include "host/search_path.h"

namespace {

bool is_drive_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_windows_separator(char c) { return c == '\\' || c == '/'; }

// "C:bin" is relative to drive C's current directory, and "\bin" to the
// current drive's root: neither is fixed.
bool is_absolute(std::string_view directory, PathStyle style) {
    if (style == PathStyle::posix) return directory.starts_with('/');
    if (directory.starts_with("\\\\")) return true;
    // The size test comes first, as it guards the three indexes; "C:\" just passes.
    return directory.size() >= 3 && is_drive_letter(directory[0]) && directory[1] == ':' &&
           is_windows_separator(directory[2]);
}

}  // namespace

std::vector<std::string_view> search_directories(std::string_view value, PathStyle style) {
    const char separator = style == PathStyle::posix ? ':' : ';';
    std::vector<std::string_view> directories;
    std::size_t start = 0;
    // At start == size an empty last entry is still cut, then dropped as not absolute; stop + 1
    // then ends the loop.
    while (start <= value.size()) {
        std::size_t stop = value.find(separator, start);
        if (stop == std::string_view::npos) stop = value.size();
        std::string_view directory = value.substr(start, stop - start);
        start = stop + 1;
        // Quotes go before the absolute test, which would see '"' as the drive letter. Size 2
        // keeps a lone quote from counting as both ends.
        if (style == PathStyle::windows && directory.size() >= 2 && directory.front() == '"' &&
            directory.back() == '"')
            directory = directory.substr(1, directory.size() - 2);
        if (is_absolute(directory, style)) directories.push_back(directory);
    }
    return directories;
}
