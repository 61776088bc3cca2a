// The frame through one streaming texture on SDL's accelerated renderer,
// where the window has neither a surface nor memory the window system reads
// (which may be OpenGL on the CPU, llvmpipe). The game still draws every
// frame on the processor; only the field's box, already scaled, goes to the
// renderer.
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
    const kit::Size box{shown.w, shown.h};
    if (drawable.w <= 0 || (size_ != box && !MakeTexture(box))) {
      return true;
    }
    void* pixels = nullptr;
    int pitch = 0;
    if (SDL_LockTexture(texture_.get(), nullptr, &pixels, &pitch) == 0) {
      scaler_.Draw(canvas_.Pixels(), {static_cast<std::uint32_t*>(pixels), box.w, box.h, pitch},
                   {0, 0, box.w, box.h});
      SDL_UnlockTexture(texture_.get());
      ShowOnRenderer(renderer_.get(), texture_.get(), shown, drawable, keep);
    }
    return true;
  }

 private:
  bool MakeTexture(kit::Size size) {
    texture_.reset(SDL_CreateTexture(renderer_.get(), canvas_.surface->format->format,
                                     SDL_TEXTUREACCESS_STREAMING, size.w, size.h));
    size_ = texture_ != nullptr ? size : kit::Size{};
    SDL_SetTextureBlendMode(texture_.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(texture_.get(), SDL_ScaleModeNearest);  // one texel a pixel
    return texture_ != nullptr;
  }

  SDL_Window* window_;
  FieldCanvas& canvas_;
  Owned<SDL_Renderer> renderer_;
  Owned<SDL_Texture> texture_;  // goes before its renderer
  kit::Size size_;
  kit::FrameScaler scaler_;
};

}  // namespace

std::unique_ptr<Presenter> TexturePresenter(SDL_Window* window, FieldCanvas& canvas) {
  Owned<SDL_Renderer> renderer(SDL_CreateRenderer(window, -1, SDL_RENDERER_ACCELERATED));
  return renderer != nullptr ? std::make_unique<TextureShown>(window, canvas, std::move(renderer))
                             : nullptr;
}

}  // namespace present
