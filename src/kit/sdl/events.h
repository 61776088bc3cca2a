// The pace of the desktop's loop and the window's events (events.cpp).
#pragma once

namespace kitsdl {

// The game's clock starts again from now: after set-up, a pause, or a message
// box whose time is no frame to catch up.
void RestartClock();

// Before SDL opens the display: the endings that do not come as the window's
// events (SIGHUP, SIGQUIT, the window taken away by another program).
void WatchForEndings();

}  // namespace kitsdl

// Without pacing PresentFrame returns as soon as the frame is shown, so that
// a benchmark can time the drawing alone.
void KitSetPacing(bool on);

// For the page (browser.cpp): the browser calls each frame, so PresentFrame
// does not wait for the next tick, and PumpWindowMessages does not wait while
// the window is unfocused: the page pauses the steps instead.
void KitLetTheBrowserPace();
