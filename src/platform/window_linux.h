// What the window's X11 and Wayland sides share on Linux (window_linux.cpp).
#pragma once

#include <memory>

#include "platform/window.h"

namespace platform {

class WindowMemory;

// The last work WhenDisplayIsLost was given, then the word on standard error
// naming the display, then the end with status 1.
[[noreturn]] void EndForLostDisplay(const char* name);

// Each window system's memory for the window's picture, null where it has
// none for `window` (window_memory_x11.cpp, window_memory_wayland.cpp).
std::unique_ptr<WindowMemory> X11Memory(const NativeWindow& window);
std::unique_ptr<WindowMemory> WaylandMemory(const NativeWindow& window);
bool X11OffersSharedMemory(const NativeWindow& window);

}  // namespace platform
