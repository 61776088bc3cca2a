// The frame in memory the window system reads (X11's MIT-SHM, Wayland's
// wl_shm; platform/window_memory.h): the canvas scaled into the window's
// picture there, of which only the field's box is shown; the bands are black
// once. Where the window system keeps one picture (X11), at the field's own
// size the canvas is that picture itself: no copy, as in SDL's window
// surface. Only the player can attach that memory, unlike SDL's own window
// surface on X11.
#include "kit/sdl/presenter.h"

namespace present {

namespace {

bool refused = false;

class MemoryShown final : public Presenter {
 public:
  MemoryShown(SDL_Window* window, FieldCanvas& canvas,
              std::unique_ptr<platform::WindowMemory> memory, Uint32 format)
      : window_(window), canvas_(canvas), memory_(std::move(memory)), format_(format) {}

  // The canvas's memory back in its own before the window system's goes.
  ~MemoryShown() override { canvas_.TakeBack(); }

  const char* Name() const override { return "the window system's shared memory"; }

  void Wants(kit::Size, Uint32& format, int& pitch) const override {
    format = format_;
    pitch = 0;
  }

  kit::Size Fit(bool resized) override {
    const kit::Size size = SizeInPixels(window_);
    if (size.w > 0 && (resized || size != size_)) {
      bandsShown_ = false;
      canvas_.TakeBack();
      size_ = size;
      const SDL_Surface* field = canvas_.surface.get();
      direct_ = size == kit::Size{field->w, field->h} && memory_->KeepsOnePicture() && Lend(size);
    }
    return size;
  }

  int Show(kit::Size drawable, kit::Box shown, bool again, Picture* keep) override {
    if (!direct_) {
      const platform::WindowBuffer to = Take(drawable);
      if (to.pixels == nullptr) {
        return -1;
      }
      // A picture the window system keeps is drawn again only where the field changed.
      const kit::Reuse reuse = !memory_->KeepsOnePicture() ? kit::Reuse::kNone
                               : to.kept && scaled_        ? kit::Reuse::kLast
                                                           : kit::Reuse::kNext;
      scaler_.Draw(FieldPixels(canvas_), {to.pixels, to.w, to.h, to.pitch}, shown, reuse);
    }
    scaled_ = !direct_;
    if (!memory_->Show(shown.x, shown.y, shown.w, shown.h, again || !bandsShown_)) {
      failed_ = true;
      return -1;
    }
    bandsShown_ = true;
    if (keep != nullptr) {
      memory_->ReadShown(drawable.w, drawable.h, keep->pixels.data());
    }
    // The canvas is drawn in again only once the window system has read it.
    direct_ = direct_ && Lend(drawable);
    return failed_ ? -1 : 0;
  }

  bool Failed() const override { return failed_; }

  bool InWindowSystemsMemory() const override { return true; }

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
  Uint32 format_;
  kit::Size size_;
  bool direct_ = false;  // the canvas is the window's picture
  bool scaled_ = false;  // the last picture was the scaler's
  bool bandsShown_ = false;
  bool failed_ = false;
  kit::FrameScaler scaler_;
};

}  // namespace

void RefuseWindowMemory(bool on) { refused = on; }

// 32-bit pixels in 8-bit channels, which the scaler blends.
std::unique_ptr<Presenter> MemoryPresenter(SDL_Window* window, FieldCanvas& canvas,
                                           std::unique_ptr<platform::WindowMemory> memory) {
  if (memory == nullptr) {
    return nullptr;
  }
  const platform::PixelMasks masks = memory->Masks();
  const Uint32 format = SDL_MasksToPixelFormatEnum(32, masks.red, masks.green, masks.blue, 0);
  if (format != SDL_PIXELFORMAT_RGB888 && format != SDL_PIXELFORMAT_BGR888) {
    return nullptr;
  }
  return std::make_unique<MemoryShown>(window, canvas, std::move(memory), format);
}

}  // namespace present
