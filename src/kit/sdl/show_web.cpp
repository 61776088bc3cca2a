// The frame in the window's surface shown in a page: its pixels put into the
// canvas where they lie, so that the browser's own copy is the only one.
// SDL's update copies them into an image of its own first.
#include <SDL.h>

#include <cstdint>
#include <cstring>

#include "kit/sdl/system.h"
#include "platform/page.h"

namespace kit_system {

namespace {

// The canvas takes each pixel's fourth byte as its opacity, and SDL's
// blitters leave anything there in a surface without one: every pixel of the
// box is made opaque, two at a time.
void MakeOpaque(SDL_Surface* surface, const SDL_Rect& box) {
  constexpr std::uint64_t kOpaque = 0xFF000000FF000000u;
  for (int y = box.y; y < box.y + box.h; ++y) {
    auto* row = static_cast<std::uint8_t*>(surface->pixels) +
                static_cast<std::ptrdiff_t>(y) * surface->pitch + box.x * 4;
    int left = box.w;
    if ((reinterpret_cast<std::uintptr_t>(row) & 7) != 0 && left > 0) {
      row[3] = 0xFF;
      row += 4;
      --left;
    }
    for (; left >= 2; left -= 2, row += 8) {
      std::uint64_t two;
      std::memcpy(&two, row, 8);
      two |= kOpaque;
      std::memcpy(row, &two, 8);
    }
    if (left > 0) {
      row[3] = 0xFF;
    }
  }
}

}  // namespace

int ShowSurface(SDL_Window* window, SDL_Surface* surface, const SDL_Rect* box) {
  // R, G, B and the fourth byte, as the canvas's image has them.
  if (surface == nullptr || surface->format->format != SDL_PIXELFORMAT_BGR888 ||
      surface->pitch != surface->w * 4) {
    return box == nullptr ? SDL_UpdateWindowSurface(window)
                          : SDL_UpdateWindowSurfaceRects(window, box, 1);
  }
  const SDL_Rect all{0, 0, surface->w, surface->h};
  const SDL_Rect& shown = box == nullptr ? all : *box;
  MakeOpaque(surface, shown);
  return page::PutFrame(surface->pixels, surface->w, surface->h, shown.x, shown.y, shown.w,
                        shown.h);
}

}  // namespace kit_system
