// The desktop's scale on Linux: what GTK and Qt desktops publish on X11.
#include "platform/display_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/display.h"
#include "platform/x_errors_x11.h"

namespace platform {

namespace {

// A number that makes a scale, or 0.
double Positive(const char* text) {
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // `end == text` means that no number was found. Text after a number is let through, so "2x"
  // gives 2. strtod also accepts "inf" and "nan", which isfinite turns into 0.
  return end != text && std::isfinite(value) && value > 0 ? value : 0;
}

}  // namespace

void DeclareDpiAware() {}

double X11DesktopScale(const char* gdkScale, const char* resources) {
  // A GDK_SCALE of 0.5, or one that is no number, falls through to the resources.
  if (gdkScale != nullptr && Positive(gdkScale) >= 1) {
    return Positive(gdkScale);
  }
  static constexpr char kName[] = "Xft.dpi:";
  for (const char* line = resources; line != nullptr && *line != 0;) {
    // The name counts only at the start of a line. `sizeof kName` includes the closing null, hence
    // the - 1: 8 characters are compared.
    if (std::strncmp(line, kName, sizeof kName - 1) == 0) {
      const double dpi = Positive(line + sizeof kName - 1);  // strtod skips the blanks
      // "Xft.dpi: 144" gives 1.5, and 72 gives 0.75, as no minimum of 1 applies here. The first
      // matching line decides: an unusable value gives 1 without looking further.
      return dpi > 0 ? dpi / 96 : 1;
    }
    // A last line without a newline makes strchr return null, which ends the loop.
    line = std::strchr(line, '\n');
    line = line != nullptr ? line + 1 : nullptr;
  }
  return 1;
}

// Without an X display SDL runs on Wayland, whose compositor scales the
// window itself.
double DesktopScale(const NativeWindow& window) {
  if (window.display == nullptr) {
    return 1;
  }
  // Xlib owns this string, which must not be freed. It was fetched when the connection was opened,
  // so later changes to the resources don't show in it.
  return X11DesktopScale(std::getenv("GDK_SCALE"),
                         XResourceManagerString(static_cast<Display*>(window.display)));
}

bool HeldFullScreen(const NativeWindow& window) {
  auto* display = static_cast<Display*>(window.display);
  if (display == nullptr) {
    return false;
  }
  const Atom full = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  // Reads at most 64 atoms, the length being counted in 32-bit units. A window without the
  // property also gives Success, with type None, so the type is checked separately below.
  if (XGetWindowProperty(display, static_cast<Window>(window.window),
                         XInternAtom(display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) != Success) {
    return false;
  }
  bool held = false;
  if (data != nullptr && type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);  // Xlib hands 32-bit items as longs
    for (unsigned long i = 0; i < count && !held; ++i) {
      held = atoms[i] == full;
    }
  }
  // Xlib allocated the data, which is freed even when its type or format was not the expected one.
  if (data != nullptr) {
    XFree(data);
  }
  return held;
}

namespace {

// The window a window's _NET_SUPPORTING_WM_CHECK names, or None. The window
// may be gone (the window manager that made it crashed): the error that
// reading it then gives is the answer, not a fault.
Window CheckWindowNamedBy(Display* display, Window window) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  int status = BadImplementation;
  const bool read =
      WithoutXErrors(display,
                     [&] {
                       status = XGetWindowProperty(display, window, check, 0, 1, False, XA_WINDOW,
                                                   &type, &format, &count, &after, &data);
                     }) &&
      status == Success;
  Window named = None;
  if (read && data != nullptr && type == XA_WINDOW && format == 32 && count == 1) {
    named = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
  }
  if (data != nullptr) {
    XFree(data);
  }
  return named;
}

}  // namespace

// A window manager that follows the EWMH names its own window on the root,
// and that window names itself. A window manager that crashed leaves its
// name on the root, naming a window that is gone; nobody would answer.
FullScreenBy WhoMakesFullScreen(const NativeWindow& window) {
  auto* display = static_cast<Display*>(window.display);
  if (display == nullptr) {
    return FullScreenBy::System;  // Wayland's compositor
  }
  const Window check = CheckWindowNamedBy(display, DefaultRootWindow(display));
  const bool alive = check != None && CheckWindowNamedBy(display, check) == check;
  return alive ? FullScreenBy::WindowManager : FullScreenBy::Nobody;
}

void AskForFullScreen(const NativeWindow& window, bool on) {
  auto* display = static_cast<Display*>(window.display);
  if (display == nullptr) {
    return;
  }
  constexpr long kRemove = 0;
  constexpr long kAdd = 1;
  constexpr long kNormalApplication = 1;  // the source the EWMH names for a program's own request
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = static_cast<Window>(window.window);
  event.xclient.message_type = XInternAtom(display, "_NET_WM_STATE", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = on ? kAdd : kRemove;
  event.xclient.data.l[1] =
      static_cast<long>(XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False));
  event.xclient.data.l[3] = kNormalApplication;
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

void FixWindowSize(const NativeWindow& window, int w, int h) {
  auto* display = static_cast<Display*>(window.display);
  if (display == nullptr) {
    return;
  }
  XSizeHints* hints = XAllocSizeHints();
  if (hints == nullptr) {
    return;
  }
  long given = 0;
  XGetWMNormalHints(display, static_cast<Window>(window.window), hints, &given);
  if (w > 0 && h > 0) {
    hints->flags |= PMinSize | PMaxSize;
    hints->min_width = hints->max_width = w;
    hints->min_height = hints->max_height = h;
  } else {
    hints->flags &= ~(PMinSize | PMaxSize);
  }
  XSetWMNormalHints(display, static_cast<Window>(window.window), hints);
  XFree(hints);
  XFlush(display);
}

bool PlaceUnmanagedWindow(const NativeWindow& window, int x, int y) {
  auto* display = static_cast<Display*>(window.display);
  if (display == nullptr) {
    return false;
  }
  XMoveWindow(display, static_cast<Window>(window.window), x, y);
  XFlush(display);
  return true;
}

bool MayChangeFullScreen(const NativeWindow& window, const void* message) {
  auto* display = static_cast<Display*>(window.display);
  const auto* event = static_cast<const XEvent*>(message);
  // The event type is tested before `xproperty` is read, since XEvent is a union. A match says
  // only that some state of this window changed; HeldFullScreen reads whether full screen is among
  // them.
  return display != nullptr && event != nullptr && event->type == PropertyNotify &&
         event->xproperty.window == static_cast<Window>(window.window) &&
         event->xproperty.atom == XInternAtom(display, "_NET_WM_STATE", False);
}

bool RoomGivenToWindow(int&, int&) { return false; }

}  // namespace platform
