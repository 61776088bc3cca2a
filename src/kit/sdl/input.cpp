// What the game reads from outside each frame: the keys, the cursor on the
// field, and chance (the recording kit of the tests scripts all three).
#include <SDL.h>

#include <cstring>
#include <random>

#include "kit/kit.h"
#include "kit/screen_fit.h"
#include "kit/sdl/kit_state.h"
#include "kit/sdl/present.h"
#include "platform/window.h"

using namespace kitsdl;

// Held now, or went down since the last frame: a tap shorter than a frame
// still counts once.
int IsKeyDown(int scanCode) {
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  switch (scanCode) {
    case kit::kKeyReturn:
      key = SDL_SCANCODE_RETURN;
      break;
    case kit::kKeyLeft:
      key = SDL_SCANCODE_LEFT;
      break;
    case kit::kKeyRight:
      key = SDL_SCANCODE_RIGHT;
      break;
    default:
      return 0;
  }
  if (kit_.window == nullptr) {
    return 0;
  }
  return SDL_GetKeyboardState(nullptr)[key] != 0 || kit_.tapped[key] ? 1 : 0;
}

// Field pixels, also when the cursor is outside the window. SDL clamps its
// own window-relative position, so the system is asked where it can be.
int GetMousePosition(int* x, int* y) {
  *x = 0;
  *y = 0;
  if (kit_.window == nullptr) {
    return -1;
  }
  kit::Point at;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr &&
      (std::strcmp(driver, "emscripten") == 0 || std::strcmp(driver, "wayland") == 0)) {
    // No place on a desktop to ask for: SDL's position in the window is all there is.
    SDL_GetMouseState(&at.x, &at.y);
  } else if (!platform::CursorInWindow(kit_.native, at.x, at.y)) {
    int gx = 0;
    int gy = 0;
    int wx = 0;
    int wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(kit_.window.get(), &wx, &wy);
    at = {gx - wx, gy - wy};
  }
  const kit::Point field = present::ToField(at);
  *x = field.x;
  *y = field.y;
  return 0;
}

int RandomInt(int n) {
  if (n <= 0) {
    return 0;
  }
  return std::uniform_int_distribution<int>(0, n)(kit_.random);
}
