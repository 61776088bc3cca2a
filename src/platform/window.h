// The window on the screen: where the cursor is, whether a graphics device
// can draw it, and what the window system does when it takes the window or
// the display away.
#pragma once

#include <cstdint>

namespace platform {

// Whether the machine has a graphics device with a driver of its own (Linux: a
// DRM device node). Without one, OpenGL could only run on the CPU.
bool HasGpuDevice();

// The native window as the window system knows it.
struct NativeWindow {
  void* display = nullptr;  // X11: Display*
  std::uintptr_t window = 0;
  void* wayland = nullptr;  // Wayland: wl_display*
  void* surface = nullptr;  // Wayland: the window's wl_surface*
};

// The cursor relative to the window's client area, also outside it (not
// clamped). False when the system cannot tell.
bool CursorInWindow(const NativeWindow& window, int& x, int& y);

// A window that another program takes away (X11: destroys, so that the next
// request on it fails with BadWindow) ends the game as a close would, instead
// of the display library ending the process. Called before the display is
// opened, so that the library's own error handler (SDL's) passes such errors
// on and puts this one back when it closes the display; WatchWindow then
// names the window.
void WatchForLostWindow();
void WatchWindow(const NativeWindow& window);
bool WindowLost();
// Before a lost window is destroyed: the display library must not wait for
// the display to take down what is already gone.
void LetGoOfLostWindow(const NativeWindow& window);

// When the connection to the display breaks (X11: the server ends, or closes
// the game's connection), the display library ends the process. Before that,
// `lastWork` runs (it may wait for the disk); then the process ends with 1.
void WhenDisplayIsLost(void (*lastWork)());

// Where the display library only tells of a broken connection as a request to
// quit (SDL on Wayland), the game ends there as WhenDisplayIsLost says
// instead of as a quit; otherwise this returns.
void EndIfDisplayIsLost(const NativeWindow& window);

}  // namespace platform
