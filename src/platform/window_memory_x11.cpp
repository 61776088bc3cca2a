// The window's picture in memory shared with the X server (MIT-SHM), through
// a connection of its own: the server's word that it has read a picture, and
// any error about one, come there, away from SDL's events. The server reads
// the picture while the game sleeps until its next step; the memory is asked
// for again only when the server may still be reading it. It is kept from
// frame to frame and across changes of the window's size, and grows only for
// a larger picture than any before, so that a switch to full screen and back
// does not pay for fresh memory each time.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <bit>
#include <cstddef>

#include "platform/window_linux.h"
#include "platform/window_memory.h"

namespace platform {

namespace {

int errors = 0;
int CountError(Display*, XErrorEvent*) {
  ++errors;
  return 0;
}

// Requests whose errors are expected (a remote server refusing the memory,
// a window gone): counted here, not sent to the game's handler, which would
// end the game on any error it does not know.
template <typename Requests>
bool WithoutErrors(Display* display, Requests requests) {
  errors = 0;
  XErrorHandler before = XSetErrorHandler(CountError);
  requests();
  XSync(display, False);
  XSetErrorHandler(before);
  return errors == 0;
}

class SharedMemory final : public WindowMemory {
 public:
  ~SharedMemory() override {
    if (own_ != nullptr) {
      DropImage();
      if (gc_ != nullptr) {
        XFreeGC(own_, gc_);
      }
      XCloseDisplay(own_);
    }
  }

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
    XWindowAttributes attributes{};
    bool usable =
        XShmQueryExtension(own_) &&
        WithoutErrors(own_, [&] { XGetWindowAttributes(own_, window_, &attributes); }) &&
        attributes.visual != nullptr &&
        (attributes.visual->c_class == TrueColor || attributes.visual->c_class == DirectColor);
    if (usable) {
      visual_ = attributes.visual;
      depth_ = attributes.depth;
      completion_ = XShmGetEventBase(own_) + ShmCompletion;
      // 32 bits a pixel, the order the scaler writes; and a server that can
      // reach the game's memory, which a remote one cannot.
      XImage* probe = XShmCreateImage(own_, visual_, depth_, ZPixmap, nullptr, &segment_, 1, 1);
      usable = probe != nullptr && probe->bits_per_pixel == 32 && Attach(4096);
      if (probe != nullptr) {
        XDestroyImage(probe);
      }
      DropImage();
    }
    if (usable) {
      // The window's own background, black: the server paints the bands
      // itself wherever the window is uncovered or grows.
      const unsigned long black = BlackPixel(own_, DefaultScreen(own_));
      usable = WithoutErrors(own_, [&] {
        gc_ = XCreateGC(own_, window_, 0, nullptr);
        XSetForeground(own_, gc_, black);
        XSetGraphicsExposures(own_, gc_, False);
        XSetWindowBackground(own_, window_, black);
      });
    }
    return usable;
  }

  PixelMasks Masks() const override {
    return {static_cast<std::uint32_t>(visual_->red_mask),
            static_cast<std::uint32_t>(visual_->green_mask),
            static_cast<std::uint32_t>(visual_->blue_mask)};
  }

  // A picture's rows as close as can be, in the one segment, which grows only
  // for a larger picture than any before.
  WindowBuffer Take(int w, int h) override {
    if (broken_ || w <= 0 || h <= 0) {
      return {};
    }
    WaitUntilRead();
    if (image_ == nullptr || image_->width != w || image_->height != h) {
      DropHeader();
      image_ = XShmCreateImage(own_, visual_, depth_, ZPixmap, nullptr, &segment_, w, h);
      const std::size_t bytes =
          image_ != nullptr ? static_cast<std::size_t>(image_->bytes_per_line) * h : 0;
      if (image_ == nullptr || (bytes > bytes_ && !Attach(bytes))) {
        DropImage();
        broken_ = true;
        return {};
      }
      image_->data = segment_.shmaddr;
    }
    takenW_ = w;
    takenH_ = h;
    return {reinterpret_cast<std::uint32_t*>(image_->data), w, h, image_->bytes_per_line};
  }

  bool KeepsOnePicture() const override { return true; }

  bool Show(int x, int y, int w, int h, bool bandsAgain) override {
    if (image_ == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 || x + w > takenW_ ||
        y + h > takenH_) {
      return false;
    }
    const int winW = takenW_;
    const int winH = takenH_;
    if (bandsAgain || x != shownX_ || y != shownY_ || w != shownW_ || h != shownH_ ||
        winW != windowW_ || winH != windowH_) {
      const XRectangle bands[] = {
          {0, 0, static_cast<unsigned short>(x), static_cast<unsigned short>(winH)},
          {static_cast<short>(x + w), 0, static_cast<unsigned short>(winW - x - w),
           static_cast<unsigned short>(winH)},
          {static_cast<short>(x), 0, static_cast<unsigned short>(w),
           static_cast<unsigned short>(y)},
          {static_cast<short>(x), static_cast<short>(y + h), static_cast<unsigned short>(w),
           static_cast<unsigned short>(winH - y - h)},
      };
      XFillRectangles(own_, window_, gc_, const_cast<XRectangle*>(bands), 4);
      shownX_ = x;
      shownY_ = y;
      shownW_ = w;
      shownH_ = h;
      windowW_ = winW;
      windowH_ = winH;
    }
    XShmPutImage(own_, window_, gc_, image_, x, y, x, y, w, h, True);
    XFlush(own_);
    reading_ = true;
    return true;
  }

  bool LastShown() override {
    XEvent event;
    while (reading_ && XPending(own_) > 0) {
      XNextEvent(own_, &event);
      reading_ = event.type != completion_;
    }
    return !reading_;
  }

  bool ReadShown(int w, int h, std::uint32_t* argb) override {
    WaitUntilRead();
    XImage* shown = nullptr;
    if (!WithoutErrors(own_,
                       [&] { shown = XGetImage(own_, window_, 0, 0, w, h, AllPlanes, ZPixmap); }) ||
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
            0xFF000000u | channel(pixel, visual_->red_mask) << 16 |
            channel(pixel, visual_->green_mask) << 8 | channel(pixel, visual_->blue_mask);
      }
    }
    XDestroyImage(shown);
    return true;
  }

 private:
  void DropHeader() {
    if (image_ != nullptr) {
      image_->data = nullptr;  // the segment's memory, not Xlib's to free
      XDestroyImage(image_);
      image_ = nullptr;
    }
  }

  void DropImage() {
    DropHeader();
    if (attached_) {
      XShmDetach(own_, &segment_);
      shmdt(segment_.shmaddr);
      attached_ = false;
      bytes_ = 0;
    }
  }

  // A segment of `bytes`, attached by the server too. Marked for removal at
  // once: it goes when both let go of it, also if the game is killed.
  bool Attach(std::size_t bytes) {
    if (attached_) {
      XShmDetach(own_, &segment_);
      shmdt(segment_.shmaddr);
      attached_ = false;
      bytes_ = 0;
    }
    segment_ = {};
    segment_.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (segment_.shmid < 0) {
      return false;
    }
    segment_.shmaddr = static_cast<char*>(shmat(segment_.shmid, nullptr, 0));
    shmctl(segment_.shmid, IPC_RMID, nullptr);
    if (segment_.shmaddr == reinterpret_cast<char*>(-1)) {
      return false;
    }
    segment_.readOnly = True;
    if (!WithoutErrors(own_, [this] { XShmAttach(own_, &segment_); })) {
      shmdt(segment_.shmaddr);
      return false;
    }
    attached_ = true;
    bytes_ = bytes;
    return true;
  }

  // Whatever the server has said meanwhile; if it has not yet said that it
  // read the last picture, a round trip, after which it surely has.
  void WaitUntilRead() {
    if (!LastShown()) {
      XSync(own_, False);
    }
    XEvent event;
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
  int completion_ = 0;  // the event type of the server's word that it has read a picture
  XShmSegmentInfo segment_{};
  bool attached_ = false;
  std::size_t bytes_ = 0;    // the segment's, as large as the largest picture so far
  XImage* image_ = nullptr;  // the picture last taken, in the segment
  bool reading_ = false;     // the server may still be reading the last picture
  bool broken_ = false;      // the server would not share memory after all
  int takenW_ = 0;
  int takenH_ = 0;
  int shownX_ = -1;
  int shownY_ = -1;
  int shownW_ = -1;
  int shownH_ = -1;
  int windowW_ = -1;
  int windowH_ = -1;
};

}  // namespace

std::unique_ptr<WindowMemory> X11Memory(const NativeWindow& window) {
  auto memory = std::make_unique<SharedMemory>();
  if (!memory->Open(window)) {
    return nullptr;
  }
  return memory;
}

}  // namespace platform
