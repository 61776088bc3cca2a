// Full screen, borderless on the window's monitor: on F11, and when the
// desktop makes the window full screen itself. Asked of the window manager,
// of the system, or, with neither, done by moving and sizing the window.
#include "kit/sdl/full_screen.h"

#include <algorithm>

#include "kit/sdl/screen_state.h"
#include "platform/display.h"

namespace present {

void OnSystemMessage([[maybe_unused]] const SDL_SysWMmsg* message) {
#if defined(SDL_VIDEO_DRIVER_X11)
  if (message->subsystem == SDL_SYSWM_X11 &&
      platform::MayChangeFullScreen(Native(), &message->msg.x11.event)) {
    screen_.stateChanged = true;
  }
#endif
}

void ToggleFullScreen() { screen_.wanted = !screen_.wanted; }

bool SdlFullScreen() { return (SDL_GetWindowFlags(Window()) & SDL_WINDOW_FULLSCREEN) != 0; }

bool IsFullScreen() { return SdlFullScreen() || screen_.managerHolds || screen_.filled; }

namespace {

// Without a window manager the window is moved and sized over its monitor,
// and back to where it was.
void Fill(bool on) {
  Screen& s = screen_;
  SDL_Rect to = s.before;
  if (on) {
    if (SDL_GetDisplayBounds(std::max(SDL_GetWindowDisplayIndex(Window()), 0), &to) != 0) {
      return;
    }
    SDL_GetWindowPosition(Window(), &s.before.x, &s.before.y);
    SDL_GetWindowSize(Window(), &s.before.w, &s.before.h);
  }
  SDL_SetWindowSize(Window(), to.w, to.h);
  if (!platform::PlaceUnmanagedWindow(Native(), to.x, to.y)) {
    SDL_SetWindowPosition(Window(), to.x, to.y);
  }
  s.filled = on;
}

void Ask(bool on) {
  Screen& s = screen_;
  s.resized = true;
  const platform::FullScreenBy by = platform::WhoMakesFullScreen(Native());
  if (by == platform::FullScreenBy::Nobody) {
    Fill(on);
    return;
  }
  if (by == platform::FullScreenBy::System) {
    SDL_SetWindowFullscreen(Window(), on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    s.sdlSeen = SdlFullScreen();
    return;
  }
  // Not through SDL, which would wait up to 100 ms for the answer (again as
  // the window closes in full screen), a close unheard meanwhile, and until
  // it came take the window for the screen's size. The window's fixed size
  // is lifted first: the window manager would keep it.
  if (on) {
    platform::FixWindowSize(Native(), 0, 0);
  }
  platform::AskForFullScreen(Native(), on);
  s.asking = true;
  s.asked = on;
  s.askedAt = SDL_GetTicks64();
}

// What the window manager holds now: the answer to what was asked of it, or
// the desktop's own change, which the game takes as F11's without asking for
// it again. A window manager that has not answered in kAnswerWaitMs will not:
// what it holds is taken as it is, and an answer that comes after all, as the
// desktop's own change. Out of full screen the window's size is fixed again.
void FollowTheWindowManager() {
  Screen& s = screen_;
  const bool late = s.asking && SDL_GetTicks64() - s.askedAt > kAnswerWaitMs;
  if (!s.stateChanged && !late) {
    return;
  }
  s.stateChanged = false;
  const bool held = platform::HeldFullScreen(Native());
  if (s.asking && held != s.asked && !late) {
    return;
  }
  if (s.asking ? held != s.asked : held != s.managerHolds) {
    s.wanted = held;
  }
  s.asking = false;
  if (held == s.managerHolds) {
    return;
  }
  s.managerHolds = held;
  s.resized = true;
  platform::FixWindowSize(Native(), held ? 0 : s.windowed.w, held ? 0 : s.windowed.h);
}

}  // namespace

void FollowFullScreen() {
  Screen& s = screen_;
  FollowTheWindowManager();
  if (SdlFullScreen() != s.sdlSeen) {
    s.sdlSeen = SdlFullScreen();
    if (platform::WhoMakesFullScreen(Native()) == platform::FullScreenBy::System) {
      s.wanted = s.sdlSeen;  // taken as F11's, not undone
      s.resized = true;
    }
  }
  if (!s.asking && s.wanted != IsFullScreen()) {
    Ask(s.wanted);
  }
}

}  // namespace present
