// F11's full screen and the desktop's own (full_screen.cpp).
#pragma once

#include <SDL.h>
#include <SDL_syswm.h>

namespace present {

// The window system's own messages: the desktop's full screen.
void OnSystemMessage(const SDL_SysWMmsg* message);

// F11: a borderless full screen on the window's monitor, and back.
void ToggleFullScreen();

}  // namespace present
