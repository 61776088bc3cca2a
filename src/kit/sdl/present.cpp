#include "kit/sdl/present.h"

#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "kit/scaler.h"
#include "kit/sdl/present_stream.h"
#include "platform/display.h"

namespace present {

namespace {

struct Screen {
  SDL_Window* window = nullptr;
  platform::NativeWindow native;
  kit::Size field;
  SDL_Renderer* renderer = nullptr;
  bool software = false;

  double scale = 1;           // the desktop's scale the window was sized for
  kit::Size windowed;         // the client size asked for that scale
  bool moved = false;         // since the scale was last looked at
  bool stateChanged = false;  // the window manager's full-screen state may have changed

  // Full screen as F11 or the desktop asked last. A window manager answers
  // a change later: while one is asked of it (`asking`), F11 only changes
  // what is wanted, and what it says meanwhile is no word of the desktop's.
  bool wanted = false;
  bool asking = false;
  bool asked = false;
  Uint64 askedAt = 0;
  // Full screen that SDL was not asked for: the desktop's own, held by the
  // window manager (SDL would ask it again for what it already holds, and that
  // request, arriving after the desktop's next change, would undo it); or the
  // game's own, without a window manager, in place of `before`.
  bool desktopHolds = false;
  bool filled = false;
  // SDL's own full-screen state as the game last asked or saw it: where the
  // system makes full screen at once, a change the game did not ask for is
  // the desktop's own (a compositor's shortcut on Wayland).
  bool sdlSeen = false;
  SDL_Rect before{};
  bool visible = false;     // shown, so its frame can be known
  kit::WindowFrame border;  // the window manager's frame the size was fitted with

  // Where the frame goes: the window's size in pixels and the field's box in it.
  kit::Size drawable;
  kit::Box shown;
  bool direct = true;  // drawn straight into the window: at the field's own size

  // The software renderer draws into `canvas`, whose pixels are the window
  // surface's while direct, else `own`'s, which the scaler reads at present.
  Owned<SDL_Surface> canvas;
  std::vector<std::uint32_t> own;
  SDL_Surface* surface = nullptr;  // the window's surface as last fetched
  // The window's size changed, so SDL makes its surface anew at the next
  // fetch; until then the old one's memory is still there.
  bool stale = true;
  bool bandsShown = false;  // the window's surface has its black bands, and showed them
  kit::FrameScaler scaler;
  // Without a window surface the canvas is always `own`, shown through this.
  bool streamed = false;
  Stream stream;

  // The accelerated renderer draws into `frame` unless direct; a picture of
  // a whole multiple of the field is the step between for sharp bilinear.
  Owned<SDL_Texture> frame;
  Owned<SDL_Texture> larger;
  int largerWhole = 0;

  bool keepPictures = false;
  Picture picture;
};

Screen screen_;
bool streamAlways = false;

bool operator!=(kit::Size a, kit::Size b) { return !(a == b); }

kit::Size WindowSize() {
  kit::Size size;
  SDL_GetWindowSize(screen_.window, &size.w, &size.h);
  return size;
}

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

// The window's surface made again at the window's new size. The frame in the
// old one is kept (a paused game shows it again): its memory lasts until SDL
// makes the new one.
void FetchSurface() {
  Screen& s = screen_;
  if (s.canvas != nullptr && s.canvas->pixels != s.own.data()) {
    std::memcpy(s.own.data(), s.canvas->pixels, CanvasBytes());
    s.canvas->pixels = s.own.data();
  }
  s.surface = SDL_GetWindowSurface(s.window);
  s.stale = false;
  s.bandsShown = false;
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

kit::WindowFrame FrameNow() {
  kit::WindowFrame frame;
  if (SDL_GetWindowBordersSize(screen_.window, &frame.top, &frame.left, &frame.bottom,
                               &frame.right) != 0) {
    frame = {};
  }
  return frame;
}

bool operator!=(const kit::WindowFrame& a, const kit::WindowFrame& b) {
  return a.top != b.top || a.left != b.left || a.bottom != b.bottom || a.right != b.right;
}

// Where the system gives the window its size (a page's canvas), the window
// takes it: true when the room is given, and then `changed` when the window
// had another size.
bool TakeGivenRoom(bool* changed = nullptr) {
  kit::Size given;
  if (!platform::RoomGivenToWindow(given.w, given.h)) {
    return false;
  }
  const bool other = WindowSize() != given;
  if (other) {
    SDL_SetWindowSize(screen_.window, given.w, given.h);
    screen_.windowed = given;
    screen_.stale = true;
  }
  if (changed != nullptr) {
    *changed = other;
  }
  return true;
}

// The client size for the desktop's scale on the window's monitor, its
// frame counted once it is known. True when the window was sized anew.
bool FitToDesktop() {
  Screen& s = screen_;
  if (bool changed = false; TakeGivenRoom(&changed)) {
    return changed;
  }
  s.scale = platform::DesktopScale(s.native);
  s.moved = false;
  SDL_Rect usable{};
  const int display = SDL_GetWindowDisplayIndex(s.window);
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) {
    usable = {};
  }
  s.border = FrameNow();
  s.windowed = kit::WindowClientSize(s.field, s.scale, {usable.w, usable.h}, s.border);
  // SDL tells X11 a fixed window's one size itself, but not a Wayland
  // compositor, which a tiling one would take for leave to stretch it. SDL
  // keeps the minimum at most the maximum: the side that moves away goes first.
  if (s.native.wayland != nullptr) {
    int maxW = 0;
    int maxH = 0;
    SDL_GetWindowMaximumSize(s.window, &maxW, &maxH);
    const bool growing = maxW == 0 || s.windowed.w > maxW || s.windowed.h > maxH;
    if (growing) {
      SDL_SetWindowMaximumSize(s.window, s.windowed.w, s.windowed.h);
    }
    SDL_SetWindowMinimumSize(s.window, s.windowed.w, s.windowed.h);
    if (!growing) {
      SDL_SetWindowMaximumSize(s.window, s.windowed.w, s.windowed.h);
    }
  }
  if (WindowSize() == s.windowed) {
    return false;
  }
  SDL_SetWindowSize(s.window, s.windowed.w, s.windowed.h);
  s.stale = true;
  return true;
}

// The whole window, frame included, centred on the usable area; on a screen
// too small for it, its top-left corner kept on it, so that its caption
// stays reachable.
void KeepOnScreen() {
  SDL_Window* window = screen_.window;
  if (kit::Size given; platform::RoomGivenToWindow(given.w, given.h)) {
    return;  // the page places its canvas
  }
  SDL_Rect usable{};
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0 || SDL_GetDisplayUsableBounds(display, &usable) != 0) {
    return;
  }
  const kit::WindowFrame frame = FrameNow();
  const kit::Size size = WindowSize();
  const int outerW = size.w + frame.left + frame.right;
  const int outerH = size.h + frame.top + frame.bottom;
  int x = 0;
  int y = 0;
  SDL_GetWindowPosition(window, &x, &y);
  const int wantX =
      outerW <= usable.w ? usable.x + (usable.w - outerW) / 2 + frame.left : usable.x + frame.left;
  const int wantY =
      outerH <= usable.h ? usable.y + (usable.h - outerH) / 2 + frame.top : usable.y + frame.top;
  if (x != wantX || y != wantY) {
    SDL_SetWindowPosition(window, wantX, wantY);
  }
}

bool SdlFullScreen() { return (SDL_GetWindowFlags(screen_.window) & SDL_WINDOW_FULLSCREEN) != 0; }

bool IsFullScreen() { return SdlFullScreen() || screen_.desktopHolds || screen_.filled; }

void KeepPicture() {
  Screen& s = screen_;
  Picture& p = s.picture;
  p.size = s.drawable;
  p.field = s.shown;
  p.pixels.assign(static_cast<std::size_t>(p.size.w) * p.size.h, 0);
  if (s.streamed) {
    s.stream.ReadShown(p.size, p.pixels.data());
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

int PresentSoftware() {
  Screen& s = screen_;
  if (s.streamed) {
    return PresentStreamed();
  }
  if (s.stale || WindowSize() != s.drawable) {
    FetchSurface();
  }
  if (s.surface == nullptr) {
    return -1;
  }
  if (s.direct) {
    if (s.keepPictures) {
      KeepPicture();
    }
    return SDL_UpdateWindowSurface(s.window);
  }
  ScaleIntoSurface();
  if (s.keepPictures) {
    KeepPicture();
  }
  if (!s.bandsShown) {
    s.bandsShown = SDL_UpdateWindowSurface(s.window) == 0;
    return s.bandsShown ? 0 : -1;
  }
  const SDL_Rect box{s.shown.x, s.shown.y, s.shown.w, s.shown.h};
  return SDL_UpdateWindowSurfaceRects(s.window, &box, 1);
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


}  // namespace

void Open(SDL_Window* window, const platform::NativeWindow& native, kit::Size field) {
  screen_.window = window;
  screen_.native = native;
  screen_.field = field;
  screen_.drawable = field;
  screen_.shown = {0, 0, field.w, field.h};
  if (TakeGivenRoom()) {
    return;
  }
  FitToDesktop();
  if (WindowSize() != field) {
    const int display = std::max(SDL_GetWindowDisplayIndex(window), 0);
    SDL_SetWindowPosition(window, SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
  }
}

namespace {

// No window surface: the frame is drawn in a surface of its own and streamed.
Owned<SDL_Renderer> StreamedRenderer(const std::string& noSurface) {
  Screen& s = screen_;
  std::string noRenderer;
  if (!s.stream.Open(s.window, noRenderer)) {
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
  SDL_Surface* surface = streamAlways ? nullptr : SDL_GetWindowSurface(s.window);
  if (surface == nullptr) {
    return StreamedRenderer(streamAlways ? "not asked for" : SDL_GetError());
  }
  const Uint32 format = surface->format->format;
  const int bytes = surface->format->BytesPerPixel;
  const int pitch = surface->w == s.field.w ? surface->pitch : (s.field.w * bytes + 3) / 4 * 4;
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

void Shown() {
  screen_.visible = true;
  if (!IsFullScreen()) {
    FitToDesktop();
    KeepOnScreen();
  }
}

void OnWindowEvent(const SDL_WindowEvent& event) {
  switch (event.event) {
    case SDL_WINDOWEVENT_SIZE_CHANGED:
      screen_.stale = true;
      break;
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_DISPLAY_CHANGED:
      screen_.moved = true;
      break;
    default:
      break;
  }
}

void OnSystemMessage([[maybe_unused]] const SDL_SysWMmsg* message) {
  const void* native = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
  if (message->subsystem == SDL_SYSWM_X11) {
    native = &message->msg.x11.event;
  }
#endif
  if (native != nullptr && platform::MayChangeFullScreen(screen_.native, native)) {
    screen_.stateChanged = true;
  }
}

void ToggleFullScreen() { screen_.wanted = !screen_.wanted; }

namespace {

// A window manager that has not answered by then will not: what it holds is
// taken as it is.
constexpr Uint64 kAnswerWaitMs = 1000;

// Without a window manager the window is moved and sized over its monitor,
// and back to where it was.
void Fill(bool on) {
  Screen& s = screen_;
  if (on) {
    SDL_Rect bounds{};
    const int display = std::max(SDL_GetWindowDisplayIndex(s.window), 0);
    if (SDL_GetDisplayBounds(display, &bounds) != 0) {
      return;
    }
    SDL_GetWindowPosition(s.window, &s.before.x, &s.before.y);
    SDL_GetWindowSize(s.window, &s.before.w, &s.before.h);
    SDL_SetWindowPosition(s.window, bounds.x, bounds.y);
    SDL_SetWindowSize(s.window, bounds.w, bounds.h);
  } else {
    SDL_SetWindowSize(s.window, s.before.w, s.before.h);
    SDL_SetWindowPosition(s.window, s.before.x, s.before.y);
  }
  s.filled = on;
}

void Ask(bool on) {
  Screen& s = screen_;
  s.stale = true;
  switch (platform::WhoMakesFullScreen(s.native)) {
    case platform::FullScreenBy::Nobody:
      Fill(on);
      return;
    case platform::FullScreenBy::System:
      SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
      s.sdlSeen = SdlFullScreen();
      return;
    case platform::FullScreenBy::WindowManager:
      break;
  }
  if (s.desktopHolds) {
    // SDL asks only for a change of its own state, and it thinks the window
    // is not full screen: it is told so first.
    s.desktopHolds = false;
    SDL_SetWindowResizable(s.window, SDL_FALSE);
    SDL_SetWindowFullscreen(s.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
  }
  SDL_SetWindowFullscreen(s.window, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
  s.asking = true;
  s.asked = on;
  s.askedAt = SDL_GetTicks64();
}

// What the window manager holds now: the answer to what was asked of it, or
// the desktop's own change, which the game takes as F11's without asking for
// it again. The desktop's full screen lifts the window's fixed size, which
// the window manager would keep.
void FollowTheWindowManager() {
  Screen& s = screen_;
  if (s.asking && SDL_GetTicks64() - s.askedAt > kAnswerWaitMs) {
    s.asking = false;
    s.stateChanged = true;
  }
  if (!s.stateChanged) {
    return;
  }
  s.stateChanged = false;
  const bool held = platform::HeldFullScreen(s.native);
  if (s.asking) {
    s.asking = held != s.asked;
    return;
  }
  if (held == IsFullScreen()) {
    return;
  }
  s.wanted = held;
  s.stale = true;
  if (held) {
    s.desktopHolds = true;
    SDL_SetWindowResizable(s.window, SDL_TRUE);
  } else if (s.desktopHolds) {
    s.desktopHolds = false;
    SDL_SetWindowResizable(s.window, SDL_FALSE);
  } else {
    SDL_SetWindowFullscreen(s.window, 0);
  }
}

}  // namespace

void Follow() {
  Screen& s = screen_;
  if (s.window == nullptr || s.renderer == nullptr) {
    return;
  }
  const bool wasFull = IsFullScreen();
  FollowTheWindowManager();
  if (SdlFullScreen() != s.sdlSeen) {
    s.sdlSeen = SdlFullScreen();
    if (platform::WhoMakesFullScreen(s.native) == platform::FullScreenBy::System) {
      s.wanted = s.sdlSeen;  // taken as F11's, not undone
      s.stale = true;
    }
  }
  if (!s.asking && s.wanted != IsFullScreen()) {
    Ask(s.wanted);
  }
  if (wasFull && !IsFullScreen()) {
    FitToDesktop();  // the window's own size, whatever the full screen left it
  }
  // Dragged to a monitor of another scale (Windows tells the window its new
  // DPI): the window takes that scale, as it would have opened there. A page
  // resized gives its canvas a new size instead.
  if (TakeGivenRoom()) {
    s.moved = false;
  } else if (s.moved && !IsFullScreen() && WindowSize() == s.windowed &&
      platform::DesktopScale(s.native) != s.scale) {
    FitToDesktop();
  }
  // The window manager tells its frame only once the window shows (X11:
  // _NET_FRAME_EXTENTS), after the first fit: on a small screen the frame
  // would push the field's last rows off it. None at all is the full
  // screen's, on the way back to the window.
  if (s.visible && !IsFullScreen()) {
    const kit::WindowFrame frame = FrameNow();
    if (frame != s.border && frame != kit::WindowFrame{} && FitToDesktop()) {
      KeepOnScreen();
    }
  }
  s.moved = false;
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
  screen_.frame.reset();
  screen_.larger.reset();
  renderer.reset();
  screen_ = Screen{};
}

void KeepShownPictures(bool on) { screen_.keepPictures = on; }

const Picture& LastShownPicture() { return screen_.picture; }

void StreamEvenWithASurface(bool on) { streamAlways = on; }

}  // namespace present
