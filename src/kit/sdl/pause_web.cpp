// The pause in a page: the tab hidden, or the field without the keyboard's
// focus. The page says so under the field, asking the game (GamePaused).
#include <SDL.h>

#include "kit/sdl/system.h"
#include "platform/page.h"

namespace kit_system {

// The keys come to the canvas once it has focus, not to the whole page.
void BeforeTheWindow() { SDL_SetHint(SDL_HINT_EMSCRIPTEN_KEYBOARD_ELEMENT, "#canvas"); }

bool Paused(bool pauseWithoutFocus) {
  return page::Hidden() || (pauseWithoutFocus && !page::FieldHasFocus());
}

// The input that comes meanwhile is dropped; a key let go while the field had
// no focus never tells the game so.
int WhilePaused() {
  SDL_PumpEvents();
  SDL_FlushEvents(SDL_KEYDOWN, SDL_MULTIGESTURE);
  SDL_ResetKeyboard();
  return 0;
}

}  // namespace kit_system
