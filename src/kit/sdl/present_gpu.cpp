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

  const char* Name() const override { return "the accelerated renderer"; }

  // The renderer's output, whatever it draws into now (SDL would give the
  // frame's size while that is the target).
  kit::Size Fit(bool) override {
    const kit::Size output = SizeInPixels(window_);
    if (output.w <= 0 || output == output_) {
      return output_;
    }
    output_ = output;
    direct_ = output == field_;
    if (!direct_ && frame_ == nullptr) {
      frame_.reset(Target(field_));
      direct_ = frame_ == nullptr;  // then drawn as before, at the top left
    }
    SDL_SetRenderTarget(renderer_, direct_ ? nullptr : frame_.get());
    return output_;
  }

  // Drawn straight into the window, it is shown as it is.
  bool Show(kit::Size drawable, kit::Box shown, bool again, Picture* keep) override {
    ShowOnRenderer(renderer_, direct_ ? nullptr : Scaled(shown), shown, drawable,
                   direct_ && again ? nullptr : keep);
    if (!direct_) {
      SDL_SetRenderTarget(renderer_, frame_.get());
    }
    return true;
  }

 private:
  SDL_Texture* Target(kit::Size size) {
    SDL_Texture* target = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_TARGET, size.w, size.h);
    SDL_SetTextureBlendMode(target, SDL_BLENDMODE_NONE);  // none made: SDL only says so
    return target;
  }

  // Nearest up to the whole multiple PlanScale asks for, on the GPU; then,
  // between two scales, one linear step down: the texture to copy into the
  // field's box.
  SDL_Texture* Scaled(kit::Box shown) {
    const kit::ScalePlan plan = kit::PlanScale(field_, {shown.w, shown.h});
    SDL_SetTextureScaleMode(frame_.get(), SDL_ScaleModeNearest);
    if (plan.smooth && (larger_ == nullptr || largerWhole_ != plan.whole)) {
      larger_.reset(Target({field_.w * plan.whole, field_.h * plan.whole}));
      largerWhole_ = plan.whole;
    }
    SDL_Texture* last = plan.smooth && larger_ != nullptr ? larger_.get() : frame_.get();
    if (last != frame_.get()) {
      SDL_SetRenderTarget(renderer_, last);
      SDL_RenderCopy(renderer_, frame_.get(), nullptr, nullptr);
    }
    SDL_SetTextureScaleMode(last, plan.smooth ? SDL_ScaleModeLinear : SDL_ScaleModeNearest);
    return last;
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
