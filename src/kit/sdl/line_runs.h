// A line's runs for the SDL kit: the line cut where the face that draws it
// changes and around each number, each run rendered (words kept, numbers put
// together from their glyphs) and the runs put together side by side as
// SDL_ttf draws the line whole.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kit/sdl/faces.h"
#include "kit/sdl/sdl_owned.h"

namespace text {

struct Run {
  const Face* face;
  std::string text;
  bool number = false;
};

struct RunImage {
  Owned<SDL_Surface> fill;
  Owned<SDL_Surface> edge;  // null for a face without an edge
  std::uint64_t lastUse = 0;
};

// A run's pixels: the cache's, or its own when rendered afresh.
struct RunPixels {
  SDL_Surface* fill = nullptr;
  SDL_Surface* edge = nullptr;
  RunImage own;
};

struct Piece {
  RunPixels pixels;
  int x;
  int y;
};

std::vector<Run> SplitIntoRuns(LoadedFont& font, const char* line);
RunPixels GetRun(const Run& run, const SDL_Color& fillColour, std::uint64_t lineStart, bool cached);
std::uint64_t RunUses();  // a line's first, its `lineStart`
void ForgetRuns();
void Assemble(std::vector<Piece>& pieces, SDL_Surface* line, int outline, int from, int to);

}  // namespace text
