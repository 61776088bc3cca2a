// The kit in a page: the browser calls the game once a frame, at the
// display's rate, and the game runs the steps that frame owes.
#pragma once

namespace browser {

// Before KitInit: nothing in the kit waits (the browser paces the frames and
// the page pauses), and the keys come to the canvas once it has focus.
void LetTheBrowserPace();

// The steps the browser frame owes now, 60 a second (kit/steps.h). None while
// the page is paused: the tab hidden, or the canvas without focus; the input
// that comes meanwhile is dropped, and the steps go on from where they were.
int StepsDue();

}  // namespace browser
