// What the per-system files in src/platform share; nothing outside includes
// it. complaints_posix.cpp and complaints_windows.cpp define it.
#pragma once

#include <filesystem>
#include <string>

namespace platform::os {

// An error as the system reports it: errno, or Windows' GetLastError().
using Error = unsigned long;

Error LastError();

// "what: the system's own words for the error".
std::string Why(const std::string& what, Error error);

// A path as the game's messages show it: UTF-8.
std::string Shown(const std::filesystem::path& path);

}  // namespace platform::os
