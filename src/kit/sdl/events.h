// The window's messages, as the kit takes them each step and while the game
// is paused (events.cpp).
#pragma once

namespace kitsdl {

// Before SDL opens the display: the endings that do not come as the window's
// events (SIGHUP, SIGQUIT, the window taken away by another program).
void WatchForEndings();

}  // namespace kitsdl

// The window's messages, as PumpWindowMessages takes them: for the pause,
// whose taps the next frame still sees. -1 once the window has closed or the
// game was asked to end.
int TakeWindowMessages(bool whilePaused);

// The window's state, as its messages told it.
bool WindowMinimised();
bool WindowUnfocused();
