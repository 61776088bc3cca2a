// The shown frame in memory shared with the X server (MIT-SHM), through a
// connection of its own: the server's word that it has read a picture, and
// any error about one, come there, away from SDL's events. The server reads
// the picture while the game sleeps until its next step; the memory is asked
// for again only when the server may still be reading it.
//
// Where the server turns out not to share the game's memory (it attached
// another segment of the same number, in another IPC namespace; or another
// client detached it, or its requests fail), the same picture goes through
// the connection instead, said once; where that fails too, the kit shows
// the frame its own way.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/complaints.h"
#include "platform/shared_picture.h"
#include "platform/x_errors_x11.h"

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
bool broken = false;      // the server would not show the picture after all
bool wire = false;        // the picture goes through the connection, not shared memory
std::vector<std::uint32_t> wirePixels;
int shownX = -1;
int shownY = -1;
int shownW = -1;
int shownH = -1;
int windowW = -1;
int windowH = -1;

int errors = 0;
bool expecting = false;
bool failed = false;  // a request of the picture's failed since it last looked
std::string failure;

// Every error on the connection is the picture's: its own requests' only.
void OnError(const XErrorEvent& error) {
  ++errors;
  if (!expecting && !failed) {
    failed = true;
    failure = DescribeXError(error);
  }
}

// Requests whose errors are expected (a remote server refusing the memory,
// a window gone): counted, and they fail nothing else.
template <typename Requests>
bool WithoutErrors(Requests requests) {
  errors = 0;
  expecting = true;
  requests();
  XSync(own, False);
  expecting = false;
  return errors == 0;
}

void DropImage() {
  if (image != nullptr) {
    image->data = nullptr;  // the segment's or wirePixels' memory, not Xlib's to free
    XDestroyImage(image);
    image = nullptr;
  }
  if (attached) {
    WithoutErrors([] { XShmDetach(own, &segment); });  // another client may have done it
    shmdt(segment.shmaddr);
    attached = false;
  }
  wirePixels = {};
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

// Whether the segment the server attached is the game's: in another IPC
// namespace (a sandbox, a container sharing the X socket) the same number
// names another segment, which the server would show or fail on. A pattern
// put through it into a pixmap is read back over the connection.
bool ServerSeesTheSegment() {
  constexpr int kSide = 16;
  XImage* probe = XShmCreateImage(own, visual, depth, ZPixmap, nullptr, &segment, kSide, kSide);
  if (probe == nullptr) {
    return false;
  }
  bool same = probe->bits_per_pixel == 32 &&
              Attach(static_cast<std::size_t>(probe->bytes_per_line) * probe->height);
  const unsigned long colours = visual->red_mask | visual->green_mask | visual->blue_mask;
  std::uint32_t seed = static_cast<std::uint32_t>(
      std::chrono::steady_clock::now().time_since_epoch().count() ^ getpid());
  std::vector<unsigned long> put(kSide * kSide);
  if (same) {
    probe->data = segment.shmaddr;
    for (int i = 0; i < kSide * kSide; ++i) {
      seed = seed * 1664525u + 1013904223u;
      put[i] = seed & colours;
      XPutPixel(probe, i % kSide, i / kSide, put[i]);
    }
    XImage* back = nullptr;
    same = WithoutErrors([&] {
      const Pixmap pixmap = XCreatePixmap(own, window, kSide, kSide, depth);
      GC copy = XCreateGC(own, pixmap, 0, nullptr);
      XShmPutImage(own, pixmap, copy, probe, 0, 0, 0, 0, kSide, kSide, False);
      back = XGetImage(own, pixmap, 0, 0, kSide, kSide, AllPlanes, ZPixmap);
      XFreeGC(own, copy);
      XFreePixmap(own, pixmap);
    });
    for (int i = 0; same && back != nullptr && i < kSide * kSide; ++i) {
      same = (XGetPixel(back, i % kSide, i / kSide) & colours) == put[i];
    }
    same = same && back != nullptr;
    if (back != nullptr) {
      XDestroyImage(back);
    }
  }
  probe->data = nullptr;
  XDestroyImage(probe);
  DropImage();
  return same;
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

// The window's own background, black: the server paints the bands itself
// wherever the window is uncovered or grows.
bool MakeGc() {
  const unsigned long black = BlackPixel(own, DefaultScreen(own));
  if (gc != nullptr) {
    WithoutErrors([] { XFreeGC(own, gc); });  // another client may have freed it
  }
  return WithoutErrors([&] {
    gc = XCreateGC(own, window, 0, nullptr);
    XSetForeground(own, gc, black);
    XSetGraphicsExposures(own, gc, False);
    XSetWindowBackground(own, window, black);
  });
}

// A request of the picture's failed: shared memory is given up for the
// connection, and where the picture already went that way, it is given up.
void AfterAFailure() {
  if (!failed) {
    return;
  }
  failed = false;
  reading = false;
  if (wire) {
    Complain("the X server refused the frame (" + failure + "): the game shows it another way");
    broken = true;
    return;
  }
  Complain("the X server refused the frame's shared memory (" + failure +
           "): the frame goes through the display's connection instead");
  DropImage();
  wire = true;
  shownX = -1;  // the bands again, with a GC made anew
  broken = !MakeGc();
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
    OwnXErrors(own, OnError);
    // 32 bits a pixel, the order the scaler writes; and a server that can
    // reach the game's memory, which a remote one cannot.
    XImage* probe = XShmCreateImage(own, visual, depth, ZPixmap, nullptr, &segment, 1, 1);
    usable = probe != nullptr && probe->bits_per_pixel == 32 && Attach(4096);
    if (probe != nullptr) {
      XDestroyImage(probe);
    }
    DropImage();
    if (usable && !ServerSeesTheSegment()) {
      Complain(
          "the X server shows other memory than the game's (it runs in another IPC namespace?): "
          "the frame goes through the display's connection instead");
      wire = true;
    }
  }
  if (usable) {
    usable = MakeGc();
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
  AfterAFailure();
  if (broken) {
    return {};
  }
  if (image == nullptr || w > image->width || h > image->height) {
    const int newW = image != nullptr ? std::max(w, image->width) : w;
    const int newH = image != nullptr ? std::max(h, image->height) : h;
    DropImage();
    if (wire) {
      wirePixels.assign(static_cast<std::size_t>(newW) * newH, 0);
      image = XCreateImage(own, visual, depth, ZPixmap, 0,
                           reinterpret_cast<char*>(wirePixels.data()), newW, newH, 32, newW * 4);
    } else {
      image = XShmCreateImage(own, visual, depth, ZPixmap, nullptr, &segment, newW, newH);
    }
    if (image == nullptr || image->bits_per_pixel != 32 ||
        (!wire && !Attach(static_cast<std::size_t>(image->bytes_per_line) * image->height))) {
      DropImage();
      broken = true;
      return {};
    }
    if (!wire) {
      image->data = segment.shmaddr;
    }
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
  if (wire) {
    XPutImage(own, window, gc, image, 0, 0, x, y, w, h);
  } else {
    XShmPutImage(own, window, gc, image, 0, 0, x, y, w, h, True);
  }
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
    DisownXErrors(own);
  }
  own = nullptr;
  window = 0;
  visual = nullptr;
  gc = nullptr;
  reading = false;
  broken = false;
  wire = false;
  failed = false;
  shownX = shownY = shownW = shownH = windowW = windowH = -1;
}

}  // namespace platform
