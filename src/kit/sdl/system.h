// What the kit does differently on the desktop (Linux, Windows) and in a
// page: pause_desktop.cpp or pause_web.cpp, and show_desktop.cpp or
// show_web.cpp, picked by the build.
#pragma once

#include <SDL.h>

namespace kit_system {

// Before SDL opens the window.
void BeforeTheWindow();

// Whether the game is paused, by the system's own rule (GamePaused).
bool Paused(bool pauseWithoutFocus);

// What the game does while paused, until the next step may be due: 0, or -1
// when the window has closed meanwhile. The desktop takes the window's
// messages, asleep between them, until the game plays on; the page drops
// what comes in, and the browser calls again at its next frame.
int WhilePaused();

// Shows the frame drawn in the window's surface: all of it, or only `box`
// (show_desktop.cpp, show_web.cpp).
int ShowSurface(SDL_Window* window, SDL_Surface* surface, const SDL_Rect* box);

}  // namespace kit_system
