// The window's size at the desktop's scale and its place on the usable
// screen (window_fit.cpp).
#pragma once

#include <SDL.h>

#include "kit/screen_fit.h"

namespace present {

// For the window just made, still hidden: sized for the desktop's scale on
// its monitor, and centred there.
void Open(kit::Size field);

// The window has just shown, so its frame may be known: sized again if the
// frame leaves it no longer fitting, and kept on the screen. Its frame told
// later is counted in Follow.
void Shown();

// Every window event, as it comes: the window's size, its monitor.
void OnWindowEvent(const SDL_WindowEvent& event);

// After the window's events: a full screen the desktop asked for is taken as
// F11's (full_screen.h); a window moved to a monitor of another scale takes
// that scale; a window whose frame the window manager tells late is sized
// again to fit with it; and the frame's place follows the window's size.
void Follow();

}  // namespace present
