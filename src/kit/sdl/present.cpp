#include "kit/sdl/present.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "kit/scaler.h"
#include "kit/sdl/present_stream.h"
#include "kit/sdl/screen_state.h"
#include "kit/sdl/system.h"
#include "kit/sdl/window_fit.h"
#include "platform/window_memory.h"

namespace present {

Screen screen_;

namespace {

bool streamAlways = false;
std::atomic<int> timesShownAgain{0};

std::size_t CanvasBytes() {
  return static_cast<std::size_t>(screen_.canvas->pitch) * screen_.canvas->h;
}

// The frame can be drawn in the window's surface itself.
bool FitsTheSurface(const SDL_Surface* surface) {
  return surface->w == screen_.field.w && surface->h == screen_.field.h &&
         surface->pitch == screen_.canvas->pitch &&
         surface->format->format == screen_.canvas->format->format;
}

void Place(kit::Size drawable) {
  screen_.drawable = drawable;
  screen_.shown = kit::FitField(screen_.field, drawable);
  screen_.direct = drawable == screen_.field;
}

// The pixel format of the memory the window system shares with the game for
// the frame, asked for once; SDL_PIXELFORMAT_UNKNOWN where it shares none,
// or none in 8-bit channels, which the scaler blends.
Uint32 SharedFormat() {
  Screen& s = screen_;
  if (!s.sharedAsked) {
    s.sharedAsked = true;
    if (s.native.wayland == nullptr) {
      s.memory = platform::MemoryForWindow(s.native);
    }
    if (s.memory != nullptr) {
      const platform::PixelMasks masks = s.memory->Masks();
      const Uint32 format = SDL_MasksToPixelFormatEnum(32, masks.red, masks.green, masks.blue, 0);
      if (format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_BGR888) {
        s.sharedFormat = format;
      } else {
        s.memory.reset();
      }
    }
  }
  return s.sharedFormat;
}

// The scaled frame goes to the window through that memory: the canvas has
// its format.
bool SharesPicture() {
  const Uint32 format = SharedFormat();
  return format != SDL_PIXELFORMAT_UNKNOWN && screen_.canvas != nullptr &&
         screen_.canvas->format->format == format;
}

// The window's surface made again at the window's new size; none while the
// scaled frame goes through shared memory, where SDL would make a new one for
// each size, at the cost of fresh memory touched for the first time. The
// frame in the old one is kept (a paused game shows it again): its memory
// lasts until SDL makes the new one.
void FetchSurface() {
  Screen& s = screen_;
  if (s.canvas != nullptr && s.canvas->pixels != s.own.data()) {
    std::memcpy(s.own.data(), s.canvas->pixels, CanvasBytes());
    s.canvas->pixels = s.own.data();
  }
  s.stale = false;
  s.bandsShown = false;
  if (const kit::Size size = WindowSize(); size != s.field && SharesPicture()) {
    s.surface = nullptr;
    Place(size);
    return;
  }
  s.surface = SDL_GetWindowSurface(s.window);
  if (s.surface == nullptr) {
    return;
  }
  Place({s.surface->w, s.surface->h});
  s.direct = s.direct && s.canvas != nullptr && FitsTheSurface(s.surface);
  if (s.direct) {
    std::memcpy(s.surface->pixels, s.own.data(), CanvasBytes());
    s.canvas->pixels = s.surface->pixels;
  }
}

// The accelerated renderer draws into the frame's texture unless direct.
void PlaceAccelerated() {
  Screen& s = screen_;
  // The renderer's output, whatever it draws into now (SDL would give the
  // frame's size while that is the target).
  kit::Size output;
  SDL_GetWindowSizeInPixels(s.window, &output.w, &output.h);
  if (output.w <= 0 || output.h <= 0 || output == s.drawable) {
    return;
  }
  Place(output);
  if (!s.direct && s.frame == nullptr) {
    s.frame.reset(SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                    s.field.w, s.field.h));
    if (s.frame == nullptr) {
      s.direct = true;  // then drawn as before, at the top left
      return;
    }
    SDL_SetTextureBlendMode(s.frame.get(), SDL_BLENDMODE_NONE);
  }
  SDL_SetRenderTarget(s.renderer, s.direct ? nullptr : s.frame.get());
}

void KeepPicture() {
  Screen& s = screen_;
  Picture& p = s.picture;
  p.size = s.drawable;
  p.field = s.shown;
  p.pixels.assign(static_cast<std::size_t>(p.size.w) * p.size.h, 0);
  if (s.streamed) {
    s.stream.ReadShown(p.size, p.pixels.data());
  } else if (s.software && s.surface == nullptr && s.memory != nullptr) {
    s.memory->ReadShown(p.size.w, p.size.h, p.pixels.data());  // as the server shows it
  } else if (s.software) {
    SDL_ConvertPixels(p.size.w, p.size.h, s.surface->format->format, s.surface->pixels,
                      s.surface->pitch, SDL_PIXELFORMAT_ARGB8888, p.pixels.data(), p.size.w * 4);
  } else {
    const SDL_Rect all{0, 0, p.size.w, p.size.h};
    SDL_RenderReadPixels(s.renderer, &all, SDL_PIXELFORMAT_ARGB8888, p.pixels.data(), p.size.w * 4);
  }
}

// The frame scaled into the window's surface. The bands are drawn once for
// each new surface: nothing else ever draws there.
void ScaleIntoSurface() {
  Screen& s = screen_;
  SDL_Surface* to = s.surface;
  if (SDL_MUSTLOCK(to) && SDL_LockSurface(to) != 0) {
    return;
  }
  if (!s.bandsShown) {
    SDL_FillRect(to, nullptr, SDL_MapRGB(to->format, 0, 0, 0));
  }
  const SDL_Surface* from = s.canvas.get();
  if (to->format->format == from->format->format && to->format->BytesPerPixel == 4) {
    s.scaler.Draw({static_cast<const std::uint32_t*>(from->pixels), from->w, from->h, from->pitch},
                  {static_cast<std::uint32_t*>(to->pixels), to->w, to->h, to->pitch}, s.shown);
  }
  if (SDL_MUSTLOCK(to)) {
    SDL_UnlockSurface(to);
  }
  if (to->format->format != from->format->format || to->format->BytesPerPixel != 4) {
    SDL_Rect box{s.shown.x, s.shown.y, s.shown.w, s.shown.h};
    SDL_BlitScaled(s.canvas.get(), nullptr, to, &box);  // a surface the scaler does not know
  }
}

// The window's size in pixels, which SDL's high-DPI window may make larger
// than its size in points.
void PlaceStreamed() {
  kit::Size output;
  SDL_GetWindowSizeInPixels(screen_.window, &output.w, &output.h);
  if (output.w > 0 && output.h > 0) {
    Place(output);
  }
  screen_.direct = false;
  screen_.stale = false;
}

int PresentStreamed() {
  Screen& s = screen_;
  PlaceStreamed();
  const int shown = s.stream.Show(s.canvas.get(), s.drawable, s.shown, s.scaler);
  if (shown == 0 && s.keepPictures) {
    KeepPicture();
  }
  return shown;
}

int PresentSoftware();

// The frame scaled into the memory shared with the window system, which
// shows it at the field's box; the bands are the window's own black.
int PresentShared() {
  Screen& s = screen_;
  const platform::WindowBuffer to = s.memory->Take(s.drawable.w, s.drawable.h);
  if (to.pixels == nullptr) {
    // The window system would not share the memory after all: SDL's way.
    s.sharedFormat = SDL_PIXELFORMAT_UNKNOWN;
    s.memory.reset();
    s.stale = true;
    return PresentSoftware();
  }
  const SDL_Surface* from = s.canvas.get();
  s.scaler.Draw({static_cast<const std::uint32_t*>(from->pixels), from->w, from->h, from->pitch},
                {to.pixels, to.w, to.h, to.pitch}, s.shown);
  if (!s.memory->Show(s.shown.x, s.shown.y, s.shown.w, s.shown.h, !s.bandsShown)) {
    return -1;
  }
  s.bandsShown = true;
  if (s.keepPictures) {
    KeepPicture();
  }
  return 0;
}

int PresentSoftware() {
  Screen& s = screen_;
  if (s.streamed) {
    return PresentStreamed();
  }
  if (s.stale || WindowSize() != s.drawable) {
    FetchSurface();
  }
  if (!s.direct && s.surface == nullptr && SharesPicture()) {
    return PresentShared();
  }
  if (s.surface == nullptr) {
    return -1;
  }
  if (s.direct) {
    if (s.keepPictures) {
      KeepPicture();
    }
    return kit_system::ShowSurface(s.window, s.surface, nullptr);
  }
  ScaleIntoSurface();
  if (s.keepPictures) {
    KeepPicture();
  }
  if (!s.bandsShown) {
    s.bandsShown = kit_system::ShowSurface(s.window, s.surface, nullptr) == 0;
    return s.bandsShown ? 0 : -1;
  }
  const SDL_Rect box{s.shown.x, s.shown.y, s.shown.w, s.shown.h};
  return kit_system::ShowSurface(s.window, s.surface, &box);
}

// Nearest up to the whole multiple PlanScale asks for, on the GPU; then,
// between two scales, one linear step down.
void CopyScaled() {
  Screen& s = screen_;
  const SDL_Rect box{s.shown.x, s.shown.y, s.shown.w, s.shown.h};
  const kit::ScalePlan plan = kit::PlanScale(s.field, {s.shown.w, s.shown.h});
  SDL_SetTextureScaleMode(s.frame.get(), SDL_ScaleModeNearest);
  if (!plan.smooth) {
    SDL_RenderCopy(s.renderer, s.frame.get(), nullptr, &box);
    return;
  }
  if (s.larger == nullptr || s.largerWhole != plan.whole) {
    s.larger.reset(SDL_CreateTexture(s.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                     s.field.w * plan.whole, s.field.h * plan.whole));
    s.largerWhole = plan.whole;
    if (s.larger == nullptr) {
      SDL_SetTextureScaleMode(s.frame.get(), SDL_ScaleModeLinear);
      SDL_RenderCopy(s.renderer, s.frame.get(), nullptr, &box);
      return;
    }
    SDL_SetTextureBlendMode(s.larger.get(), SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(s.larger.get(), SDL_ScaleModeLinear);
  }
  SDL_SetRenderTarget(s.renderer, s.larger.get());
  SDL_RenderCopy(s.renderer, s.frame.get(), nullptr, nullptr);
  SDL_SetRenderTarget(s.renderer, nullptr);
  SDL_RenderCopy(s.renderer, s.larger.get(), nullptr, &box);
}

int PresentAccelerated() {
  Screen& s = screen_;
  if (s.direct) {
    if (s.keepPictures) {
      KeepPicture();
    }
    SDL_RenderPresent(s.renderer);
    return 0;
  }
  SDL_SetRenderTarget(s.renderer, nullptr);
  SDL_SetRenderDrawBlendMode(s.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(s.renderer, 0, 0, 0, 255);
  SDL_RenderClear(s.renderer);
  CopyScaled();
  if (s.keepPictures) {
    KeepPicture();
  }
  SDL_RenderPresent(s.renderer);
  SDL_SetRenderTarget(s.renderer, s.frame.get());
  return 0;
}

// No window surface: the frame is drawn in a surface of its own and streamed.
Owned<SDL_Renderer> StreamedRenderer(const std::string& noSurface) {
  Screen& s = screen_;
  std::string noRenderer;
  if (!s.stream.Open(s.window, s.native, noRenderer)) {
    SDL_SetError("the window has no surface (%s) and no accelerated renderer (%s)",
                 noSurface.c_str(), noRenderer.c_str());
    return nullptr;
  }
  s.own.assign(static_cast<std::size_t>(s.field.w) * s.field.h, 0);
  s.canvas.reset(SDL_CreateRGBSurfaceWithFormatFrom(s.own.data(), s.field.w, s.field.h, 32,
                                                    s.field.w * 4, SDL_PIXELFORMAT_ARGB8888));
  if (s.canvas == nullptr) {
    return nullptr;
  }
  s.streamed = true;
  PlaceStreamed();
  return Owned<SDL_Renderer>(SDL_CreateSoftwareRenderer(s.canvas.get()));
}

}  // namespace

Owned<SDL_Renderer> SoftwareRenderer() {
  Screen& s = screen_;
  // A window that opens scaled takes the shared memory's format, and SDL
  // makes it no surface of its own.
  const bool shared =
      !streamAlways && WindowSize() != s.field && SharedFormat() != SDL_PIXELFORMAT_UNKNOWN;
  SDL_Surface* surface = streamAlways || shared ? nullptr : SDL_GetWindowSurface(s.window);
  if (surface == nullptr && !shared) {
    return StreamedRenderer(streamAlways ? "not asked for" : SDL_GetError());
  }
  const Uint32 format = shared ? s.sharedFormat : surface->format->format;
  const int bytes = SDL_BYTESPERPIXEL(format);
  const int pitch =
      !shared && surface->w == s.field.w ? surface->pitch : (s.field.w * bytes + 3) / 4 * 4;
  s.own.assign(static_cast<std::size_t>(pitch) * s.field.h / 4, 0);
  s.canvas.reset(SDL_CreateRGBSurfaceWithFormatFrom(s.own.data(), s.field.w, s.field.h,
                                                    SDL_BITSPERPIXEL(format), pitch, format));
  if (s.canvas == nullptr) {
    return nullptr;
  }
  s.stale = true;
  FetchSurface();
  return Owned<SDL_Renderer>(SDL_CreateSoftwareRenderer(s.canvas.get()));
}

void Start(SDL_Renderer* renderer, bool software, const platform::NativeWindow& native) {
  screen_.native = native;
  screen_.renderer = renderer;
  screen_.software = software;
  screen_.wanted = SdlFullScreen();
  screen_.sdlSeen = screen_.wanted;
  if (!software) {
    screen_.drawable = {};
    PlaceAccelerated();
  }
}

void PlaceFrame() {
  Screen& s = screen_;
  if (!s.software) {
    PlaceAccelerated();
  } else if (s.streamed) {
    PlaceStreamed();
  } else if (s.stale || WindowSize() != s.drawable) {
    FetchSurface();
  }
}

int Present() {
  if (screen_.renderer == nullptr) {
    return -1;
  }
  SDL_RenderFlush(screen_.renderer);
  return screen_.software ? PresentSoftware() : PresentAccelerated();
}

void ShowAgain() {
  Screen& s = screen_;
  ++timesShownAgain;
  Follow();
  if (s.software) {
    s.bandsShown = false;  // what was uncovered may be a band
    PresentSoftware();
  } else if (s.direct) {
    SDL_RenderPresent(s.renderer);
  } else {
    PresentAccelerated();
  }
}

SDL_Surface* Canvas() { return screen_.software ? screen_.canvas.get() : nullptr; }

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

void Close(Owned<SDL_Renderer>& renderer) {
  screen_.memory.reset();
  screen_.stream.Close();
  screen_.frame.reset();
  screen_.larger.reset();
  renderer.reset();
  screen_ = Screen{};
}

void KeepShownPictures(bool on) { screen_.keepPictures = on; }

const Picture& LastShownPicture() { return screen_.picture; }

void StreamEvenWithASurface(bool on) { streamAlways = on; }

int TimesShownAgain() { return timesShownAgain; }

bool ShownInWindowSystemsMemory() {
  return screen_.streamed && screen_.stream.InWindowSystemsMemory();
}

}  // namespace present
