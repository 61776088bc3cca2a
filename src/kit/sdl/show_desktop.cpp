// The frame in the window's surface shown on the desktop: SDL's own update.
#include <SDL.h>

#include "kit/sdl/system.h"

namespace kit_system {

int ShowSurface(SDL_Window* window, SDL_Surface*, const SDL_Rect* box) {
  return box == nullptr ? SDL_UpdateWindowSurface(window)
                        : SDL_UpdateWindowSurfaceRects(window, box, 1);
}

}  // namespace kit_system
