/*
 * Puts the frame on screen through one window-sized streaming texture: Show scales it into the
 * locked texture, copies that over the renderer's whole output and presents it. Open must have
 * succeeded first, otherwise Show returns -1. The texture, its size and the note about its bands
 * last between calls, so a repeat at the same size rewrites less.
 */
#include "kit/sdl/present_stream.h"

#include <algorithm>
#include <cstdint>

namespace present {

bool Stream::Open(SDL_Window* window, std::string& problem) {
  renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
  if (renderer_ == nullptr) {
    problem = SDL_GetError();
    return false;
  }
  return true;
}

int Stream::Show(const SDL_Surface* frame, kit::Size window, kit::Box shown,
                 kit::FrameScaler& scaler) {
  if (renderer_ == nullptr || window.w <= 0 || window.h <= 0) {
    return -1;
  }
  // A new texture starts without bands, so a changed window size forces one full write. After a
  // failed creation the null texture makes the next call try again.
  if (texture_ == nullptr || !(size_ == window)) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                     SDL_TEXTUREACCESS_STREAMING, window.w, window.h));
    size_ = window;
    bandsDrawn_ = false;
    if (texture_ == nullptr) {
      return -1;
    }
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
  }
  // Once the bands are in, only the field's box is written and sent again.
  const SDL_Rect all{0, 0, window.w, window.h};
  const SDL_Rect box{shown.x, shown.y, shown.w, shown.h};
  const SDL_Rect& locked = bandsDrawn_ ? box : all;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(texture_.get(), &locked, &pixels, &pitch) != 0) {
    return -1;
  }
  if (!bandsDrawn_) {
    // Opaque: the compositor would show what lies behind a clear band.
    for (int y = 0; y < window.h; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                   static_cast<std::ptrdiff_t>(y) * pitch);
      std::fill(row, row + window.w, 0xFF000000u);
    }
  }
  // The locked pointer starts at the locked rectangle's corner. With an 800 x 600 box at x = 100
  // in a 1000 x 600 window, the first draw goes to (100, 0), later ones to (0, 0).
  const kit::Box into = bandsDrawn_ ? kit::Box{0, 0, shown.w, shown.h} : shown;
  scaler.Draw({static_cast<const std::uint32_t*>(frame->pixels), frame->w, frame->h, frame->pitch},
              {static_cast<std::uint32_t*>(pixels), locked.w, locked.h, pitch}, into);
  SDL_UnlockTexture(texture_.get());
  bandsDrawn_ = true;
  if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr) != 0) {
    return -1;
  }
  SDL_RenderPresent(renderer_.get());
  return 0;
}

void Stream::ReadShown(kit::Size window, void* pixels) {
  const SDL_Rect all{0, 0, window.w, window.h};
  if (renderer_ != nullptr && texture_ != nullptr) {
    // Drawn again because the back buffer's contents are not dependable after a present.
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderReadPixels(renderer_.get(), &all, SDL_PIXELFORMAT_ARGB8888, pixels, window.w * 4);
  }
}

}  // namespace present
