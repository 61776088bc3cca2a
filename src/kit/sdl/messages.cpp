// What the player is told: on standard error always, and in a message box
// where the system draws one itself.
#include "kit/sdl/messages.h"

#include <SDL.h>

#include <cstring>
#include <string>

#include "kit/kit.h"
#include "kit/sdl/kit_state.h"
#include "kit/sdl/loop.h"
#include "platform/complaints.h"

using namespace kitsdl;

namespace {

// A message box where the system draws one itself: SDL's own box for X11
// needs the server's core fonts, and without them it shows nothing and takes
// no input, which would leave the game hanging. There standard error is read.
bool ShowBox(Uint32 kind, const std::string& what) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (kit_.window == nullptr || driver == nullptr ||
      (std::strcmp(driver, "windows") != 0 && std::strcmp(driver, "cocoa") != 0)) {
    return false;
  }
  SDL_ShowSimpleMessageBox(kind, kit_.caption.c_str(), what.c_str(), kit_.window.get());
  return true;
}

}  // namespace

namespace kitsdl {

void Fail(const std::string& what) {
  kit_.failed = true;
  platform::Complain(what);
  ShowBox(SDL_MESSAGEBOX_ERROR, what);
}

}  // namespace kitsdl

int ShowProblem(const char* text) {
  if (ShowBox(SDL_MESSAGEBOX_WARNING, text)) {
    RestartSteps();  // the time the box was up is no frame to catch up
  }
  return 0;
}
