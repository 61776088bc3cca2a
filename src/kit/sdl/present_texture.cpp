// The frame through one streaming texture on SDL's accelerated renderer,
// where the window has neither a surface nor memory the window system reads
// (which may be OpenGL on the CPU, llvmpipe). The game still draws every
// frame on the processor; only the frame, already scaled, goes to the
// renderer.
#include <algorithm>
#include <cstddef>

#include "kit/sdl/presenter.h"

namespace present {

namespace {

class TextureShown final : public Presenter {
 public:
  TextureShown(SDL_Window* window, FieldCanvas& canvas, Owned<SDL_Renderer> renderer)
      : window_(window), canvas_(canvas), renderer_(std::move(renderer)) {}

  const char* Name() const override { return "a streaming texture"; }

  kit::Size Fit(bool) override { return SizeInPixels(window_); }

  bool Show(kit::Size drawable, kit::Box shown, bool, Picture* keep) override {
    if (drawable.w <= 0 || (size_ != drawable && !MakeTexture(drawable))) {
      return true;
    }
    // Once the bands are in, only the field's box is written and sent again.
    const SDL_Rect all{0, 0, drawable.w, drawable.h};
    const SDL_Rect box{shown.x, shown.y, shown.w, shown.h};
    const SDL_Rect& locked = bandsDrawn_ ? box : all;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), &locked, &pixels, &pitch) != 0) {
      return true;
    }
    // Opaque: the compositor would show what lies behind a clear band.
    for (int y = 0; !bandsDrawn_ && y < drawable.h; ++y) {
      auto* row = static_cast<std::uint8_t*>(pixels) + static_cast<std::ptrdiff_t>(y) * pitch;
      std::fill_n(reinterpret_cast<std::uint32_t*>(row), drawable.w, 0xFF000000u);
    }
    const kit::Box into = bandsDrawn_ ? kit::Box{0, 0, shown.w, shown.h} : shown;
    scaler_.Draw(canvas_.Pixels(), {static_cast<std::uint32_t*>(pixels), locked.w, locked.h, pitch},
                 into);
    SDL_UnlockTexture(texture_.get());
    bandsDrawn_ = true;
    if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr) == 0) {
      ReadRenderer(renderer_.get(), drawable, keep);
      SDL_RenderPresent(renderer_.get());
    }
    return true;
  }

 private:
  bool MakeTexture(kit::Size size) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), canvas_.surface->format->format,
                                     SDL_TEXTUREACCESS_STREAMING, size.w, size.h));
    size_ = texture_ != nullptr ? size : kit::Size{};
    bandsDrawn_ = false;
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    return texture_ != nullptr;
  }

  SDL_Window* window_;
  FieldCanvas& canvas_;
  Owned<SDL_Renderer> renderer_;
  Owned<SDL_Texture> texture_;  // goes before its renderer
  kit::Size size_;
  bool bandsDrawn_ = false;  // the texture holds its black bands
  kit::FrameScaler scaler_;
};

}  // namespace

std::unique_ptr<Presenter> TexturePresenter(SDL_Window* window, FieldCanvas& canvas) {
  Owned<SDL_Renderer> renderer(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
  return renderer != nullptr ? std::make_unique<TextureShown>(window, canvas, std::move(renderer))
                             : nullptr;
}

}  // namespace present
