// The finished frame on the screen. The game draws its field at its own size
// (800 x 600) whatever the window's size; here the window is sized at the
// desktop's scale, switched to full screen and back, and the frame is scaled
// once, at present, into the box FitField gives it, black bands beside it.
// At the field's own size the frame is drawn straight into the window, as it
// always was: no copy, the same pixels.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "kit/screen_fit.h"
#include "kit/sdl/sdl_owned.h"
#include "platform/window.h"

namespace present {

// For the window just made, still hidden: sized for the desktop's scale on
// its monitor, and centred there.
void Open(SDL_Window* window, const platform::NativeWindow& native, kit::Size field);

// SDL's software renderer, drawing into the frame's own surface (the
// window's surface itself while the window is the field's size). Null when
// it cannot be made.
Owned<SDL_Renderer> SoftwareRenderer();

// The renderer the kit draws with; after Open (and SoftwareRenderer). The
// window as the system knows it again: for OpenGL SDL makes it anew.
void Start(SDL_Renderer* renderer, bool software, const platform::NativeWindow& native);

// The window has just shown, so its frame may be known: sized again if the
// frame leaves it no longer fitting, and kept on the screen. Its frame told
// later is counted in Follow.
void Shown();

// Every window event, as it comes: the window's size, its monitor.
void OnWindowEvent(const SDL_WindowEvent& event);

// The window system's own messages: the desktop's full screen.
void OnSystemMessage(const SDL_SysWMmsg* message);

// F11: a borderless full screen on the window's monitor, and back.
void ToggleFullScreen();

// After the window's events: the frame's place follows the window's size; a
// full screen the desktop asked for is taken as F11's; a window moved to a
// monitor of another scale takes that scale; a window whose frame the window
// manager tells late is sized again to fit with it.
void Follow();

// Shows the frame drawn since the last one. Nonzero when it could not.
int Present();

// Shows the last frame again (the window uncovered while the game waits).
void ShowAgain();

// What the software renderer draws into: the field. Null otherwise.
SDL_Surface* Canvas();

// The format pictures blend onto the canvas fastest in, SDL's quick blend
// wanting the canvas's own order of colours: ABGR8888 on a canvas in that
// order (the browser's), else ARGB8888.
Uint32 PictureFormat();

// The field pixel under a point given in the window's coordinates.
kit::Point ToField(kit::Point inWindow);

// Frees the renderer in its order with what was made for it.
void Close(Owned<SDL_Renderer>& renderer);

// For the kit's tests: what each present puts on the screen, ARGB8888.
struct Picture {
  kit::Size size;
  kit::Box field;  // where the frame is in it
  std::vector<std::uint32_t> pixels;
};
void KeepShownPictures(bool on);
const Picture& LastShownPicture();
// For the kit's tests: the frame streamed, as where the window has no
// surface (Wayland), also on a window that has one. Before KitInit.
void StreamEvenWithASurface(bool on);

}  // namespace present
