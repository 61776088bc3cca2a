// A frame of the play draws on a fifth of the field: a hundred dots, the
// player and the score line. Clearing only where the last frame drew leaves
// the same black canvas for less than a fifth of the bytes written (the
// whole canvas was a tenth of the play's processor time), and the rest of
// the canvas out of the cache. Every draw of the kit notes its box first
// (draw.cpp); anything else clears all.
#include "kit/sdl/drawn_area.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kitsdl {

namespace {

// A play draws about a hundred; beyond these the clear is whole.
constexpr std::size_t kMostBoxes = 400;

struct Area {
  const SDL_Surface* canvas = nullptr;
  const void* pixels = nullptr;
  int w = 0;
  int h = 0;
  int pitch = 0;
  bool whole = true;
  std::vector<SDL_Rect> boxes;
};
Area area;
bool wholeAlways = false;

}  // namespace

void NoteDrawn(const SDL_Rect& box) {
  if (area.whole || box.w <= 0 || box.h <= 0) {
    return;
  }
  if (area.boxes.size() >= kMostBoxes) {
    area.whole = true;
    area.boxes.clear();
    return;
  }
  area.boxes.push_back(box);
}

void ClearDrawn(SDL_Surface* canvas) {
  auto* pixels = static_cast<Uint8*>(canvas->pixels);
  const bool same = !wholeAlways && !area.whole && canvas == area.canvas &&
                    canvas->pixels == area.pixels && canvas->w == area.w && canvas->h == area.h &&
                    canvas->pitch == area.pitch;
  if (!same) {
    std::memset(pixels, 0, static_cast<std::size_t>(canvas->pitch) * canvas->h);
  } else {
    const int bytes = canvas->format->BytesPerPixel;
    for (const SDL_Rect& b : area.boxes) {
      const int x0 = std::max(b.x, 0);
      const int y0 = std::max(b.y, 0);
      const int x1 = std::min(b.x + b.w, canvas->w);
      const int y1 = std::min(b.y + b.h, canvas->h);
      for (int y = y0; y < y1 && x0 < x1; ++y) {
        std::memset(pixels + static_cast<std::ptrdiff_t>(y) * canvas->pitch + x0 * bytes, 0,
                    static_cast<std::size_t>(x1 - x0) * bytes);
      }
    }
  }
  area.canvas = canvas;
  area.pixels = canvas->pixels;
  area.w = canvas->w;
  area.h = canvas->h;
  area.pitch = canvas->pitch;
  area.whole = false;
  area.boxes.clear();
}

void ClearWholeAlways(bool whole) { wholeAlways = whole; }

}  // namespace kitsdl
