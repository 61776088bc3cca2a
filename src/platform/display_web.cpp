// The canvas's size: the page fits it to the window (src/web/page.js), in
// device pixels, and the browser's Fullscreen API fills the screen with it.
#include "platform/display.h"
#include "platform/page.h"

namespace platform {

void DeclareDpiAware() {}

// The page's size already counts the device's pixels.
double DesktopScale(const NativeWindow&) { return 1.0; }

bool RoomGivenToWindow(int& w, int& h) { return page::CanvasPixels(w, h); }

bool HeldFullScreen(const NativeWindow&) { return false; }
bool MayChangeFullScreen(const NativeWindow&, const void*) { return false; }
FullScreenBy WhoMakesFullScreen(const NativeWindow&) { return FullScreenBy::System; }

// The system makes the full screen itself: nothing is asked of a window manager.
void AskForFullScreen(const NativeWindow&, bool) {}
void FixWindowSize(const NativeWindow&, int, int) {}

bool PlaceUnmanagedWindow(const NativeWindow&, int, int) { return false; }

}  // namespace platform
