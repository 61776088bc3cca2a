// A frame of the play draws on a fifth of the field: a hundred dots, the
// player and the score line. Clearing only where the last frame drew leaves
// the same black canvas for less than a fifth of the bytes written (the
// whole canvas was a tenth of the play's processor time), and the rest of
// the canvas out of the cache. Every draw of the kit notes its box first
// (draw.cpp); anything else clears all.
#include "kit/sdl/drawn_area.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kitsdl {

namespace {

// A play draws about a hundred; beyond these the clear is whole.
constexpr std::size_t kMostBoxes = 400;

struct Boxes {
  bool whole = true;
  std::vector<SDL_Rect> boxes;

  void Add(const SDL_Rect& box) {
    if (whole) {
      return;
    }
    if (boxes.size() >= kMostBoxes) {
      whole = true;
      boxes.clear();
      return;
    }
    boxes.push_back(box);
  }
};

// The canvas as it was last cleared here; what was drawn on it before the
// clears asked since, and what was drawn after them.
struct Area {
  const SDL_Surface* canvas = nullptr;
  const void* pixels = nullptr;
  int w = 0;
  int h = 0;
  int pitch = 0;
  Boxes toClear;
  Boxes drawn;
};
Area area;
bool wholeAlways = false;

}  // namespace

void NoteDrawn(const SDL_Rect& box) {
  if (box.w > 0 && box.h > 0) {
    area.drawn.Add(box);
  }
}

void ClearAsked() {
  if (area.drawn.whole) {
    area.toClear.whole = true;
    area.toClear.boxes.clear();
  }
  for (const SDL_Rect& b : area.drawn.boxes) {
    area.toClear.Add(b);
  }
  area.drawn.whole = false;
  area.drawn.boxes.clear();
}

void ClearDrawn(SDL_Surface* canvas) {
  auto* pixels = static_cast<Uint8*>(canvas->pixels);
  const bool same = !wholeAlways && !area.toClear.whole && canvas == area.canvas &&
                    canvas->pixels == area.pixels && canvas->w == area.w && canvas->h == area.h &&
                    canvas->pitch == area.pitch;
  // The title's hundred large dots overlap over more than the field: one
  // clear of all of it is cheaper then than one for each box.
  std::int64_t boxesArea = 0;
  for (const SDL_Rect& b : area.toClear.boxes) {
    boxesArea += static_cast<std::int64_t>(b.w) * b.h;
  }
  if (!same || 2 * boxesArea > static_cast<std::int64_t>(canvas->w) * canvas->h) {
    std::memset(pixels, 0, static_cast<std::size_t>(canvas->pitch) * canvas->h);
  } else {
    const int bytes = canvas->format->BytesPerPixel;
    for (const SDL_Rect& b : area.toClear.boxes) {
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
  // Drawn on another canvas, what was drawn since the clear was asked is
  // not known on this one.
  if (canvas != area.canvas || canvas->pixels != area.pixels) {
    area.drawn.whole = true;
    area.drawn.boxes.clear();
  }
  area.canvas = canvas;
  area.pixels = canvas->pixels;
  area.w = canvas->w;
  area.h = canvas->h;
  area.pitch = canvas->pitch;
  area.toClear.whole = false;
  area.toClear.boxes.clear();
}

void ClearWholeAlways(bool whole) { wholeAlways = whole; }

}  // namespace kitsdl
