// The window's picture in memory shared with the X server (MIT-SHM), through
// a connection of its own: the server's word that it has read a picture, and
// any error about one, come there, away from SDL's events. The one segment
// grows only for a larger picture than any before: a switch to full screen
// and back does not pay for fresh memory each time. Where the server does not
// share the game's memory (it cannot attach it, or attached another segment
// of the same number in another IPC namespace; another client detached it,
// or its requests fail) the picture goes through the connection; where that
// fails too, the kit shows the frame another way.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "platform/complaints.h"
#include "platform/window_linux.h"
#include "platform/window_memory.h"
#include "platform/x_errors_x11.h"

namespace platform {

namespace {

XRectangle Rectangle(int x, int y, int w, int h) {
  return {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(w),
          static_cast<unsigned short>(h)};
}

class SharedMemory final : public WindowMemory {
 public:
  ~SharedMemory() override {
    if (own_ != nullptr) {
      Detach();
      if (gc_ != nullptr) {
        XFreeGC(own_, gc_);
      }
      XCloseDisplay(own_);
      DisownXErrors(own_);
    }
    LetGoOfRetired();
  }

  // 32 bits a pixel in 8-bit colours, which the scaler writes.
  bool Open(const NativeWindow& native) {
    auto* display = static_cast<Display*>(native.display);
    window_ = static_cast<Window>(native.window);
    if (display == nullptr || window_ == 0) {
      return false;
    }
    XSync(display, False);  // the window made by now, for the other connection to see
    own_ = XOpenDisplay(DisplayString(display));
    if (own_ == nullptr) {
      return false;
    }
    OwnXErrors(own_, OnError, this);
    XWindowAttributes attributes{};
    if (!XShmQueryExtension(own_) ||
        !WithoutXErrors(own_, [&] { XGetWindowAttributes(own_, window_, &attributes); }) ||
        attributes.visual == nullptr) {
      return false;
    }
    visual_ = attributes.visual;
    depth_ = attributes.depth;
    completion_ = XShmGetEventBase(own_) + ShmCompletion;
    const unsigned long red = visual_->red_mask;
    return visual_->green_mask == 0xFF00 && red + visual_->blue_mask == 0xFF00FF &&
           (red == 0xFF || red == 0xFF0000) && Probe() && MakeGc();
  }

  bool RedLow() const override { return visual_->red_mask == 0xFF; }

  WindowBuffer Take(int w, int h) override {
    if (broken_ || w <= 0 || h <= 0) {
      return {};
    }
    LetGoOfRetired();
    WaitUntilRead();
    AfterAFailure();
    const bool kept = !broken_ && image_ != nullptr && image_->width == w && image_->height == h;
    if (!broken_ && !kept) {
      DropHeader();
      const std::size_t pixels = static_cast<std::size_t>(w) * h;
      if (wire_ && wirePixels_.size() < pixels) {
        wirePixels_.assign(pixels, 0);
      }
      if (wire_ || pixels * 4 <= bytes_ || Attach(pixels * 4)) {
        auto* data = wire_ ? reinterpret_cast<char*>(wirePixels_.data()) : segment_.shmaddr;
        image_ = wire_ ? XCreateImage(own_, visual_, depth_, ZPixmap, 0, data, w, h, 32, w * 4)
                       : XShmCreateImage(own_, visual_, depth_, ZPixmap, data, &segment_, w, h);
      }
      broken_ = image_ == nullptr || image_->bytes_per_line != w * 4;
      if (broken_) {
        Detach();
      }
    }
    return broken_
               ? WindowBuffer{}
               : WindowBuffer{reinterpret_cast<std::uint32_t*>(image_->data), w, h, w * 4, kept};
  }

  bool KeepsOnePicture() const override { return true; }

  bool Show(int x, int y, int w, int h, bool bandsAgain) override {
    if (image_ == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > image_->width ||
        y + h > image_->height) {
      return false;
    }
    const int winW = image_->width;
    const int winH = image_->height;
    const std::array<int, 6> banded{x, y, w, h, winW, winH};
    if (bandsAgain || banded != banded_) {
      XRectangle bands[] = {Rectangle(0, 0, x, winH), Rectangle(x + w, 0, winW - x - w, winH),
                            Rectangle(x, 0, w, y), Rectangle(x, y + h, w, winH - y - h)};
      XFillRectangles(own_, window_, gc_, bands, 4);
      banded_ = banded;
    }
    if (wire_) {
      XPutImage(own_, window_, gc_, image_, x, y, x, y, w, h);
    } else {
      XShmPutImage(own_, window_, gc_, image_, x, y, x, y, w, h, True);
    }
    XFlush(own_);
    reading_ = true;
    return true;
  }

  void ReadShown(int w, int h, std::uint32_t* argb) override {
    WaitUntilRead();
    XImage* shown = nullptr;
    WithoutXErrors(own_, [&] { shown = XGetImage(own_, window_, 0, 0, w, h, AllPlanes, ZPixmap); });
    for (int i = 0; shown != nullptr && i < w * h; ++i) {
      const auto pixel = static_cast<std::uint32_t>(XGetPixel(shown, i % w, i / w));
      argb[i] =
          0xFF000000u | (RedLow() ? (pixel & 0xFF) << 16 | (pixel & 0xFF00) | (pixel >> 16 & 0xFF)
                                  : pixel & 0xFFFFFF);
    }
    if (shown != nullptr) {
      XDestroyImage(shown);
    }
  }

 private:
  // Every error on the connection that was not expected is the picture's:
  // its own requests' only. But a window another client destroyed refuses
  // them too, and that is no fault of the memory's: the game's own
  // connection learns of it and ends the game as for a lost window.
  static void OnError(void* self, const XErrorEvent& error) {
    auto& memory = *static_cast<SharedMemory*>(self);
    const bool windowGone = (error.error_code == BadDrawable || error.error_code == BadWindow) &&
                            error.resourceid == memory.window_;
    if (memory.failure_.empty() && !windowGone) {
      memory.failure_ = DescribeXError(error);
    }
  }

  // The window's own background, black: the server paints the bands itself
  // wherever the window is uncovered or grows.
  bool MakeGc() {
    if (gc_ != nullptr) {
      WithoutXErrors(own_, [this] { XFreeGC(own_, gc_); });  // another client may have freed it
    }
    return WithoutXErrors(own_, [&] {
      gc_ = XCreateGC(own_, window_, 0, nullptr);
      XSetForeground(own_, gc_, BlackPixel(own_, DefaultScreen(own_)));
      XSetGraphicsExposures(own_, gc_, False);
      XSetWindowBackground(own_, window_, BlackPixel(own_, DefaultScreen(own_)));
    });
  }

  // A request of the picture's failed: shared memory is given up for the
  // connection; where the picture already went that way, it is given up.
  void AfterAFailure() {
    if (failure_.empty()) {
      return;
    }
    const std::string failure = std::exchange(failure_, {});
    if (wire_) {
      Complain("the X server refused the frame (" + failure + ")");
      broken_ = true;
      return;
    }
    Complain("the X server refused the frame's shared memory (" + failure +
             "): the frame goes through the display's connection instead");
    Detach();
    wire_ = true;
    banded_ = {};  // the bands again, with a GC made anew
    broken_ = !MakeGc();
  }

  void LetGoOfRetired() {
    if (retired_ != nullptr) {
      shmdt(retired_);
      retired_ = nullptr;
    }
  }

  // False where the pixels are not 32 bits; else the picture goes through
  // the connection unless the server attaches the game's own segment: in
  // another IPC namespace (a sandbox, a container sharing the X socket) the
  // same number names another segment, which the server would show or fail
  // on. A pattern put through it into a pixmap is read back over the
  // connection.
  bool Probe() {
    constexpr int kSide = 16;
    XImage* probe =
        XShmCreateImage(own_, visual_, depth_, ZPixmap, nullptr, &segment_, kSide, kSide);
    const bool fits = probe != nullptr && probe->bits_per_pixel == 32;
    wire_ = !fits || !Attach(kSide * kSide * 4);
    if (!wire_) {
      probe->data = segment_.shmaddr;
      auto seed = static_cast<std::uint32_t>(
          std::chrono::steady_clock::now().time_since_epoch().count() ^ getpid());
      for (int i = 0; i < kSide * kSide; ++i) {
        seed = seed * 1664525u + 1013904223u;
        XPutPixel(probe, i % kSide, i / kSide, seed);
      }
      XImage* back = nullptr;
      bool same =
          WithoutXErrors(own_,
                         [&] {
                           const Pixmap pixmap = XCreatePixmap(own_, window_, kSide, kSide, depth_);
                           GC copy = XCreateGC(own_, pixmap, 0, nullptr);
                           XShmPutImage(own_, pixmap, copy, probe, 0, 0, 0, 0, kSide, kSide, False);
                           back = XGetImage(own_, pixmap, 0, 0, kSide, kSide, AllPlanes, ZPixmap);
                           XFreeGC(own_, copy);
                           XFreePixmap(own_, pixmap);
                         }) &&
          back != nullptr;
      const unsigned long colours = visual_->red_mask | visual_->green_mask | visual_->blue_mask;
      for (int i = 0; same && i < kSide * kSide; ++i) {
        same = ((XGetPixel(back, i % kSide, i / kSide) ^ XGetPixel(probe, i % kSide, i / kSide)) &
                colours) == 0;
      }
      if (!same) {
        Complain(
            "the X server shows other memory than the game's (it runs in another IPC "
            "namespace?): the frame goes through the display's connection instead");
        wire_ = true;
      }
      if (back != nullptr) {
        XDestroyImage(back);
      }
      probe->data = nullptr;
    }
    if (probe != nullptr) {
      XDestroyImage(probe);
    }
    Detach();
    return fits;
  }

  void DropHeader() {
    if (image_ != nullptr) {
      image_->data = nullptr;  // the segment's or wirePixels_' memory, not Xlib's to free
      XDestroyImage(image_);
      image_ = nullptr;
    }
  }

  // The picture, and the segment; its memory kept until the next Take: the
  // kit may draw in the last picture until it has the next.
  void Detach() {
    DropHeader();
    if (segment_.shmaddr != nullptr) {
      // Another client may have detached it already.
      WithoutXErrors(own_, [this] { XShmDetach(own_, &segment_); });
      LetGoOfRetired();
      retired_ = segment_.shmaddr;
      segment_ = {};
      bytes_ = 0;
    }
  }

  // A segment of `bytes`, attached by the server too. Marked for removal at
  // once: it goes when both let go of it, also if the game is killed.
  bool Attach(std::size_t bytes) {
    Detach();
    LetGoOfRetired();
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    void* memory = id >= 0 ? shmat(id, nullptr, 0) : nullptr;
    if (id >= 0) {
      shmctl(id, IPC_RMID, nullptr);
    }
    if (memory == nullptr || memory == reinterpret_cast<void*>(-1)) {
      return false;
    }
    segment_ = {0, id, static_cast<char*>(memory), True};
    bytes_ = bytes;
    if (!WithoutXErrors(own_, [this] { XShmAttach(own_, &segment_); })) {
      shmdt(memory);
      segment_ = {};
      bytes_ = 0;
    }
    return bytes_ != 0;
  }

  // Whatever the server has said meanwhile; if it has not yet said that it
  // read the last picture, a round trip, after which it surely has. No word
  // comes for a picture sent through the connection.
  void WaitUntilRead() {
    XEvent event;
    while (reading_ && !wire_ && XPending(own_) > 0) {
      XNextEvent(own_, &event);
      reading_ = event.type != completion_;
    }
    if (reading_) {
      XSync(own_, False);
    }
    while (XEventsQueued(own_, QueuedAlready) > 0) {
      XNextEvent(own_, &event);
    }
    reading_ = false;
  }

  Display* own_ = nullptr;
  Window window_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  int completion_ = 0;         // the event type of the server's word that it has read a picture
  XShmSegmentInfo segment_{};  // attached while it has an address
  std::size_t bytes_ = 0;      // the segment's, as large as the largest picture so far
  XImage* image_ = nullptr;    // the picture last taken
  bool reading_ = false;       // the server may still be reading the last picture
  bool broken_ = false;        // the server would not show the picture after all
  bool wire_ = false;          // the picture goes through the connection, not shared memory
  std::vector<std::uint32_t> wirePixels_;
  char* retired_ = nullptr;      // the last segment's memory, until the kit has the next picture
  std::string failure_;          // of a request of the picture's since it last looked
  std::array<int, 6> banded_{};  // the box and the window the bands were last drawn around
};

}  // namespace

std::unique_ptr<WindowMemory> X11Memory(const NativeWindow& window) {
  auto memory = std::make_unique<SharedMemory>();
  return memory->Open(window) ? std::move(memory) : nullptr;
}

bool X11OffersSharedMemory(const NativeWindow& window) {
  auto* display = static_cast<Display*>(window.display);
  return display != nullptr && XShmQueryExtension(display);
}

}  // namespace platform
