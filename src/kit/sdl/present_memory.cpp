// The frame in memory the window system reads (platform/window_memory.h),
// which only the player can attach, unlike SDL's own window surface on X11:
// the canvas scaled into the window's picture there, of which only the
// field's box is shown; the bands are black once. Where the window system
// keeps one picture (X11), at the field's own size the canvas is that picture
// itself: no copy, as in SDL's window surface.
#include "kit/sdl/presenter.h"

namespace present {

namespace {

bool refused = false;

class MemoryShown final : public Presenter {
 public:
  MemoryShown(SDL_Window* window, FieldCanvas& canvas,
              std::unique_ptr<platform::WindowMemory> memory)
      : window_(window), canvas_(canvas), memory_(std::move(memory)) {}

  // The canvas's memory back in its own before the window system's goes.
  ~MemoryShown() override { canvas_.TakeBack(); }

  const char* Name() const override { return "the window system's shared memory"; }

  CanvasFormat Wants(kit::Size) const override {
    return {memory_->RedLow() ? SDL_PIXELFORMAT_BGR888 : SDL_PIXELFORMAT_RGB888};
  }

  kit::Size Fit(bool resized) override {
    const kit::Size size = SizeInPixels(window_);
    if (size.w > 0 && (resized || size != size_)) {
      bandsShown_ = false;
      canvas_.TakeBack();
      size_ = size;
      direct_ = size == kit::Size{canvas_.surface->w, canvas_.surface->h} &&
                memory_->KeepsOnePicture() && Lend(size);
    }
    return size;
  }

  bool Show(kit::Size drawable, kit::Box shown, bool again, Picture* keep) override {
    if (!direct_) {
      const platform::WindowBuffer to = Take(drawable);
      if (to.pixels == nullptr) {
        return false;
      }
      // A picture that holds the scaler's last draw into it is drawn again
      // only where the field changed.
      const kit::Reuse reuse = to.kept && scaled_ ? kit::Reuse::kLast : kit::Reuse::kNext;
      scaler_.Draw(canvas_.Pixels(), {to.pixels, to.w, to.h, to.pitch}, shown, reuse);
    }
    scaled_ = !direct_;
    if (!memory_->Show(shown.x, shown.y, shown.w, shown.h, again || !bandsShown_)) {
      return false;
    }
    bandsShown_ = true;
    if (keep != nullptr) {
      memory_->ReadShown(drawable.w, drawable.h, keep->pixels.data());
    }
    // The canvas is drawn in again only once the window system has read it.
    direct_ = direct_ && Lend(drawable);
    return !failed_;
  }

 private:
  platform::WindowBuffer Take(kit::Size size) {
    const platform::WindowBuffer to =
        refused || failed_ ? platform::WindowBuffer{} : memory_->Take(size.w, size.h);
    failed_ = failed_ || to.pixels == nullptr;
    return to;
  }

  // The canvas drawn in the picture taken next, the same memory once the
  // window system has read it: nothing to copy then.
  bool Lend(kit::Size size) {
    const platform::WindowBuffer picture = Take(size);
    return picture.pixels == canvas_.surface->pixels || canvas_.Lend(picture.pixels, picture.pitch);
  }

  SDL_Window* window_;
  FieldCanvas& canvas_;
  std::unique_ptr<platform::WindowMemory> memory_;
  kit::Size size_;
  bool direct_ = false;  // the canvas is the window's picture
  bool scaled_ = false;  // the last picture was the scaler's
  bool bandsShown_ = false;
  bool failed_ = false;
  kit::FrameScaler scaler_;
};

}  // namespace

void RefuseWindowMemory(bool on) { refused = on; }

std::unique_ptr<Presenter> MemoryPresenter(SDL_Window* window, FieldCanvas& canvas,
                                           std::unique_ptr<platform::WindowMemory> memory) {
  return memory != nullptr ? std::make_unique<MemoryShown>(window, canvas, std::move(memory))
                           : nullptr;
}

}  // namespace present
