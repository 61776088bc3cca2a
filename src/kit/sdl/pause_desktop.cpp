// The pause on the desktop: the window minimised or without focus. The game
// waits, asleep, taking the window's messages as they come (a close, F11, the
// window shown again), and goes on where it was.
#include <SDL.h>

#include "kit/kit.h"
#include "kit/sdl/events.h"
#include "kit/sdl/system.h"

namespace kit_system {

void BeforeTheWindow() {}

bool Paused(bool pauseWithoutFocus) {
  return WindowMinimised() || (pauseWithoutFocus && WindowUnfocused());
}

int WhilePaused() {
  for (;;) {
    if (TakeWindowMessages(true) != 0) {
      return -1;
    }
    if (!GamePaused()) {
      return 0;
    }
    SDL_WaitEventTimeout(nullptr, 250);
  }
}

}  // namespace kit_system
