// What the window's X11 and Wayland sides share on Linux.
#pragma once

namespace platform {

// The last work WhenDisplayIsLost was given, then the word on standard error
// naming the display, then the end with status 1.
[[noreturn]] void EndForLostDisplay(const char* name);

}  // namespace platform
