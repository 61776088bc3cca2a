// The finished frame on the screen. The game draws its field at its own size
// (800 x 600) whatever the window's size; the frame is scaled once, at
// present, into the box FitField gives it, black bands beside it, by the one
// presenter chosen for the window (presenter.h). The window's own size is
// window_fit.h's, its full screen full_screen.h's.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <vector>

#include "kit/screen_fit.h"
#include "kit/sdl/sdl_owned.h"

namespace present {

// SDL's software renderer, drawing into the field's canvas, which the first
// presenter the window has shows. Null when it cannot be made.
Owned<SDL_Renderer> SoftwareRenderer();
void Start();  // once the kit's renderer is made for good
void Present();
void ShowAgain();  // the window uncovered while the game waits
void Close();      // the presenter and the kit's renderer, in their order

// What the software renderer draws into: the field. Null otherwise.
SDL_Surface* Canvas();

// The format pictures blend onto the canvas fastest in, SDL's quick blend
// wanting the canvas's own order of colours: ABGR8888 on a canvas in that
// order (the browser's), else ARGB8888.
Uint32 PictureFormat();

// The field pixel under a point given in the window's coordinates.
kit::Point ToField(kit::Point inWindow);

// For the kit's tests: what each present puts on the screen, ARGB8888; the
// frame streamed also on a window that has a surface (before KitInit); how
// often ShowAgain has run, from any thread; what the frame is shown through;
// the window system's memory refusing every picture, as a server that stops
// sharing it would.
struct Picture {
  kit::Size size;
  kit::Box field;  // where the frame is in it
  std::vector<std::uint32_t> pixels;
};
void KeepShownPictures(bool on);
const Picture& LastShownPicture();
void StreamEvenWithASurface(bool on);
int TimesShownAgain();
const char* PresenterInUse();
void RefuseWindowMemory(bool on);

}  // namespace present
