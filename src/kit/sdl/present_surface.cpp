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

  ~SurfaceShown() override { canvas_.TakeBack(); }  // the canvas outlives the surface

  const char* Name() const override { return "the window's surface"; }

  CanvasFormat Wants(kit::Size field) const override {
    return {surface_->format->format, surface_->w == field.w ? surface_->pitch : 0};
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

  bool Show(kit::Size, kit::Box shown, bool again, Picture* keep) override {
    SDL_Surface* to = surface_;
    if (to == nullptr) {
      return true;
    }
    SDL_Rect box{shown.x, shown.y, shown.w, shown.h};
    const bool all = direct_ || again || !bandsShown_;
    if (!direct_) {
      if (all) {
        SDL_FillRect(to, nullptr, SDL_MapRGB(to->format, 0, 0, 0));
      }
      if (to->format->BytesPerPixel == 4 && to->format->format == canvas_.surface->format->format) {
        scaler_.Draw(canvas_.Pixels(),
                     {static_cast<std::uint32_t*>(to->pixels), to->w, to->h, to->pitch}, shown);
      } else {
        SDL_BlitScaled(canvas_.surface.get(), nullptr, to, &box);
      }
    }
    if (keep != nullptr) {
      SDL_ConvertPixels(to->w, to->h, to->format->format, to->pixels, to->pitch,
                        SDL_PIXELFORMAT_ARGB8888, keep->pixels.data(), to->w * 4);
    }
    const bool ok = kit_system::ShowSurface(window_, to, all ? nullptr : &box) == 0;
    bandsShown_ = all ? ok : bandsShown_;
    return true;
  }

 private:
  SDL_Window* window_;
  FieldCanvas& canvas_;
  SDL_Surface* surface_;  // as last fetched
  bool direct_ = false;   // the canvas is the surface
  bool bandsShown_ = false;
  kit::FrameScaler scaler_;
};

}  // namespace

std::unique_ptr<Presenter> SurfacePresenter(SDL_Window* window, FieldCanvas& canvas) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  return surface != nullptr ? std::make_unique<SurfaceShown>(window, canvas, surface) : nullptr;
}

}  // namespace present
