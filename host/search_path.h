// The directories of a PATH value that a bare program name is looked for
// in. Pure, so both platforms' rules build and test anywhere.
#pragma once

#include <string_view>
#include <vector>

enum class PathStyle {
    posix,    // ':' between entries; absolute is "/..."
    windows,  // ';' between entries, each maybe in double quotes; absolute
              // is "X:\..." or "X:/..." or "\\server\..."
};

// The entries of `value` in order, as views into it. Empty and relative
// entries are left out: they would mean the working directory or one
// under it, where anyone could have planted a file of the name searched.
std::vector<std::string_view> search_directories(std::string_view value, PathStyle style);
