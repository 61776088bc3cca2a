// Paths as UTF-8 text, and the game's complaints. Paths are UTF-8 everywhere
// in the game.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace platform {

// A path from UTF-8 text and back, with "/" between the parts (which both
// systems take). A path's own narrow strings are UTF-8 on Linux but not on
// Windows, where they go through the C library's code page.
inline std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::u8string(text.begin(), text.end());
}
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// Writes one line on the standard error stream (a log, where there is none).
void Complain(const std::string& line);

// Runs `body` with what it writes on standard error held back, and returns
// that (its first kilobyte), for the caller to tell after its own words: a
// library's own lines would otherwise come before the game's message. Where
// nothing can be held back, it is written as it comes and "" is returned.
std::string HoldStandardError(const std::function<void()>& body);

// Opens /dev/null on standard input, output or error when one of them is
// closed (some launchers start programs so): otherwise the next file or
// connection the program opens gets its number, and a complaint would be
// written into it.
void KeepStandardStreamsOpen();

}  // namespace platform
