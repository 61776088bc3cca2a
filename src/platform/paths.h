// Paths as UTF-8 text and back. Paths are UTF-8 everywhere in the game.
#pragma once

#include <filesystem>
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

}  // namespace platform
