// The frame in SDL's window surface (Windows, the page, an X server without
// MIT-SHM). At the field's own size the canvas is the surface itself: no
// copy, the same pixels. Larger, the canvas is scaled into it, black bands
// beside the field drawn once for each new surface: nothing else ever draws
// there.
#include "kit/sdl/presenter.h"
#include "kit/sdl/system.h"

namespace present {

namespace {

class SurfaceShown final : public Presenter {
 public:
  SurfaceShown(SDL_Window* window, FieldCanvas& canvas, SDL_Surface* surface)
      : window_(window), canvas_(canvas), surface_(surface) {}

  // The canvas's memory back in its own: it outlives the surface.
  ~SurfaceShown() override { canvas_.TakeBack(); }

  const char* Name() const override { return "the window's surface"; }

  void Wants(kit::Size field, Uint32& format, int& pitch) const override {
    format = surface_->format->format;
    pitch = surface_->w == field.w ? surface_->pitch : 0;
  }

  // SDL makes the surface anew at the window's new size. The frame in the
  // old one is kept (a paused game shows it again): its memory lasts until
  // SDL makes the new one.
  kit::Size Fit(bool resized) override {
    kit::Size window;
    SDL_GetWindowSize(window_, &window.w, &window.h);
    if (!resized && surface_ != nullptr && window == kit::Size{surface_->w, surface_->h}) {
      return window;
    }
    canvas_.TakeBack();
    bandsShown_ = false;
    surface_ = SDL_GetWindowSurface(window_);
    if (surface_ == nullptr) {
      return window;
    }
    const SDL_Surface* canvas = canvas_.surface.get();
    direct_ = surface_->w == canvas->w && surface_->h == canvas->h &&
              surface_->format->format == canvas->format->format &&
              canvas_.Lend(surface_->pixels, surface_->pitch);
    return {surface_->w, surface_->h};
  }

  int Show(kit::Size, kit::Box shown, bool again, Picture* keep) override {
    if (surface_ == nullptr) {
      return -1;
    }
    bandsShown_ = bandsShown_ && !again;
    if (!direct_) {
      ScaleInto(shown);
    }
    if (keep != nullptr) {
      SDL_ConvertPixels(surface_->w, surface_->h, surface_->format->format, surface_->pixels,
                        surface_->pitch, SDL_PIXELFORMAT_ARGB8888, keep->pixels.data(),
                        surface_->w * 4);
    }
    if (direct_ || !bandsShown_) {
      bandsShown_ = kit_system::ShowSurface(window_, surface_, nullptr) == 0;
      return bandsShown_ ? 0 : -1;
    }
    const SDL_Rect box{shown.x, shown.y, shown.w, shown.h};
    return kit_system::ShowSurface(window_, surface_, &box);
  }

 private:
  void ScaleInto(kit::Box shown) {
    SDL_Surface* to = surface_;
    const SDL_Surface* from = canvas_.surface.get();
    const bool scalerKnowsIt =
        to->format->format == from->format->format && to->format->BytesPerPixel == 4;
    if (SDL_MUSTLOCK(to) && SDL_LockSurface(to) != 0) {
      return;
    }
    if (!bandsShown_) {
      SDL_FillRect(to, nullptr, SDL_MapRGB(to->format, 0, 0, 0));
    }
    if (scalerKnowsIt) {
      scaler_.Draw(FieldPixels(canvas_),
                   {static_cast<std::uint32_t*>(to->pixels), to->w, to->h, to->pitch}, shown);
    }
    if (SDL_MUSTLOCK(to)) {
      SDL_UnlockSurface(to);
    }
    if (!scalerKnowsIt) {
      SDL_Rect box{shown.x, shown.y, shown.w, shown.h};
      SDL_BlitScaled(canvas_.surface.get(), nullptr, to, &box);
    }
  }

  SDL_Window* window_;
  FieldCanvas& canvas_;
  SDL_Surface* surface_;  // as last fetched
  bool direct_ = false;   // the canvas is the surface
  bool bandsShown_ = false;
  kit::FrameScaler scaler_;
};

}  // namespace

std::unique_ptr<Presenter> SurfacePresenter(SDL_Window* window, FieldCanvas& canvas,
                                            std::string& problem) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) {
    problem = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<SurfaceShown>(window, canvas, surface);
}

}  // namespace present
