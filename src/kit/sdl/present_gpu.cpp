// The frame on the accelerated renderer: drawn straight into the window at
// the field's own size, else into the frame's texture, which is scaled into
// the window at present. Only the finished frame crosses to the GPU.
#include "kit/sdl/presenter.h"

namespace present {

namespace {

class GpuShown final : public Presenter {
 public:
  GpuShown(SDL_Window* window, SDL_Renderer* renderer, kit::Size field)
      : window_(window), renderer_(renderer), field_(field) {}

  // The textures go before the renderer, which the kit frees after this.
  ~GpuShown() override {
    frame_.reset();
    larger_.reset();
  }

  const char* Name() const override { return "the accelerated renderer"; }

  // The renderer's output, whatever it draws into now (SDL would give the
  // frame's size while that is the target).
  kit::Size Fit(bool) override {
    const kit::Size output = SizeInPixels(window_);
    if (output.w <= 0 || output.h <= 0 || output == output_) {
      return output_;
    }
    output_ = output;
    direct_ = output == field_;
    if (!direct_ && frame_ == nullptr) {
      frame_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     field_.w, field_.h));
      if (frame_ == nullptr) {
        direct_ = true;  // then drawn as before, at the top left
        return output_;
      }
      SDL_SetTextureBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
    }
    SDL_SetRenderTarget(renderer_, direct_ ? nullptr : frame_.get());
    return output_;
  }

  int Show(kit::Size drawable, kit::Box shown, bool again, Picture* keep) override {
    if (direct_) {
      if (keep != nullptr && !again) {
        Read(drawable, keep);
      }
      SDL_RenderPresent(renderer_);
      return 0;
    }
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    CopyScaled(shown);
    if (keep != nullptr) {
      Read(drawable, keep);
    }
    SDL_RenderPresent(renderer_);
    SDL_SetRenderTarget(renderer_, frame_.get());
    return 0;
  }

 private:
  void Read(kit::Size drawable, Picture* keep) {
    const SDL_Rect all{0, 0, drawable.w, drawable.h};
    SDL_RenderReadPixels(renderer_, &all, SDL_PIXELFORMAT_ARGB8888, keep->pixels.data(),
                         drawable.w * 4);
  }

  // Nearest up to the whole multiple PlanScale asks for, on the GPU; then,
  // between two scales, one linear step down.
  void CopyScaled(kit::Box shown) {
    const SDL_Rect box{shown.x, shown.y, shown.w, shown.h};
    const kit::ScalePlan plan = kit::PlanScale(field_, {shown.w, shown.h});
    SDL_SetTextureScaleMode(frame_.get(), SDL_ScaleModeNearest);
    if (!plan.smooth) {
      SDL_RenderCopy(renderer_, frame_.get(), nullptr, &box);
      return;
    }
    if (larger_ == nullptr || largerWhole_ != plan.whole) {
      larger_.reset(SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                      field_.w * plan.whole, field_.h * plan.whole));
      largerWhole_ = plan.whole;
      if (larger_ == nullptr) {
        SDL_SetTextureScaleMode(frame_.get(), SDL_ScaleModeLinear);
        SDL_RenderCopy(renderer_, frame_.get(), nullptr, &box);
        return;
      }
      SDL_SetTextureBlendMode(larger_.get(), SDL_BLENDMODE_NONE);
      SDL_SetTextureScaleMode(larger_.get(), SDL_ScaleModeLinear);
    }
    SDL_SetRenderTarget(renderer_, larger_.get());
    SDL_RenderCopy(renderer_, frame_.get(), nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_RenderCopy(renderer_, larger_.get(), nullptr, &box);
  }

  SDL_Window* window_;
  SDL_Renderer* renderer_;
  kit::Size field_;
  kit::Size output_;
  bool direct_ = true;
  // The renderer draws into `frame_` unless direct; a picture of a whole
  // multiple of the field is the step between for sharp bilinear.
  Owned<SDL_Texture> frame_;
  Owned<SDL_Texture> larger_;
  int largerWhole_ = 0;
};

}  // namespace

std::unique_ptr<Presenter> GpuPresenter(SDL_Window* window, SDL_Renderer* renderer,
                                        kit::Size field) {
  return std::make_unique<GpuShown>(window, renderer, field);
}

}  // namespace present
