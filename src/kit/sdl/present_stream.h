// The finished frame shown where the window has no surface of its own to
// draw in (SDL on Wayland). The game still draws every frame on the
// processor; only the frame, already scaled, goes to the window system:
// into the window system's own shared memory where it takes pixels that way
// (Wayland), else through one streaming texture on SDL's accelerated
// renderer, which may be OpenGL on the CPU (llvmpipe).
#pragma once

#include <SDL.h>

#include <memory>
#include <string>

#include "kit/scaler.h"
#include "kit/screen_fit.h"
#include "kit/sdl/sdl_owned.h"
#include "platform/window_memory.h"

namespace present {

class Stream {
 public:
  // The window system's pixels, or the renderer on the window. False, with
  // SDL's words in `problem`, when neither can be had.
  bool Open(SDL_Window* window, const platform::NativeWindow& native, std::string& problem);

  // `frame` (ARGB8888) scaled into `shown` of a picture of the window's size
  // in pixels, black around it. Nonzero when it could not be shown.
  int Show(const SDL_Surface* frame, kit::Size window, kit::Box shown, kit::FrameScaler& scaler);

  // What the last Show put on the screen, ARGB8888, `window` large.
  void ReadShown(kit::Size window, void* pixels);
  bool InWindowSystemsMemory() const { return pixels_ != nullptr; }

  // Lets go of the texture, then its renderer, then the window system's
  // pixels: before the window goes.
  void Close();

 private:
  int ShowThroughRenderer(const SDL_Surface* frame, kit::Size window, kit::Box shown,
                          kit::FrameScaler& scaler);

  std::unique_ptr<platform::WindowMemory> pixels_;
  // The texture goes before its renderer.
  Owned<SDL_Renderer> renderer_;
  Owned<SDL_Texture> texture_;
  kit::Size size_;
  bool bandsDrawn_ = false;  // the texture holds its black bands
};

}  // namespace present
