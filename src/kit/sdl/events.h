// The window's messages, as the kit takes them each step and while paused.
#pragma once

// PumpWindowMessages without letting go of the keys tapped since the last
// step: for the pause. -1 once the window has closed or the game was asked to
// end.
int TakeWindowMessages(bool whilePaused);

// The window's state, as its messages told it.
bool WindowMinimised();
bool WindowUnfocused();
