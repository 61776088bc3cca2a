// The presenter chosen once, where the renderer is, and the frame's place in
// the window: the field's box FitField gives it, and the cursor mapped back
// from there. The presenters themselves are presenter.h's.
#include "kit/sdl/present.h"

#include <atomic>
#include <cstring>
#include <string>

#include "kit/sdl/presenter.h"
#include "kit/sdl/screen_state.h"
#include "kit/sdl/window_fit.h"
#include "platform/complaints.h"

namespace present {

Screen screen_;

namespace {

struct Showing {
  std::unique_ptr<Presenter> presenter;
  FieldCanvas canvas;  // for the software renderer
  SDL_Renderer* renderer = nullptr;
  bool software = false;
  bool keepPictures = false;
  Picture picture;
};

Showing shown_;
bool streamAlways = false;
std::atomic<int> timesShownAgain{0};

// The plainest way the window still has, once the way it had failed: SDL's
// window surface; on Wayland, which has none, a texture on its renderer.
void FallBack() {
  Showing& s = shown_;
  platform::EndIfDisplayIsLost(screen_.native);
  const std::string failed = s.presenter->Name();
  s.presenter.reset();  // its memory let go of first
  std::string problem;
  s.presenter = SurfacePresenter(screen_.window, s.canvas, problem);
  if (s.presenter == nullptr && screen_.native.wayland != nullptr) {
    s.presenter = TexturePresenter(screen_.window, s.canvas, problem);
  }
  platform::Complain("the frame could not be shown through " + failed + "; " +
                     (s.presenter != nullptr ? std::string("it is shown through ") +
                                                   s.presenter->Name() + " from now on"
                                             : "nothing else shows it (" + problem + ")"));
  screen_.resized = true;
}

int ShowFrame(bool again) {
  Showing& s = shown_;
  PlaceFrame();
  Picture* keep = nullptr;
  if (s.keepPictures) {
    keep = &s.picture;
    keep->size = screen_.drawable;
    keep->field = screen_.shown;
    keep->pixels.assign(static_cast<std::size_t>(keep->size.w) * keep->size.h, 0);
  }
  int shown = s.presenter->Show(screen_.drawable, screen_.shown, again, keep);
  if (s.presenter->Failed()) {
    FallBack();
    if (s.presenter == nullptr) {
      return -1;
    }
    shown = ShowFrame(true);
  }
  return shown;
}

// The first way of showing the canvas that the window has: memory the window
// system reads, which only the player can attach; else the window's surface;
// else a texture on the accelerated renderer.
std::unique_ptr<Presenter> SoftwarePresenter(const platform::NativeWindow& native) {
  Showing& s = shown_;
  std::string noSurface = "not asked for";
  if (!streamAlways) {
    if (auto memory =
            MemoryPresenter(screen_.window, s.canvas, platform::MemoryForWindow(native))) {
      return memory;
    }
    if (auto surface = SurfacePresenter(screen_.window, s.canvas, noSurface)) {
      return surface;
    }
  }
  std::string noRenderer;
  if (auto texture = TexturePresenter(screen_.window, s.canvas, noRenderer)) {
    return texture;
  }
  SDL_SetError("the window has no surface (%s) and no accelerated renderer (%s)", noSurface.c_str(),
               noRenderer.c_str());
  return nullptr;
}

}  // namespace

kit::Size SizeInPixels(SDL_Window* window) {
  kit::Size size;
  SDL_GetWindowSizeInPixels(window, &size.w, &size.h);
  return size.w > 0 && size.h > 0 ? size : kit::Size{};
}

bool FieldCanvas::Lend(void* pixels, int pitch) {
  if (pixels == nullptr || surface == nullptr || pitch != surface->pitch) {
    return false;
  }
  TakeBack();
  std::memcpy(pixels, surface->pixels, static_cast<std::size_t>(pitch) * surface->h);
  surface->pixels = pixels;
  return true;
}

void FieldCanvas::TakeBack() {
  if (surface != nullptr && surface->pixels != own.data()) {
    std::memcpy(own.data(), surface->pixels, static_cast<std::size_t>(surface->pitch) * surface->h);
    surface->pixels = own.data();
  }
}

kit::PixelsIn FieldPixels(const FieldCanvas& canvas) {
  const SDL_Surface* field = canvas.surface.get();
  return {static_cast<const std::uint32_t*>(field->pixels), field->w, field->h, field->pitch};
}

Owned<SDL_Renderer> SoftwareRenderer(const platform::NativeWindow& native) {
  Showing& s = shown_;
  const kit::Size field = screen_.field;
  s.presenter = SoftwarePresenter(native);
  if (s.presenter == nullptr) {
    return nullptr;
  }
  Uint32 format = SDL_PIXELFORMAT_ARGB8888;
  int pitch = 0;
  s.presenter->Wants(field, format, pitch);
  if (pitch == 0) {
    pitch = (field.w * SDL_BYTESPERPIXEL(format) + 3) / 4 * 4;
  }
  s.canvas.own.assign(static_cast<std::size_t>(pitch) * field.h / 4, 0);
  s.canvas.surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(
      s.canvas.own.data(), field.w, field.h, SDL_BITSPERPIXEL(format), pitch, format));
  if (s.canvas.surface == nullptr) {
    s.presenter.reset();
    return nullptr;
  }
  screen_.resized = true;
  PlaceFrame();
  return Owned<SDL_Renderer>(SDL_CreateSoftwareRenderer(s.canvas.surface.get()));
}

void Start(SDL_Renderer* renderer, bool software, const platform::NativeWindow& native) {
  Showing& s = shown_;
  screen_.native = native;
  screen_.wanted = SdlFullScreen();
  screen_.sdlSeen = screen_.wanted;
  s.renderer = renderer;
  s.software = software;
  if (!software) {
    s.presenter = GpuPresenter(screen_.window, renderer, screen_.field);
    screen_.resized = true;
    PlaceFrame();
  }
}

bool Presenting() { return shown_.presenter != nullptr; }

void PlaceFrame() {
  Screen& s = screen_;
  if (shown_.presenter == nullptr) {
    return;
  }
  const kit::Size size = shown_.presenter->Fit(s.resized);
  s.resized = false;
  if (size.w > 0 && size.h > 0) {
    s.drawable = size;
    s.shown = kit::FitField(s.field, size);
  }
}

int Present() {
  if (shown_.renderer == nullptr || shown_.presenter == nullptr) {
    return -1;
  }
  SDL_RenderFlush(shown_.renderer);
  return ShowFrame(false);
}

void ShowAgain() {
  ++timesShownAgain;
  Follow();
  if (shown_.presenter != nullptr) {
    ShowFrame(true);  // what was uncovered may be a band
  }
}

SDL_Surface* Canvas() { return shown_.software ? shown_.canvas.surface.get() : nullptr; }

Uint32 PictureFormat() {
  const SDL_Surface* canvas = Canvas();
  const Uint32 order =
      canvas != nullptr ? canvas->format->format : static_cast<Uint32>(SDL_PIXELFORMAT_UNKNOWN);
  return order == SDL_PIXELFORMAT_ABGR8888 || order == SDL_PIXELFORMAT_BGR888
             ? SDL_PIXELFORMAT_ABGR8888
             : SDL_PIXELFORMAT_ARGB8888;
}

kit::Point ToField(kit::Point inWindow) {
  const Screen& s = screen_;
  const kit::Size window = WindowSize();
  kit::Point at = inWindow;
  // Where SDL's high-DPI window counts in points (Wayland), in pixels.
  if (window.w > 0 && window.h > 0 && s.drawable.w > 0 && s.drawable != window) {
    at = kit::WindowToField(inWindow, {0, 0, window.w, window.h}, s.drawable);
  }
  return kit::WindowToField(at, s.shown, s.field);
}

// The presenter first: the canvas it may have lent memory to, the textures
// of the renderer, the memory before the window.
void Close(Owned<SDL_Renderer>& renderer) {
  shown_.presenter.reset();
  renderer.reset();
  shown_ = Showing{};
  screen_ = Screen{};
}

void KeepShownPictures(bool on) { shown_.keepPictures = on; }

const Picture& LastShownPicture() { return shown_.picture; }

void StreamEvenWithASurface(bool on) { streamAlways = on; }

int TimesShownAgain() { return timesShownAgain; }

bool ShownInWindowSystemsMemory() {
  return shown_.presenter != nullptr && shown_.presenter->InWindowSystemsMemory();
}

const char* PresenterInUse() {
  return shown_.presenter != nullptr ? shown_.presenter->Name() : "none";
}

}  // namespace present
