// What the kit does differently on the desktop (Linux, Windows) and in a
// page: pause_desktop.cpp or pause_web.cpp, picked by the build.
#pragma once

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

}  // namespace kit_system
