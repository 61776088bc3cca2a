// The window on an X11 display: the cursor, and the window or the display
// taken away.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include "platform/window_linux.h"
#include "platform/x_errors_x11.h"

// Xlib's own side, for XESetWireToEvent: last, as its min and max macros
// would break the standard headers.
#include <X11/Xlibint.h>
#undef min
#undef max

namespace platform {

namespace {

bool watching = false;
Window watched = 0;
bool windowLost = false;
Display* hooked = nullptr;  // the display whose DestroyNotify events are read here
Bool (*otherDestroyNotify)(Display*, XEvent*, xEvent*) = nullptr;

// Requests on a window that is gone fail as BadWindow, or as BadDrawable when
// drawn into; once it is known gone, whatever else names it is expected too.
// Not every such error names it: in full screen SDL's X_TranslateCoords on it
// fails naming 0 or some other number, so once its DestroyNotify has come,
// every BadWindow and BadDrawable is taken for it.
bool OnError(Display*, XErrorEvent* error) {
  const bool gone = error->error_code == BadWindow || error->error_code == BadDrawable;
  if (watched != 0 && (error->resourceid == watched ? windowLost || gone : windowLost && gone)) {
    windowLost = true;
    return true;
  }
  return false;
}

// Read off the wire, so before any error about a request made after the
// window went: the server sends both in that order.
Bool OnDestroyNotify(Display* display, XEvent* event, xEvent* wire) {
  const Bool kept = otherDestroyNotify(display, event, wire);
  if (watched != 0 && event->xdestroywindow.window == watched) {
    windowLost = true;
  }
  return kept;
}

// Xlib's own handler would end with exit(), whose clean-up asks the dead
// display to take the window down and waits for its answer for ever. The
// work comes before the word: a standard error that is gone too must not
// cut it short.
int OnDisplayLost(Display* display) { EndForLostDisplay(DisplayString(display)); }

}  // namespace

void WatchForLostWindow() {
  if (!watching) {
    WatchXErrors(OnError);
    XSetIOErrorHandler(OnDisplayLost);
    watching = true;
  }
  watched = 0;
  windowLost = false;
  hooked = nullptr;  // the display is opened anew
}

// Xlib turns UTF-8 into the standard encodings itself, whatever the locale:
// STRING when Latin-1 holds the caption, else COMPOUND_TEXT.
void NameWindowForOlderTools(const NativeWindow& window, const char* caption) {
  auto* display = static_cast<Display*>(window.display);
  if (display == nullptr || window.window == 0) {
    return;  // not an X11 window
  }
  char* list[] = {const_cast<char*>(caption)};
  XTextProperty name{};
  if (Xutf8TextListToTextProperty(display, list, 1, XStdICCTextStyle, &name) == Success) {
    XSetWMName(display, static_cast<Window>(window.window), &name);
    XFree(name.value);
  }
}

void WatchWindow(const NativeWindow& window) {
  watched = static_cast<Window>(window.window);
  auto* display = static_cast<Display*>(window.display);
  if (display != nullptr && display != hooked) {
    hooked = display;
    otherDestroyNotify = XESetWireToEvent(display, DestroyNotify, OnDestroyNotify);
  }
}

bool WindowLost() { return windowLost; }

// SDL hides a window before destroying it and waits for the display to say
// it was unmapped, which a window already gone never is: the display
// library's queue is handed that word itself.
void LetGoOfLostWindow(const NativeWindow& window) {
  if (!windowLost || window.display == nullptr) {
    return;
  }
  auto* display = static_cast<Display*>(window.display);
  const auto gone = static_cast<Window>(window.window);
  XEvent unmapped{};
  unmapped.xunmap = {UnmapNotify, 0, False, display, gone, gone, False};
  XPutBackEvent(display, &unmapped);
}

// X11 itself: SDL clamps its window-relative position to the window and
// caches the global one.
bool CursorInWindow(const NativeWindow& window, int& x, int& y) {
  if (window.display == nullptr) {
    return false;
  }
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  unsigned int buttons = 0;
  // On another screen X reports 0, 0: the player then rests in the corner.
  XQueryPointer(static_cast<Display*>(window.display), static_cast<Window>(window.window), &root,
                &child, &rootX, &rootY, &x, &y, &buttons);
  return true;
}

}  // namespace platform
