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

// Opaque: the compositor would show what lies behind a clear band.
void FillBlack(void* pixels, int w, int h, int pitch) {
  for (int y = 0; y < h; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) +
                                                 static_cast<std::ptrdiff_t>(y) * pitch);
    std::fill(row, row + w, 0xFF000000u);
  }
}

class TextureShown final : public Presenter {
 public:
  TextureShown(SDL_Window* window, FieldCanvas& canvas, Owned<SDL_Renderer> renderer)
      : window_(window), canvas_(canvas), renderer_(std::move(renderer)) {}

  // The texture goes before its renderer.
  ~TextureShown() override { texture_.reset(); }

  const char* Name() const override { return "a streaming texture"; }

  kit::Size Fit(bool) override { return SizeInPixels(window_); }

  int Show(kit::Size drawable, kit::Box shown, bool, Picture* keep) override {
    if (drawable.w <= 0 || drawable.h <= 0) {
      return -1;
    }
    if (texture_ == nullptr || size_ != drawable) {
      texture_.reset(SDL_CreateTexture(renderer_.get(), canvas_.surface->format->format,
                                       SDL_TEXTUREACCESS_STREAMING, drawable.w, drawable.h));
      size_ = drawable;
      bandsDrawn_ = false;
      if (texture_ == nullptr) {
        return -1;
      }
      SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    }
    // Once the bands are in, only the field's box is written and sent again.
    const SDL_Rect all{0, 0, drawable.w, drawable.h};
    const SDL_Rect box{shown.x, shown.y, shown.w, shown.h};
    const SDL_Rect& locked = bandsDrawn_ ? box : all;
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), &locked, &pixels, &pitch) != 0) {
      return -1;
    }
    if (!bandsDrawn_) {
      FillBlack(pixels, drawable.w, drawable.h, pitch);
    }
    const kit::Box into = bandsDrawn_ ? kit::Box{0, 0, shown.w, shown.h} : shown;
    scaler_.Draw(FieldPixels(canvas_),
                 {static_cast<std::uint32_t*>(pixels), locked.w, locked.h, pitch}, into);
    SDL_UnlockTexture(texture_.get());
    bandsDrawn_ = true;
    if (SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr) != 0) {
      return -1;
    }
    if (keep != nullptr) {
      SDL_RenderReadPixels(renderer_.get(), &all, SDL_PIXELFORMAT_ARGB8888, keep->pixels.data(),
                           drawable.w * 4);
    }
    SDL_RenderPresent(renderer_.get());
    return 0;
  }

 private:
  SDL_Window* window_;
  FieldCanvas& canvas_;
  Owned<SDL_Renderer> renderer_;
  Owned<SDL_Texture> texture_;
  kit::Size size_;
  bool bandsDrawn_ = false;  // the texture holds its black bands
  kit::FrameScaler scaler_;
};

}  // namespace

std::unique_ptr<Presenter> TexturePresenter(SDL_Window* window, FieldCanvas& canvas,
                                            std::string& problem) {
  Owned<SDL_Renderer> renderer(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
  if (renderer == nullptr) {
    problem = SDL_GetError();
    return nullptr;
  }
  return std::make_unique<TextureShown>(window, canvas, std::move(renderer));
}

}  // namespace present
