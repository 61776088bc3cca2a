// Faces for the SDL kit's fonts: the face each font is drawn with, chosen by
// the game's font plan, and the faces it falls back on for characters its own
// leaves blank.
#pragma once

#include <SDL_ttf.h>

#include <cstddef>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "kit/kit.h"
#include "kit/sdl/sdl_owned.h"

namespace text {

struct Face {
  Owned<TTF_Font> fill;
  Owned<TTF_Font> edge;  // the same face with a 1-pixel outline, or null
  std::string file;
};

struct LoadedFont {
  Face main;
  // Faces found for characters the main face leaves blank, opened as needed.
  std::deque<Face> fallbacks;            // a deque: runs point into it while it grows
  std::unordered_set<Uint32> unmatched;  // blank here and found nowhere else: not asked again
  bool triedShippedFallback = false;
  // Faces already found for characters (0 the main face, n fallback n - 1):
  // asking a face about a glyph can mean loading it.
  std::unordered_map<Uint32, std::size_t> faceOf;
  int size = 0;
  int weight = 0;
  bool embolden = false;
  bool edged = false;
};

void SetPlan(const kit::FontPlan& plan);

// Opens a font; -1 when no face at all can be found.
int OpenFont(const char* face, int size, int thickness, bool edged);
LoadedFont* FindFont(int handle);

// The face that draws the character: the font's own, else the fallback the
// game ships, else one the system finds for it, opened at the same size,
// weight and edge.
const Face& FaceFor(LoadedFont& font, Uint32 character);

// Closes every face and forgets the plan.
void CloseFaces();

}  // namespace text
