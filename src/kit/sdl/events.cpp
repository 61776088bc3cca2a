// The window's messages, taken at each step and, on the desktop, while the
// game waits paused (pause_desktop.cpp): a close, F11, the window's size,
// focus and state, keys and fingers, and the endings that come as signals.
#include "kit/sdl/events.h"

#include <SDL.h>

#include "kit/sdl/full_screen.h"
#include "kit/sdl/kit_state.h"
#include "kit/sdl/present.h"
#include "kit/sdl/window_fit.h"
#include "platform/endings.h"
#include "platform/window.h"

using namespace kitsdl;

// Endings that do not come through the window's events: the signals (taken
// before SDL would turn SIGTERM and SIGINT into a quit event of its own, which
// a game stuck on a stopped display never reads), and the window taken away
// by another program. Watched from before SDL opens the display, so that
// SDL's X error handler passes such errors on, and puts the watch back when
// it closes the display.
void kitsdl::WatchForEndings() {
  platform::CatchEndingSignals();
  platform::WatchForLostWindow();
}

// The keys that went down while the game waited paused count in the step
// after the pause, as those of the last frame do in this one.
int PumpWindowMessages() {
  if (!kit_.tapsFromPause) {
    kit_.tapped.fill(false);
  }
  kit_.tapsFromPause = false;
  return TakeWindowMessages(false);
}

int TakeWindowMessages(bool whilePaused) {
  if (kit_.window == nullptr) {
    return -1;
  }
  kit_.tapsFromPause = kit_.tapsFromPause || whilePaused;
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      platform::EndIfDisplayIsLost(kit_.native);
      return -1;
    }
    // A finger put on the field stands for Return, where a player may have
    // no keyboard; the finger itself moves the cursor (SDL's touch mouse).
    if (event.type == SDL_FINGERDOWN) {
      kit_.tapped[SDL_SCANCODE_RETURN] = true;
    } else if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
      kit_.tapped[event.key.keysym.scancode] = true;
      if (event.key.keysym.scancode == SDL_SCANCODE_F11) {
        present::ToggleFullScreen();
      }
    } else if (event.type == SDL_SYSWMEVENT) {
      present::OnSystemMessage(event.syswm.msg);
    } else if (event.type == SDL_WINDOWEVENT) {
      present::OnWindowEvent(event.window);
      const Uint8 what = event.window.event;
      if (what == SDL_WINDOWEVENT_CLOSE) {
        return -1;
      }
      if (what == SDL_WINDOWEVENT_MINIMIZED || what == SDL_WINDOWEVENT_RESTORED) {
        kit_.minimised = what == SDL_WINDOWEVENT_MINIMIZED;
      } else if (what == SDL_WINDOWEVENT_FOCUS_LOST || what == SDL_WINDOWEVENT_FOCUS_GAINED) {
        kit_.unfocused = what == SDL_WINDOWEVENT_FOCUS_LOST;
      } else if (what == SDL_WINDOWEVENT_EXPOSED && whilePaused) {
        present::ShowAgain();
      }
    }
  }
  if (platform::TakeEndingSignal() || platform::WindowLost()) {
    return -1;
  }
  present::Follow();
  return 0;
}

bool WindowMinimised() { return kit_.minimised; }
bool WindowUnfocused() { return kit_.unfocused; }
