// The window's size at the desktop's scale, and its place on the usable
// screen: sized when it opens, again when its frame or its monitor's scale
// becomes known, and kept where its caption can be reached.
#include "kit/sdl/window_fit.h"

#include <algorithm>

#include "kit/sdl/screen_state.h"
#include "platform/display.h"

namespace present {

namespace {

kit::WindowFrame FrameNow() {
  kit::WindowFrame f;
  const bool known = SDL_GetWindowBordersSize(Window(), &f.top, &f.left, &f.bottom, &f.right) == 0;
  return known ? f : kit::WindowFrame{};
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
    SDL_SetWindowSize(Window(), given.w, given.h);
    screen_.windowed = given;
    screen_.resized = true;
  }
  if (changed != nullptr) {
    *changed = other;
  }
  return true;
}

SDL_Rect UsableBounds() {
  SDL_Rect usable{};
  const int display = SDL_GetWindowDisplayIndex(Window());
  return display >= 0 && SDL_GetDisplayUsableBounds(display, &usable) == 0 ? usable : SDL_Rect{};
}

// The client size for the desktop's scale on the window's monitor, its
// frame counted once it is known. True when the window was sized anew.
bool FitToDesktop() {
  Screen& s = screen_;
  if (bool changed = false; TakeGivenRoom(&changed)) {
    return changed;
  }
  s.scale = platform::DesktopScale(Native());
  s.moved = false;
  const SDL_Rect usable = UsableBounds();
  s.border = FrameNow();
  s.windowed = kit::WindowClientSize(s.field, s.scale, {usable.w, usable.h}, s.border);
  // SDL tells X11 a fixed window's one size itself, but not a Wayland
  // compositor, which a tiling one would take for leave to stretch it. SDL
  // keeps the minimum at most the maximum: the side that moves away goes first.
  // Each one commits the surface, showing whatever frame it holds (on leaving
  // full screen, the full screen's, cut to the window): once the window shows
  // (before, SDL keeps the sizes without sending them), only a new size is sent.
  if (Native().wayland != nullptr && !(s.visible && s.fixedSent == s.windowed)) {
    kit::Size max;
    SDL_GetWindowMaximumSize(Window(), &max.w, &max.h);
    const bool growing = max.w == 0 || s.windowed.w > max.w || s.windowed.h > max.h;
    for (auto* set : {growing ? SDL_SetWindowMaximumSize : SDL_SetWindowMinimumSize,
                      growing ? SDL_SetWindowMinimumSize : SDL_SetWindowMaximumSize}) {
      set(Window(), s.windowed.w, s.windowed.h);
    }
    s.fixedSent = s.visible ? s.windowed : kit::Size{};
  }
  if (WindowSize() == s.windowed) {
    return false;
  }
  SDL_SetWindowSize(Window(), s.windowed.w, s.windowed.h);
  s.resized = true;
  return true;
}

// The whole window, frame included, centred on the usable area; on a screen
// too small for it, its top-left corner kept on it, so that its caption
// stays reachable. The page places its canvas itself.
void KeepOnScreen() {
  const SDL_Rect usable = UsableBounds();
  if (kit::Size given; platform::RoomGivenToWindow(given.w, given.h) || usable.w <= 0) {
    return;
  }
  const kit::WindowFrame frame = FrameNow();
  const kit::Size size = WindowSize();
  const int outerW = size.w + frame.left + frame.right;
  const int outerH = size.h + frame.top + frame.bottom;
  const int wantX = usable.x + frame.left + std::max(usable.w - outerW, 0) / 2;
  const int wantY = usable.y + frame.top + std::max(usable.h - outerH, 0) / 2;
  kit::Point at;
  SDL_GetWindowPosition(Window(), &at.x, &at.y);
  if (at.x != wantX || at.y != wantY) {
    SDL_SetWindowPosition(Window(), wantX, wantY);
  }
}

}  // namespace

kit::Size WindowSize() {
  kit::Size size;
  SDL_GetWindowSize(Window(), &size.w, &size.h);
  return size;
}

void Open(kit::Size field) {
  screen_.field = field;
  screen_.drawable = field;
  screen_.shown = {0, 0, field.w, field.h};
  if (TakeGivenRoom()) {
    return;
  }
  FitToDesktop();
  if (WindowSize() != field) {
    const int display = std::max(SDL_GetWindowDisplayIndex(Window()), 0);
    SDL_SetWindowPosition(Window(), SDL_WINDOWPOS_CENTERED_DISPLAY(display),
                          SDL_WINDOWPOS_CENTERED_DISPLAY(display));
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
  if (event.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
    screen_.resized = true;
  } else if (event.event == SDL_WINDOWEVENT_MOVED ||
             event.event == SDL_WINDOWEVENT_DISPLAY_CHANGED) {
    screen_.moved = true;
  }
}

void Follow() {
  Screen& s = screen_;
  if (!Presenting()) {
    return;
  }
  const bool wasFull = IsFullScreen();
  if (wasFull) {
    s.fullSize = WindowSize();
  }
  FollowFullScreen();
  if (wasFull && !IsFullScreen()) {
    s.leaving = true;
    s.leftAt = SDL_GetTicks64();
  }
  // The window's own size, whatever the full screen left it, once the window
  // manager has given the window back where it was: before SDL has seen that,
  // it would size the window at the full screen's top-left corner.
  if (s.leaving && (IsFullScreen() || WindowSize() != s.fullSize ||
                    SDL_GetTicks64() - s.leftAt > kAnswerWaitMs)) {
    s.leaving = false;
    if (!IsFullScreen()) {
      FitToDesktop();
    }
  }
  // Dragged to a monitor of another scale (Windows tells the window its new
  // DPI): the window takes that scale, as it would have opened there. A page
  // resized gives its canvas a new size instead.
  if (TakeGivenRoom()) {
    s.moved = false;
  } else if (s.moved && !IsFullScreen() && WindowSize() == s.windowed &&
             platform::DesktopScale(Native()) != s.scale) {
    FitToDesktop();
  }
  // The window manager tells its frame only once the window shows (X11:
  // _NET_FRAME_EXTENTS), after the first fit: on a small screen the frame
  // would push the field's last rows off it. None at all is the full
  // screen's, on the way back to the window.
  if (s.visible && !IsFullScreen() && !s.leaving) {
    const kit::WindowFrame frame = FrameNow();
    if (frame != s.border && frame != kit::WindowFrame{} && FitToDesktop()) {
      KeepOnScreen();
    }
  }
  s.moved = false;
  PlaceFrame();
}

}  // namespace present
