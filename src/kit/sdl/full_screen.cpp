// Full screen, borderless on the window's monitor: on F11, and when the
// desktop makes the window full screen itself. Asked of the window manager,
// of the system, or, with neither, done by moving and sizing the window.
#include "kit/sdl/full_screen.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>

#include "kit/sdl/screen_state.h"
#include "platform/display.h"

namespace present {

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

bool SdlFullScreen() { return (SDL_GetWindowFlags(screen_.window) & SDL_WINDOW_FULLSCREEN) != 0; }

bool IsFullScreen() { return SdlFullScreen() || screen_.desktopHolds || screen_.filled; }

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

void FollowFullScreen() {
  Screen& s = screen_;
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
}

}  // namespace present
