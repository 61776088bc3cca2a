// Memory the window system reads the window's picture from: the game draws
// the frame there and the window system copies it as it is (X11: MIT-SHM,
// window_memory_x11.cpp; Wayland: wl_shm, window_memory_wayland.cpp). Where
// the window system shares none (Windows, the browser: window_stub.cpp)
// the frame goes through the display library.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/window.h"

namespace platform {

// A picture to draw in: `w` x `h` pixels, rows `pitch` bytes apart; `kept`
// when it is the very picture taken last, holding all that was drawn in it.
struct WindowBuffer {
  std::uint32_t* pixels = nullptr;
  int w = 0;
  int h = 0;
  int pitch = 0;
  bool kept = false;
};

class WindowMemory {
 public:
  virtual ~WindowMemory() = default;

  // 8 bits a colour in 32-bit pixels: red in the low byte, else blue.
  virtual bool RedLow() const { return false; }

  // A picture of the window's size in pixels that the window system is not
  // reading; it holds what was last drawn in it. Null pixels when none can be
  // had: then this memory is no more use.
  virtual WindowBuffer Take(int w, int h) = 0;

  // Whether the picture taken next at the same size is the one shown last,
  // once the window system has read it (X11): the frame can be drawn there.
  virtual bool KeepsOnePicture() const { return false; }

  // The box (x, y, w, h) of the picture last taken shown where it lies in the
  // window, the rest of the window black (drawn again with `bandsAgain`, when
  // the window was uncovered). False when it could not be.
  virtual bool Show(int x, int y, int w, int h, bool bandsAgain) = 0;
  virtual void ReadShown(int w, int h, std::uint32_t* argb) = 0;  // ARGB8888, for the kit's tests
};

// Null where the window system shares no memory with the game for `window`.
std::unique_ptr<WindowMemory> MemoryForWindow(const NativeWindow& window);

// Whether the display library's own surface for `window` would lie in memory
// any local user can attach: SDL's, where the X server offers MIT-SHM, which
// SDL makes with mode 0777.
bool LibrarySurfaceIsShared(const NativeWindow& window);

}  // namespace platform
