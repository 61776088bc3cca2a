// The window on the screen: where the cursor is, whether a graphics device
// can draw it, and what the window system does when it takes the window or
// the display away.
#pragma once

#include <cstdint>

namespace platform {

// Whether the machine has a graphics device with a driver of its own (Linux: a
// DRM device node). Without one, OpenGL could only run on the CPU.
bool HasGpuDevice();

struct NativeWindow {
  void* display = nullptr;  // X11: Display*
  std::uintptr_t window = 0;
  void* wayland = nullptr;  // Wayland: wl_display*
  void* surface = nullptr;  // Wayland: the window's wl_surface*
};

// The cursor relative to the window's client area, also outside it (not
// clamped). False when the system cannot tell.
bool CursorInWindow(const NativeWindow& window, int& x, int& y);

// The window's name for the tools that read only the older property (X11:
// WM_NAME, in COMPOUND_TEXT, or Latin-1 where the caption fits), which the
// display library sets from the UTF-8 caption as if it were in the locale's
// encoding.
void NameWindowForOlderTools(const NativeWindow& window, const char* caption);

// A window that another program takes away (X11: destroys, so that the next
// request on it fails with BadWindow) ends the game as a close would, instead
// of the display library ending the process. Called before the display is
// opened, so that the library's own error handler (SDL's) passes such errors
// on; WatchWindow then names the window (none: nothing watched).
void WatchForLostWindow();
void WatchWindow(const NativeWindow& window);
bool WindowLost();
// Before a lost window is destroyed: the display library must not wait for
// the display to take down what is already gone.
void LetGoOfLostWindow(const NativeWindow& window);

// When the connection to the display breaks, `lastWork` runs (it may wait
// for the disk), then the process ends with 1, instead of the display
// library's own end.
void WhenDisplayIsLost(void (*lastWork)());

// Where the display library only tells of a broken connection as a request to
// quit (SDL on Wayland), the game ends there as WhenDisplayIsLost says
// instead of as a quit; otherwise this returns.
void EndIfDisplayIsLost(const NativeWindow& window);

}  // namespace platform
