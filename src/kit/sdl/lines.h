// Lines of text for the SDL kit: a line drawn with its black edge from as
// many faces as its characters need (faces.h), and finished lines cached.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/sdl/sdl_owned.h"

namespace text {

bool IsFont(int font);

// A line ready to copy: its texture and size, and how far its edge reaches
// out of the line's top-left corner. The texture is the cache's, or the
// line's own when it was not cached.
struct Line {
  SDL_Texture* texture = nullptr;
  Owned<SDL_Texture> own;
  // Its pixels too, on the software renderer's canvas, in its picture format.
  SDL_Surface* picture = nullptr;
  Owned<SDL_Surface> ownPicture;
  int w = 0;
  int h = 0;
  int outline = 0;
};

// The line in that font and colour, from the cache or freshly rendered.
// Without `texture`, where the kit draws the line from its pixels, it may
// come without one (the score line, new every frame, then costs no texture).
Line GetLine(SDL_Renderer* renderer, int font, const char* line, std::uint32_t colour,
             bool texture = true);

// Renders the line's words ahead of their first draw, so that the frame that
// first draws them does not pay for it, and the glyphs its numbers are put
// together from.
void Prepare(int font, const char* line, std::uint32_t colour);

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
