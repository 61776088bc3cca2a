// How large the desktop draws what it shows: its scale factor, so that the
// field can be shown as large as everything else on the player's desktop.
#pragma once

#include "platform/window.h"

namespace platform {

// Before the first window is made: the game draws at the monitor's own
// pixels and scales the field itself. Without it Windows would blow the
// window up, blurred, as it does for programs that never ask. Elsewhere
// nothing to do.
void DeclareDpiAware();

// The scale the desktop asks for on the monitor the window is on: 1 at
// 96 dpi, 2 at 192. 1 when the system says nothing, and where the window
// system scales the window itself (Wayland, through SDL's high-DPI window).
double DesktopScale(const NativeWindow& window);

// Where the system itself gives the window its size (a browser's page sizes
// its canvas to the room the page has): that size in pixels, and true. False
// where the game sizes its window for the desktop's scale.
bool RoomGivenToWindow(int& w, int& h);

// Whether the window manager holds the window in its full-screen state,
// which the desktop may also set on its own (X11: _NET_WM_STATE_FULLSCREEN,
// as a keyboard shortcut of the desktop or `wmctrl` asks). False where the
// system has no such state of the window (Windows).
bool HeldFullScreen(const NativeWindow& window);

// Whether a message of the window system may have changed that state (X11:
// an XEvent that tells of a change to the window's _NET_WM_STATE).
bool MayChangeFullScreen(const NativeWindow& window, const void* message);

// Who makes the window full screen when SDL is asked to: the system, at once
// (Windows, the browser); the window manager, later, telling of it through
// the state above (X11); or nobody (X11 without a window manager), so that
// the game fills the screen itself.
enum class FullScreenBy { System, WindowManager, Nobody };
FullScreenBy WhoMakesFullScreen(const NativeWindow& window);

// Where the window manager makes it: asks it for its full screen, or to give
// the window back, and returns at once, without waiting for an answer that a
// busy desktop may give late; HeldFullScreen tells it once it has come (X11:
// a _NET_WM_STATE message to the root window).
void AskForFullScreen(const NativeWindow& window, bool on);

// The window's size fixed at w x h for the window manager, or (0 x 0) free,
// as its full screen needs (X11: WM_NORMAL_HINTS' minimum and maximum). Only
// the hints: the window is neither moved nor sized here.
void FixWindowSize(const NativeWindow& window, int w, int h);

// Where nobody makes the full screen: the window's client area put at (x, y)
// of the screen, as it is, whatever frame a window manager that is gone gave
// it (the display library would take that frame off the place). False where
// the system has no such place to put it (not X11).
bool PlaceUnmanagedWindow(const NativeWindow& window, int x, int y);

}  // namespace platform
