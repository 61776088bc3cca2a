// The system's font faces: fontconfig on Linux, GDI on Windows.
#pragma once

#include <string>
#include <vector>

namespace platform {

// A font face found on the system: a file (and the face's index in it), or
// the face's bytes where the system hands out no file.
struct FontSource {
  std::string file;
  std::vector<unsigned char> bytes;
  int index = 0;
  int weight = 400;  // OpenType weight of the face found
  bool Found() const { return !file.empty() || !bytes.empty(); }
};

enum class FontNeed {
  Family,     // a face of exactly that family
  Japanese,   // any face with Japanese
  Character,  // any face that has `character`
  Anything,   // the system's best guess
};

// Looks a face up by family (may be null for the needs that do not name one),
// weight (OpenType, 100..1000) and need.
FontSource FindFont(const char* family, int weight, FontNeed need, char32_t character = 0);

}  // namespace platform
