// The frame the window shows, drawn by the game in memory it shares with the
// window system, which reads it from there (X11: MIT-SHM): nothing of it
// crosses the connection, and the game does not wait while the window system
// copies it in. The memory is kept from frame to frame and across changes of
// the window's size, and grows only for a larger picture than any before, so
// that a switch to full screen and back does not pay for fresh memory each
// time. Where the window system shares none (a remote X display, an X server
// without MIT-SHM, Wayland, Windows, the browser), Open says so, and the
// frame goes through the display library as before.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace platform {

// How the 32-bit pixels of the picture hold their colours.
struct PixelMasks {
  std::uint32_t red = 0;
  std::uint32_t green = 0;
  std::uint32_t blue = 0;
};

// The memory a picture is drawn in: rows `pitch` bytes apart.
struct SharedPixels {
  std::uint32_t* pixels = nullptr;
  int pitch = 0;
};

// Ready for `window`: false where the window system shares no memory with
// the game. Then the other calls do nothing.
bool OpenSharedPicture(const NativeWindow& window, PixelMasks& masks);

// The memory to draw a w x h picture in, once the window system has read the
// last one shown. Null pixels when none can be had.
SharedPixels SharedPictureMemory(int w, int h);

// The picture drawn there shown at (x, y) of the window, which is
// windowW x windowH. The rest of the window is black, drawn by the window
// system itself (again after a change of size or place, or with `bandsAgain`,
// when the window was uncovered). False when it could not be shown.
bool ShowSharedPicture(int x, int y, int w, int h, int windowW, int windowH, bool bandsAgain);

// What the window shows now, as ARGB8888 (for the kit's tests): waits until
// the window system has shown the last picture. False when it cannot tell.
bool ReadWindowPixels(int w, int h, std::uint32_t* argb);

// The memory let go, before the window is.
void CloseSharedPicture();

}  // namespace platform
