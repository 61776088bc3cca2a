// The game's own handler of the errors on its X connections. Xlib's would
// end the process with exit() on the first error it is told of, without the
// save being finished, and SDL's clean-up after exit() can then wait on the
// server for ever; so no error ever reaches it.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace platform {

// Installed once, before the display library opens its connection, so that
// its own handler (SDL's) passes on what it does not take.
void TakeXErrors();

// Errors on `connection` (one the game opened for itself) go to `owner`,
// until DisownXErrors: it alone knows what its requests were.
using XErrorOwner = void (*)(void* owner, const XErrorEvent& error);
void OwnXErrors(Display* connection, XErrorOwner take, void* owner);
void DisownXErrors(Display* connection);

// Sees every other error first (the watch for a window taken away); true
// when it took the error. Whatever nobody takes is told once and ignored.
void WatchXErrors(bool (*watch)(Display* display, XErrorEvent* error));

// Runs `requests` on `display` with their errors expected (a window that
// may be gone, a server that may refuse the memory): they are counted and
// reach nobody else. False when any failed. Errors of earlier requests are
// not counted among them.
bool ExpectingXErrors(Display* display, void (*requests)(void* context), void* context);
template <typename Requests>
bool WithoutXErrors(Display* display, Requests requests) {
  return ExpectingXErrors(
      display, [](void* context) { (*static_cast<Requests*>(context))(); }, &requests);
}

// "BadShmSeg (invalid shared segment parameter) to request 130.3", for a line
// on standard error. Asks nothing of the server.
std::string DescribeXError(const XErrorEvent& error);

}  // namespace platform
