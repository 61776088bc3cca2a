// The desktop's loop as the kit runs it: PresentFrame shows the frame and
// waits for the next tick of the game's own clock; PumpWindowMessages drains
// the window's events and holds the game while it is minimised or without
// focus. In a page the browser paces the frames instead (browser.cpp).
#include "kit/sdl/events.h"

#include <SDL.h>

#include <cstdint>

#include "kit/sdl/full_screen.h"
#include "kit/sdl/kit_state.h"
#include "kit/sdl/present.h"
#include "kit/sdl/window_fit.h"
#include "platform/clock.h"
#include "platform/endings.h"
#include "platform/window.h"

using namespace kitsdl;

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kLateLimitNs = 4 * kSecondNs / 60;  // four frames

}  // namespace

namespace kitsdl {

void RestartClock() {
  kit_.clockStart = platform::MonotonicNs();
  kit_.ticks = 0;
}

// Endings that do not come through the window's events: SIGHUP and SIGQUIT
// (SDL itself turns SIGTERM and SIGINT into a quit event), and the window
// taken away by another program. Watched from before SDL opens the display,
// so that SDL's X error handler passes such errors on, and puts the watch
// back when it closes the display.
void WatchForEndings() {
  platform::CatchEndingSignals();
  platform::WatchForLostWindow();
}

namespace {

// Tick times are computed from the start, never accumulated, so the rate
// does not drift; a frame that comes far too late (a stall, a debugger)
// restarts the clock instead of racing to catch up.
void WaitForNextTick() {
  ++kit_.ticks;
  const std::int64_t due = kit_.clockStart + kit_.ticks * kSecondNs / 60;
  const std::int64_t now = platform::MonotonicNs();
  if (now - due > kLateLimitNs) {
    RestartClock();
    return;
  }
  if (due > now) {
    platform::SleepUntilNs(due);
  }
}

bool AskedToEnd() { return platform::TakeEndingSignal() || platform::WindowLost(); }

}  // namespace

}  // namespace kitsdl

int PresentFrame() {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  if ((SDL_GetWindowFlags(kit_.window.get()) & SDL_WINDOW_HIDDEN) != 0) {
    SDL_ShowWindow(kit_.window.get());
    if (kit_.windowed) {
      present::Shown();  // its frame is known once it shows
    }
  }
  present::Present();
  if (kit_.pacing) {
    WaitForNextTick();
  }
  return 0;
}

// While minimised or without focus the game waits here, asleep, and then
// goes on where it was.
int PumpWindowMessages() {
  if (kit_.window == nullptr) {
    return -1;
  }
  kit_.tapped.fill(false);
  bool paused = false;
  SDL_Event event;
  for (;;) {
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) {
        platform::EndIfDisplayIsLost(kit_.native);
        return -1;
      }
      // A finger put on the field stands for Return, where a player may have
      // no keyboard; the finger itself moves the cursor (SDL's touch mouse).
      if (event.type == SDL_FINGERDOWN) {
        kit_.tapped[SDL_SCANCODE_RETURN] = true;
        continue;
      }
      if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
        kit_.tapped[event.key.keysym.scancode] = true;
        if (event.key.keysym.scancode == SDL_SCANCODE_F11) {
          present::ToggleFullScreen();
        }
        continue;
      }
      if (event.type == SDL_SYSWMEVENT) {
        present::OnSystemMessage(event.syswm.msg);
        continue;
      }
      if (event.type != SDL_WINDOWEVENT) {
        continue;
      }
      present::OnWindowEvent(event.window);
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return -1;
        case SDL_WINDOWEVENT_MINIMIZED:
          kit_.minimised = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
          kit_.minimised = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          kit_.unfocused = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          kit_.unfocused = false;
          break;
        case SDL_WINDOWEVENT_EXPOSED:
          if (paused) {
            present::ShowAgain();
          }
          break;
        default:
          break;
      }
    }
    if (AskedToEnd()) {
      return -1;
    }
    present::Follow();
    if (kit_.browserPaces || (!kit_.minimised && !kit_.unfocused)) {
      break;
    }
    paused = true;
    SDL_WaitEventTimeout(nullptr, 250);
  }
  if (paused) {
    RestartClock();
  }
  return 0;
}

void KitSetPacing(bool on) { kit_.pacing = on; }

void KitLetTheBrowserPace() {
  kit_.pacing = false;
  kit_.browserPaces = true;
}
