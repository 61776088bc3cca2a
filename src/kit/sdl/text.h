// Text for the SDL kit: choosing faces, drawing a line with its black edge
// from as many faces as its characters need, and caching finished lines.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

namespace text {

// Where the game's own faces are, for the fonts created after it ("" for none).
void SetShippedFolder(const std::string& folder);

// Opens a face for a font handle; -1 when no face at all can be found.
int OpenFace(const char* face, int size, int thickness, bool edged);
bool IsFont(int font);

// A line ready to copy: its texture and size, and how far its edge reaches
// out of the line's top-left corner.
struct Line {
  SDL_Texture* texture = nullptr;
  int w = 0;
  int h = 0;
  int outline = 0;
  bool cached = false;
};

// The line in that font and colour, from the cache or freshly rendered.
// Release it after the copy.
Line GetLine(SDL_Renderer* renderer, int font, const char* line, std::uint32_t colour);
void Release(Line& line);

// Cuts a line to whole UTF-8 characters after vsnprintf shortened it.
void TrimPartialCharacter(char* line, int length);

// Closes every face and forgets every line (at the kit's end).
void CloseAll();

// For the kit's tests and the benchmarks.
struct Counters {
  std::uint64_t renders = 0;           // lines turned into pixels by SDL_ttf
  std::uint64_t textureCreations = 0;  // their textures
};
Counters CountersNow();
void SetCache(bool on);
std::string FontFile(int font);
std::vector<std::string> FallbackFiles(int font);

}  // namespace text
