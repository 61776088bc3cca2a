// The window on the screen: where the cursor is, and whether a graphics
// device can draw it.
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
};

// The cursor relative to the window's client area, also outside it (not
// clamped). False when the system cannot tell.
bool CursorInWindow(const NativeWindow& window, int& x, int& y);

}  // namespace platform
