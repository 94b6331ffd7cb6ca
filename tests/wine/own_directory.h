// The folder of the running test binary, with its trailing separator: the
// Windows tests find the helpers built beside them there.
#pragma once

#include <windows.h>

#include <string>

inline std::string own_directory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string directory(path, length);
    return directory.substr(0, directory.find_last_of("\\/") + 1);
}
