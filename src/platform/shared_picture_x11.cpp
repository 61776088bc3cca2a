// The shown frame in memory shared with the X server (MIT-SHM), through a
// connection of its own: the server's word that it has read a picture, and
// any error about one, come there, away from SDL's events. The server reads
// the picture while the game sleeps until its next step; the memory is asked
// for again only when the server may still be reading it.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstddef>

#include "platform/shared_picture.h"

namespace platform {

namespace {

Display* own = nullptr;
Window window = 0;
Visual* visual = nullptr;
int depth = 0;
GC gc = nullptr;
int completion = 0;  // the event type of the server's word that it has read a picture
XShmSegmentInfo segment{};
bool attached = false;
XImage* image = nullptr;  // as large as the largest picture so far
bool reading = false;     // the server may still be reading the last picture
bool broken = false;      // the server would not share memory after all
int shownX = -1;
int shownY = -1;
int shownW = -1;
int shownH = -1;
int windowW = -1;
int windowH = -1;

int errors = 0;
int CountError(Display*, XErrorEvent*) {
  ++errors;
  return 0;
}

// Requests whose errors are expected (a remote server refusing the memory,
// a window gone): counted here, not sent to the game's handler, which would
// end the game on any error it does not know.
template <typename Requests>
bool WithoutErrors(Requests requests) {
  errors = 0;
  XErrorHandler before = XSetErrorHandler(CountError);
  requests();
  XSync(own, False);
  XSetErrorHandler(before);
  return errors == 0;
}

void DropImage() {
  if (image != nullptr) {
    image->data = nullptr;  // the segment's memory, not Xlib's to free
    XDestroyImage(image);
    image = nullptr;
  }
  if (attached) {
    XShmDetach(own, &segment);
    shmdt(segment.shmaddr);
    attached = false;
  }
}

// A segment of `bytes`, attached by the server too. Marked for removal at
// once: it goes when both let go of it, also if the game is killed.
bool Attach(std::size_t bytes) {
  segment = {};
  segment.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
  if (segment.shmid < 0) {
    return false;
  }
  segment.shmaddr = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
  shmctl(segment.shmid, IPC_RMID, nullptr);
  if (segment.shmaddr == reinterpret_cast<char*>(-1)) {
    return false;
  }
  segment.readOnly = True;
  if (!WithoutErrors([] { XShmAttach(own, &segment); })) {
    shmdt(segment.shmaddr);
    return false;
  }
  attached = true;
  return true;
}

// Whatever the server has said meanwhile; if it has not yet said that it
// read the last picture, a round trip, after which it surely has.
void WaitUntilRead() {
  if (!reading) {
    return;
  }
  bool read = false;
  XEvent event;
  while (XPending(own) > 0) {
    XNextEvent(own, &event);
    read = read || event.type == completion;
  }
  if (!read) {
    XSync(own, False);
  }
  while (XPending(own) > 0) {
    XNextEvent(own, &event);
  }
  reading = false;
}

}  // namespace

bool OpenSharedPicture(const NativeWindow& native, PixelMasks& masks) {
  auto* display = static_cast<Display*>(native.display);
  const auto wanted = static_cast<Window>(native.window);
  if (own != nullptr && window == wanted && !broken) {
    masks = {static_cast<std::uint32_t>(visual->red_mask),
             static_cast<std::uint32_t>(visual->green_mask),
             static_cast<std::uint32_t>(visual->blue_mask)};
    return true;
  }
  CloseSharedPicture();
  if (display == nullptr || wanted == 0) {
    return false;
  }
  XSync(display, False);  // the window made by now, for the other connection to see
  own = XOpenDisplay(DisplayString(display));
  if (own == nullptr) {
    return false;
  }
  window = wanted;
  XWindowAttributes attributes{};
  bool usable =
      XShmQueryExtension(own) &&
      WithoutErrors([&] { XGetWindowAttributes(own, window, &attributes); }) &&
      attributes.visual != nullptr &&
      (attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor);
  if (usable) {
    visual = attributes.visual;
    depth = attributes.depth;
    completion = XShmGetEventBase(own) + ShmCompletion;
    // 32 bits a pixel, the order the scaler writes; and a server that can
    // reach the game's memory, which a remote one cannot.
    XImage* probe = XShmCreateImage(own, visual, depth, ZPixmap, nullptr, &segment, 1, 1);
    usable = probe != nullptr && probe->bits_per_pixel == 32 && Attach(4096);
    if (probe != nullptr) {
      XDestroyImage(probe);
    }
    DropImage();
  }
  if (usable) {
    // The window's own background, black: the server paints the bands
    // itself wherever the window is uncovered or grows.
    const unsigned long black = BlackPixel(own, DefaultScreen(own));
    usable = WithoutErrors([&] {
      gc = XCreateGC(own, window, 0, nullptr);
      XSetForeground(own, gc, black);
      XSetGraphicsExposures(own, gc, False);
      XSetWindowBackground(own, window, black);
    });
  }
  if (!usable) {
    CloseSharedPicture();
    return false;
  }
  masks = {static_cast<std::uint32_t>(visual->red_mask),
           static_cast<std::uint32_t>(visual->green_mask),
           static_cast<std::uint32_t>(visual->blue_mask)};
  return true;
}

SharedPixels SharedPictureMemory(int w, int h) {
  if (own == nullptr || broken || w <= 0 || h <= 0) {
    return {};
  }
  WaitUntilRead();
  if (image == nullptr || w > image->width || h > image->height) {
    const int newW = image != nullptr ? std::max(w, image->width) : w;
    const int newH = image != nullptr ? std::max(h, image->height) : h;
    DropImage();
    image = XShmCreateImage(own, visual, depth, ZPixmap, nullptr, &segment, newW, newH);
    if (image == nullptr ||
        !Attach(static_cast<std::size_t>(image->bytes_per_line) * image->height)) {
      DropImage();
      broken = true;
      return {};
    }
    image->data = segment.shmaddr;
  }
  return {reinterpret_cast<std::uint32_t*>(image->data), image->bytes_per_line};
}

bool ShowSharedPicture(int x, int y, int w, int h, int winW, int winH, bool bandsAgain) {
  if (image == nullptr || w > image->width || h > image->height) {
    return false;
  }
  if (bandsAgain || x != shownX || y != shownY || w != shownW || h != shownH || winW != windowW ||
      winH != windowH) {
    const XRectangle bands[] = {
        {0, 0, static_cast<unsigned short>(std::max(x, 0)), static_cast<unsigned short>(winH)},
        {static_cast<short>(x + w), 0, static_cast<unsigned short>(std::max(winW - x - w, 0)),
         static_cast<unsigned short>(winH)},
        {static_cast<short>(x), 0, static_cast<unsigned short>(w),
         static_cast<unsigned short>(std::max(y, 0))},
        {static_cast<short>(x), static_cast<short>(y + h), static_cast<unsigned short>(w),
         static_cast<unsigned short>(std::max(winH - y - h, 0))},
    };
    XFillRectangles(own, window, gc, const_cast<XRectangle*>(bands), 4);
    shownX = x;
    shownY = y;
    shownW = w;
    shownH = h;
    windowW = winW;
    windowH = winH;
  }
  XShmPutImage(own, window, gc, image, 0, 0, x, y, w, h, True);
  XFlush(own);
  reading = true;
  return true;
}

bool ReadWindowPixels(int w, int h, std::uint32_t* argb) {
  if (own == nullptr || visual == nullptr) {
    return false;
  }
  WaitUntilRead();
  XImage* shown = nullptr;
  if (!WithoutErrors([&] { shown = XGetImage(own, window, 0, 0, w, h, AllPlanes, ZPixmap); }) ||
      shown == nullptr) {
    if (shown != nullptr) {
      XDestroyImage(shown);
    }
    return false;
  }
  const auto channel = [](unsigned long pixel, unsigned long mask) {
    return static_cast<std::uint32_t>((pixel & mask) >> std::countr_zero(mask)) & 0xFF;
  };
  for (int row = 0; row < h; ++row) {
    for (int column = 0; column < w; ++column) {
      const unsigned long pixel = XGetPixel(shown, column, row);
      argb[static_cast<std::size_t>(row) * w + column] =
          0xFF000000u | channel(pixel, visual->red_mask) << 16 |
          channel(pixel, visual->green_mask) << 8 | channel(pixel, visual->blue_mask);
    }
  }
  XDestroyImage(shown);
  return true;
}

void CloseSharedPicture() {
  if (own != nullptr) {
    DropImage();
    if (gc != nullptr) {
      XFreeGC(own, gc);
    }
    XCloseDisplay(own);
  }
  own = nullptr;
  window = 0;
  visual = nullptr;
  gc = nullptr;
  reading = false;
  broken = false;
  shownX = shownY = shownW = shownH = windowW = windowH = -1;
}

}  // namespace platform
