// One way of showing the finished frame, one file each, chosen once where
// the renderer is (present.cpp): SDL's window surface (present_surface.cpp),
// memory the window system reads (present_memory.cpp), a streaming texture
// (present_texture.cpp) and the accelerated renderer (present_gpu.cpp). The
// first three show the canvas the software renderer drew the field in.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "kit/scaler.h"
#include "kit/screen_fit.h"
#include "kit/sdl/present.h"
#include "kit/sdl/sdl_owned.h"
#include "platform/window_memory.h"

namespace present {

// The field as the software renderer draws it: in `own`, unless a presenter
// lends it memory the window shows as it is, and gives it back when it goes.
struct FieldCanvas {
  Owned<SDL_Surface> surface;
  std::vector<std::uint32_t> own;

  // Drawn in `pixels` from now on, the field copied there; false, and
  // nothing done, where their rows are not the canvas's.
  bool Lend(void* pixels, int pitch);
  void TakeBack();
  kit::PixelsIn Pixels() const;
};

// The canvas a presenter shows best; pitch 0: as narrow as can be.
struct CanvasFormat {
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  int pitch = 0;
};

class Presenter {
 public:
  virtual ~Presenter() = default;
  virtual const char* Name() const = 0;  // for the player's word when it fails
  virtual CanvasFormat Wants(kit::Size /*field*/) const { return {}; }

  // Made ready for the window's size in pixels, which it returns; `resized`
  // when the window's size changed since.
  virtual kit::Size Fit(bool resized) = 0;

  // The frame shown in `shown` of the window (`drawable` large), black
  // around it; `again`, the window uncovered: the bands too. What went on
  // the screen into `keep`, when given. False once its own requests fail:
  // the game plays on through a plainer one.
  virtual bool Show(kit::Size drawable, kit::Box shown, bool again, Picture* keep) = 0;
};

// Null where the window has none of what each needs, SDL's error saying why.
std::unique_ptr<Presenter> SurfacePresenter(SDL_Window* window, FieldCanvas& canvas);
std::unique_ptr<Presenter> MemoryPresenter(SDL_Window* window, FieldCanvas& canvas,
                                           std::unique_ptr<platform::WindowMemory> memory);
std::unique_ptr<Presenter> TexturePresenter(SDL_Window* window, FieldCanvas& canvas);
std::unique_ptr<Presenter> GpuPresenter(SDL_Window* window, SDL_Renderer* renderer,
                                        kit::Size field);

// The window's size in pixels, which SDL's high-DPI window may make larger
// than its size in points; {} when SDL cannot tell.
kit::Size SizeInPixels(SDL_Window* window);

// On an accelerated renderer: `frame` copied into `shown` of the window,
// black around it, what went on the screen into `keep` when given.
void ShowOnRenderer(SDL_Renderer* renderer, SDL_Texture* frame, kit::Box shown, kit::Size drawable,
                    Picture* keep);

}  // namespace present
