#include "kit/sdl/browser.h"

#include <SDL.h>
#include <emscripten.h>

#include <cmath>

#include "kit/sdl/events.h"
#include "kit/steps.h"

namespace browser {

namespace {

kit::StepClock clock;

// The page decides, and says so under the field (src/web/page.js).
EM_JS(int, PageIsPaused, (), { return Module.pageIsPaused() ? 1 : 0; });

}  // namespace

void LetTheBrowserPace() {
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas");
  KitLetTheBrowserPace();
}

int StepsDue() {
  if (PageIsPaused()) {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_KEYDOWN, SDL_MULTIGESTURE);
    // A key let go while the field had no focus never tells the game so.
    SDL_ResetKeyboard();
    clock.Restart();
    return 0;
  }
  return clock.StepsAt(std::llround(emscripten_get_now() * 1000));
}

}  // namespace browser
