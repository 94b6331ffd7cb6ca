// How the environment names files and directories: the directories of a
// PATH value that a bare program name is looked for in, and the file that
// COMSPEC names. Pure, so both platforms' rules build and test anywhere.
#pragma once

#include <string_view>
#include <vector>

enum class PathStyle {
    posix,    // ':' between entries; absolute is "/..."
    windows,  // ';' between entries, each maybe in double quotes; absolute
              // is "X:\..." or "X:/..." or "\\server\..." ('/' for '\' too)
};

// The entries of `value` in order, as views into it. Empty and relative
// entries are left out: they would mean the working directory or one
// under it, where anyone could have planted a file of the name searched.
std::vector<std::string_view> search_directories(std::string_view value, PathStyle style);

// A name as users write it in a variable: on Windows one in double quotes
// is the name inside them; elsewhere quotes are part of the name.
std::string_view unquoted(std::string_view name, PathStyle style);

// Fixed wherever the program runs: a relative name, "C:x" and "\x" on
// Windows too, depends on the working directory.
bool is_absolute_path(std::string_view name, PathStyle style);
