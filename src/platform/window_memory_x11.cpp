// The window's picture in memory shared with the X server (MIT-SHM), through
// a connection of its own: the server's word that it has read a picture, and
// any error about one, come there, away from SDL's events. The server reads
// the picture while the game sleeps until its next step; the memory is asked
// for again only when the server may still be reading it. It is kept from
// frame to frame and across changes of the window's size, and grows only for
// a larger picture than any before, so that a switch to full screen and back
// does not pay for fresh memory each time.
//
// Where the server turns out not to share the game's memory (it attached
// another segment of the same number, in another IPC namespace; or another
// client detached it, or its requests fail), the same picture goes through
// the connection instead, said once; where that fails too, there is no more
// picture here, and the kit shows the frame another way.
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
#include "platform/window_linux.h"
#include "platform/window_memory.h"
#include "platform/x_errors_x11.h"

namespace platform {

namespace {

class SharedMemory final : public WindowMemory {
 public:
  ~SharedMemory() override {
    if (own_ != nullptr) {
      DropImage();
      if (gc_ != nullptr) {
        XFreeGC(own_, gc_);
      }
      XCloseDisplay(own_);
      DisownXErrors(own_);
    }
    LetGoOfRetired();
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
    OwnXErrors(own_, OnError, this);
    XWindowAttributes attributes{};
    bool usable =
        XShmQueryExtension(own_) &&
        WithoutXErrors(own_, [&] { XGetWindowAttributes(own_, window_, &attributes); }) &&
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
      if (usable && !ServerSeesTheSegment()) {
        Complain(
            "the X server shows other memory than the game's (it runs in another IPC "
            "namespace?): the frame goes through the display's connection instead");
        wire_ = true;
      }
    }
    return usable && MakeGc();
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
    LetGoOfRetired();
    WaitUntilRead();
    AfterAFailure();
    if (broken_) {
      return {};
    }
    const bool kept = image_ != nullptr && image_->width == w && image_->height == h;
    if (wire_ && (image_ == nullptr || image_->width != w || image_->height != h)) {
      DropHeader();
      if (wirePixels_.size() < static_cast<std::size_t>(w) * h) {
        wirePixels_.assign(static_cast<std::size_t>(w) * h, 0);
      }
      image_ = XCreateImage(own_, visual_, depth_, ZPixmap, 0,
                            reinterpret_cast<char*>(wirePixels_.data()), w, h, 32, w * 4);
      if (image_ == nullptr || image_->bits_per_pixel != 32) {
        DropImage();
        broken_ = true;
        return {};
      }
    }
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
    return {reinterpret_cast<std::uint32_t*>(image_->data), w, h, image_->bytes_per_line, kept};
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
    if (wire_) {
      XPutImage(own_, window_, gc_, image_, x, y, x, y, w, h);
    } else {
      XShmPutImage(own_, window_, gc_, image_, x, y, x, y, w, h, True);
    }
    XFlush(own_);
    reading_ = true;
    return true;
  }

  bool LastShown() override {
    if (wire_) {
      return !reading_;  // no word comes for a picture sent whole: WaitUntilRead's round trip
    }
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
    if (!WithoutXErrors(
            own_, [&] { shown = XGetImage(own_, window_, 0, 0, w, h, AllPlanes, ZPixmap); }) ||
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
  // Every error on the connection that was not expected is the picture's:
  // its own requests' only. But a window another client destroyed refuses
  // them too, and that is no fault of the memory's: the game's own
  // connection learns of it and ends the game as for a lost window.
  static void OnError(void* self, const XErrorEvent& error) {
    auto& memory = *static_cast<SharedMemory*>(self);
    const bool windowGone = (error.error_code == BadDrawable || error.error_code == BadWindow) &&
                            error.resourceid == memory.window_;
    if (!memory.failed_ && !windowGone) {
      memory.failed_ = true;
      memory.failure_ = DescribeXError(error);
    }
  }

  // The window's own background, black: the server paints the bands itself
  // wherever the window is uncovered or grows.
  bool MakeGc() {
    const unsigned long black = BlackPixel(own_, DefaultScreen(own_));
    if (gc_ != nullptr) {
      WithoutXErrors(own_, [this] { XFreeGC(own_, gc_); });  // another client may have freed it
    }
    return WithoutXErrors(own_, [&] {
      gc_ = XCreateGC(own_, window_, 0, nullptr);
      XSetForeground(own_, gc_, black);
      XSetGraphicsExposures(own_, gc_, False);
      XSetWindowBackground(own_, window_, black);
    });
  }

  // A request of the picture's failed: shared memory is given up for the
  // connection; where the picture already went that way, it is given up.
  void AfterAFailure() {
    if (!failed_) {
      return;
    }
    failed_ = false;
    reading_ = false;
    if (wire_) {
      Complain("the X server refused the frame (" + failure_ + ")");
      broken_ = true;
      return;
    }
    Complain("the X server refused the frame's shared memory (" + failure_ +
             "): the frame goes through the display's connection instead");
    // The kit may draw in the last picture until it has the next: its memory
    // is let go of at the next Take.
    DropHeader();
    if (attached_) {
      // Another client may have detached it already.
      WithoutXErrors(own_, [this] { XShmDetach(own_, &segment_); });
      retired_ = segment_.shmaddr;
      attached_ = false;
      bytes_ = 0;
    }
    wire_ = true;
    shownX_ = -1;  // the bands again, with a GC made anew
    broken_ = !MakeGc();
  }

  void LetGoOfRetired() {
    if (retired_ != nullptr) {
      shmdt(retired_);
      retired_ = nullptr;
    }
  }

  // Whether the segment the server attached is the game's: in another IPC
  // namespace (a sandbox, a container sharing the X socket) the same number
  // names another segment, which the server would show or fail on. A pattern
  // put through it into a pixmap is read back over the connection.
  bool ServerSeesTheSegment() {
    constexpr int kSide = 16;
    XImage* probe =
        XShmCreateImage(own_, visual_, depth_, ZPixmap, nullptr, &segment_, kSide, kSide);
    if (probe == nullptr) {
      return false;
    }
    bool same = probe->bits_per_pixel == 32 &&
                Attach(static_cast<std::size_t>(probe->bytes_per_line) * probe->height);
    const unsigned long colours = visual_->red_mask | visual_->green_mask | visual_->blue_mask;
    auto seed = static_cast<std::uint32_t>(
        std::chrono::steady_clock::now().time_since_epoch().count() ^ getpid());
    std::vector<unsigned long> put(kSide * kSide);
    if (same) {
      probe->data = segment_.shmaddr;
      for (int i = 0; i < kSide * kSide; ++i) {
        seed = seed * 1664525u + 1013904223u;
        put[i] = seed & colours;
        XPutPixel(probe, i % kSide, i / kSide, put[i]);
      }
      XImage* back = nullptr;
      same = WithoutXErrors(own_, [&] {
        const Pixmap pixmap = XCreatePixmap(own_, window_, kSide, kSide, depth_);
        GC copy = XCreateGC(own_, pixmap, 0, nullptr);
        XShmPutImage(own_, pixmap, copy, probe, 0, 0, 0, 0, kSide, kSide, False);
        back = XGetImage(own_, pixmap, 0, 0, kSide, kSide, AllPlanes, ZPixmap);
        XFreeGC(own_, copy);
        XFreePixmap(own_, pixmap);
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

  void DropHeader() {
    if (image_ != nullptr) {
      image_->data = nullptr;  // the segment's or wirePixels_' memory, not Xlib's to free
      XDestroyImage(image_);
      image_ = nullptr;
    }
  }

  void DropImage() {
    DropHeader();
    wirePixels_ = {};
    Detach();
  }

  void Detach() {
    if (attached_) {
      // Another client may have detached it already.
      WithoutXErrors(own_, [this] { XShmDetach(own_, &segment_); });
      shmdt(segment_.shmaddr);
      attached_ = false;
      bytes_ = 0;
    }
  }

  // A segment of `bytes`, attached by the server too. Marked for removal at
  // once: it goes when both let go of it, also if the game is killed.
  bool Attach(std::size_t bytes) {
    Detach();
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
    if (!WithoutXErrors(own_, [this] { XShmAttach(own_, &segment_); })) {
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
  bool broken_ = false;      // the server would not show the picture after all
  bool wire_ = false;        // the picture goes through the connection, not shared memory
  std::vector<std::uint32_t> wirePixels_;
  char* retired_ = nullptr;  // the last segment's memory, until the kit has the next picture
  bool failed_ = false;      // a request of the picture's failed since it last looked
  std::string failure_;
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
