/*
 * Shows a software-drawn frame in a window by one of two routes, chosen once in Open: memory the
 * window system reads, tried on Wayland alone, or else a streaming texture on an accelerated
 * renderer. Show scales the frame straight into whichever it has, so Open must have succeeded
 * first. Whether pixels_ is set decides the route, in Show and in ReadShown alike. Show gives 0
 * once the frame is handed over and -1 on failure.
 */
#include "kit/sdl/present_stream.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace present {

namespace {

// Opaque: the compositor would show what lies behind a clear band.
void FillBlack(std::uint32_t* pixels, int w, int h, int pitch) {
  for (int y = 0; y < h; ++y) {
    // The pitch counts bytes and may exceed w * 4, so rows are stepped in bytes, not in pixels.
    auto* row = reinterpret_cast<std::uint32_t*>(reinterpret_cast<std::uint8_t*>(pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * pitch);
    std::fill(row, row + w, 0xFF000000u);
  }
}

kit::PixelsIn FrameOf(const SDL_Surface* frame) {
  return {static_cast<const std::uint32_t*>(frame->pixels), frame->w, frame->h, frame->pitch};
}

}  // namespace

bool Stream::Open(SDL_Window* window, const platform::NativeWindow& native, std::string& problem) {
  if (native.wayland != nullptr) {
    pixels_ = platform::MemoryForWindow(native);
  }
  if (pixels_ != nullptr) {
    return true;
  }
  renderer_.reset(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
  if (renderer_ == nullptr) {
    // Written only on failure; a missing Wayland memory alone is no problem, as the renderer is
    // tried next.
    problem = SDL_GetError();
    return false;
  }
  return true;
}

int Stream::Show(const SDL_Surface* frame, kit::Size window, kit::Box shown,
                 kit::FrameScaler& scaler) {
  if (window.w <= 0 || window.h <= 0) {
    return -1;
  }
  if (pixels_ == nullptr) {
    return ShowThroughRenderer(frame, window, shown, scaler);
  }
  // The bands are the new buffers' own black: only the field's box is drawn.
  const platform::WindowBuffer to = pixels_->Take(window.w, window.h);
  if (to.pixels == nullptr) {
    return -1;
  }
  scaler.Draw(FrameOf(frame), {to.pixels, to.w, to.h, to.pitch}, shown);
  return pixels_->Show(shown.x, shown.y, shown.w, shown.h, false) ? 0 : -1;
}

int Stream::ShowThroughRenderer(const SDL_Surface* frame, kit::Size window, kit::Box shown,
                                kit::FrameScaler& scaler) {
  if (renderer_ == nullptr) {
    return -1;
  }
  // A new texture has undefined pixels, so a new size also means drawing the bands again. If
  // creation fails, texture_ stays null and the next call tries again.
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
    FillBlack(static_cast<std::uint32_t*>(pixels), window.w, window.h, pitch);
  }
  // The locked pointer starts at the locked rectangle's corner. With an 800 x 600 box at (100, 0)
  // in a 1000 x 600 window, the first frame is drawn at (100, 0) of the whole, later ones at (0,
  // 0) of the box.
  const kit::Box into = bandsDrawn_ ? kit::Box{0, 0, shown.w, shown.h} : shown;
  scaler.Draw(FrameOf(frame), {static_cast<std::uint32_t*>(pixels), locked.w, locked.h, pitch},
              into);
  SDL_UnlockTexture(texture_.get());
  bandsDrawn_ = true;
  if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr) != 0) {
    return -1;
  }
  SDL_RenderPresent(renderer_.get());
  return 0;
}

void Stream::Close() {
  // The texture goes before its renderer, which would otherwise destroy it first and leave a
  // dangling pointer here.
  texture_.reset();
  renderer_.reset();
  pixels_.reset();
}

void Stream::ReadShown(kit::Size window, void* pixels) {
  if (pixels_ != nullptr) {
    pixels_->ReadShown(window.w, window.h, static_cast<std::uint32_t*>(pixels));
    return;
  }
  const SDL_Rect all{0, 0, window.w, window.h};
  if (renderer_ != nullptr && texture_ != nullptr) {
    // After a present the back buffer's content is undefined, so the texture is copied again
    // before reading. The caller's memory must hold window.w * window.h pixels of four bytes.
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderReadPixels(renderer_.get(), &all, SDL_PIXELFORMAT_ARGB8888, pixels, window.w * 4);
  }
}

}  // namespace present
