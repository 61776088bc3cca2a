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

using kitsdl::kit_;

namespace present {

Screen screen_;

namespace {

struct Showing {
  FieldCanvas canvas;  // for the software renderer; outlives the presenter, which may hold it
  std::unique_ptr<Presenter> presenter;
  bool keepPictures = false;
  Picture picture;
};

Showing shown_;
// Read when SoftwareRenderer runs, so it has to be set before the renderer is made. It lies
// outside screen_ and outlasts Close.
bool streamAlways = false;
std::atomic<int> timesShownAgain{0};

// The plainest way left once the window's memory failed: a texture on the
// accelerated renderer. Not SDL's window surface, which on X11 SDL makes in
// shared memory any local user can attach, and which Wayland has not.
void FallBack() {
  platform::EndIfDisplayIsLost(Native());
  const std::string failed = shown_.presenter->Name();
  shown_.presenter.reset();   // its memory let go of first
  platform::WatchWindow({});  // SDL makes the window anew for OpenGL: the old one's end is no loss
  shown_.presenter = TexturePresenter(Window(), shown_.canvas);
  kitsdl::KnowTheWindow();
  platform::Complain(
      "the frame could not be shown through " + failed + "; " +
      (shown_.presenter != nullptr
           ? std::string("it is shown through ") + shown_.presenter->Name() + " from now on"
           : std::string("nothing else shows it (") + SDL_GetError() + ")"));
  screen_.resized = true;
}

void ShowFrame(bool again) {
  PlaceFrame();
  Picture* keep = shown_.keepPictures ? &shown_.picture : nullptr;
  if (keep != nullptr) {
    keep->size = screen_.drawable;
    keep->field = screen_.shown;
    keep->pixels.assign(static_cast<std::size_t>(keep->size.w) * keep->size.h, 0);
  }
  if (!shown_.presenter->Show(screen_.drawable, screen_.shown, again, keep)) {
    FallBack();
    if (shown_.presenter != nullptr) {
      ShowFrame(true);
    }
  }
}

// The first way of showing the canvas that the window has: memory the window
// system reads, which only the player can attach; else the window's surface,
// where no other user can attach it either; else a texture on the
// accelerated renderer.
std::unique_ptr<Presenter> SoftwarePresenter() {
  std::string noSurface = "not asked for";
  if (!streamAlways) {
    if (auto memory =
            MemoryPresenter(Window(), shown_.canvas, platform::MemoryForWindow(Native()))) {
      return memory;
    }
    if (platform::LibrarySurfaceIsShared(Native())) {
      noSurface = "SDL's would be memory any local user can attach";
    } else if (auto surface = SurfacePresenter(Window(), shown_.canvas)) {
      return surface;
    } else {
      noSurface = SDL_GetError();
    }
  }
  if (auto texture = TexturePresenter(Window(), shown_.canvas)) {
    return texture;
  }
  SDL_SetError("the window has no surface (%s) and no accelerated renderer (%s)", noSurface.c_str(),
               std::string(SDL_GetError()).c_str());
  return nullptr;
}

}  // namespace

kit::Size SizeInPixels(SDL_Window* window) {
  kit::Size size;
  SDL_GetWindowSizeInPixels(window, &size.w, &size.h);
  return size.w > 0 && size.h > 0 ? size : kit::Size{};
}

void ShowOnRenderer(SDL_Renderer* renderer, SDL_Texture* frame, kit::Box shown, kit::Size drawable,
                    Picture* keep) {
  if (frame != nullptr) {
    const SDL_Rect box{shown.x, shown.y, shown.w, shown.h};
    SDL_SetRenderTarget(renderer, nullptr);
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderCopy(renderer, frame, nullptr, &box);
  }
  const SDL_Rect all{0, 0, drawable.w, drawable.h};
  if (keep != nullptr) {
    SDL_RenderReadPixels(renderer, &all, SDL_PIXELFORMAT_ARGB8888, keep->pixels.data(), all.w * 4);
  }
  SDL_RenderPresent(renderer);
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

kit::PixelsIn FieldCanvas::Pixels() const {
  return {static_cast<const std::uint32_t*>(surface->pixels), surface->w, surface->h,
          surface->pitch};
}

Owned<SDL_Renderer> SoftwareRenderer() {
  const kit::Size field = screen_.field;
  FieldCanvas& canvas = shown_.canvas;
  shown_.presenter = SoftwarePresenter();
  if (shown_.presenter == nullptr) {
    return nullptr;
  }
  auto [format, pitch] = shown_.presenter->Wants(field);
  pitch = pitch != 0 ? pitch : (field.w * SDL_BYTESPERPIXEL(format) + 3) / 4 * 4;
  canvas.own.assign(static_cast<std::size_t>(pitch) * field.h / 4, 0);
  canvas.surface.reset(SDL_CreateRGBSurfaceWithFormatFrom(canvas.own.data(), field.w, field.h,
                                                          SDL_BITSPERPIXEL(format), pitch, format));
  if (canvas.surface == nullptr) {
    shown_.presenter.reset();
    return nullptr;
  }
  screen_.resized = true;
  PlaceFrame();
  return Owned<SDL_Renderer>(SDL_CreateSoftwareRenderer(canvas.surface.get()));
}

void Start() {
  screen_.wanted = SdlFullScreen();
  screen_.sdlSeen = screen_.wanted;
  if (!kit_.software) {
    shown_.presenter = GpuPresenter(Window(), kit_.renderer.get(), screen_.field);
    screen_.resized = true;
    PlaceFrame();
  }
}

bool Presenting() { return shown_.presenter != nullptr; }

void PlaceFrame() {
  Screen& s = screen_;
  const kit::Size size = Presenting() ? shown_.presenter->Fit(s.resized) : kit::Size{};
  s.resized = s.resized && !Presenting();
  if (size.w > 0 && size.h > 0) {
    s.drawable = size;
    s.shown = kit::FitField(s.field, size);
  }
}

void Present() {
  if (kit_.renderer != nullptr && shown_.presenter != nullptr) {
    SDL_RenderFlush(kit_.renderer.get());
    ShowFrame(false);
  }
}

void ShowAgain() {
  ++timesShownAgain;
  Follow();
  if (Presenting()) {
    ShowFrame(true);  // what was uncovered may be a band
  }
}

SDL_Surface* Canvas() { return kit_.software ? shown_.canvas.surface.get() : nullptr; }

Uint32 PictureFormat() {
  const SDL_Surface* canvas = Canvas();
  const Uint32 order = canvas != nullptr ? canvas->format->format : 0;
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
    // With a window of 640 by 360 points and 1280 by 720 pixels, (100, 50) becomes (200, 100)
    // before the box's offset and scale are taken out.
    at = kit::WindowToField(inWindow, {0, 0, window.w, window.h}, s.drawable);
  }
  return kit::WindowToField(at, s.shown, s.field);
}

// The presenter first: the canvas it may have lent memory to, the textures
// of the renderer, the memory before the window.
void Close() {
  shown_.presenter.reset();
  kit_.renderer.reset();
  shown_ = Showing{};
  screen_ = Screen{};
}

void KeepShownPictures(bool on) { shown_.keepPictures = on; }
const Picture& LastShownPicture() { return shown_.picture; }
void StreamEvenWithASurface(bool on) { streamAlways = on; }
int TimesShownAgain() { return timesShownAgain; }
const char* PresenterInUse() {
  return shown_.presenter != nullptr ? shown_.presenter->Name() : "none";
}

}  // namespace present
