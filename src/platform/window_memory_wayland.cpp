// The window's picture in the compositor's shared memory (wl_shm), attached
// to the surface SDL made: the compositor copies it as it is. SDL 2.26 gives
// a Wayland window no surface to draw in, only OpenGL, which without a GPU is
// llvmpipe: the frame would be copied three times more (into a texture, drawn
// into the back buffer, copied out to the compositor). SDL keeps the
// surface's scale and viewport for its size in pixels, which the buffers
// always have.
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "platform/window_linux.h"
#include "platform/window_memory.h"

namespace platform {

namespace {

// Two are enough at 60 frames a second: the compositor lets go of one as
// soon as it has the next. A third for frames drawn faster than it reads.
constexpr std::size_t kMostBuffers = 3;
// A compositor that lets go of none for so long is not reading them: the
// oldest is then drawn over rather than the game kept waiting.
constexpr int kReleaseWaitMs = 1000;

struct Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  bool busy = false;   // attached, and not yet let go of by the compositor
  bool drawn = false;  // taken before: it holds what was drawn in it then
  std::uint64_t shownAt = 0;
};

class CompositorMemory final : public WindowMemory {
 public:
  CompositorMemory(wl_display* display, wl_surface* surface)
      : display_(display), surface_(surface), queue_(wl_display_create_queue(display)) {}

  ~CompositorMemory() override {
    DropBuffers();
    if (shm_ != nullptr) {
      wl_shm_destroy(shm_);
    }
    if (queue_ != nullptr) {
      wl_event_queue_destroy(queue_);
    }
  }

  // Its own queue, so that the buffers' events never wait for SDL's dispatch.
  bool Open() {
    auto* wrapped =
        queue_ != nullptr ? static_cast<wl_display*>(wl_proxy_create_wrapper(display_)) : nullptr;
    if (wrapped == nullptr) {
      return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue_);
    wl_registry* registry = wl_display_get_registry(wrapped);
    wl_proxy_wrapper_destroy(wrapped);
    if (registry == nullptr) {
      return false;
    }
    static constexpr wl_registry_listener kListener{
        [](void* self, wl_registry* registry, std::uint32_t name, const char* interface,
           std::uint32_t) {
          auto* pixels = static_cast<CompositorMemory*>(self);
          if (pixels->shm_ == nullptr && std::strcmp(interface, wl_shm_interface.name) == 0) {
            pixels->shm_ =
                static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
          }
        },
        [](void*, wl_registry*, std::uint32_t) {}};
    wl_registry_add_listener(registry, &kListener, this);
    const bool answered = wl_display_roundtrip_queue(display_, queue_) >= 0;
    wl_registry_destroy(registry);
    return answered && shm_ != nullptr;
  }

  WindowBuffer Take(int w, int h) override {
    if (w <= 0 || h <= 0 || w > std::numeric_limits<int>::max() / 4) {
      return {};
    }
    if (w != w_ || h != h_) {
      DropBuffers();  // the compositor keeps what it shows of them
      w_ = w;
      h_ = h;
    }
    if (wl_display_dispatch_queue_pending(display_, queue_) < 0) {
      return {};
    }
    Buffer* buffer = Free();
    if (buffer == nullptr && buffers_.size() < kMostBuffers) {
      buffer = Make();
    }
    if (buffer == nullptr && !waitedInVain_) {
      waitedInVain_ = !WaitForOne();
      buffer = Free();
    }
    if (buffer == nullptr && !buffers_.empty()) {
      buffer = &*std::min_element(buffers_.begin(), buffers_.end(),
                                  [](auto& a, auto& b) { return a.shownAt < b.shownAt; });
    }
    if (buffer == nullptr) {
      return {};
    }
    waitedInVain_ = waitedInVain_ && buffer->busy;
    taken_ = buffer;
    return {buffer->pixels, w_, h_, w_ * 4, std::exchange(buffer->drawn, true)};
  }

  // The bands are the new buffers' own black, which the compositor keeps.
  bool Show(int x, int y, int w, int h, bool) override {
    if (taken_ == nullptr || wl_display_get_error(display_) != 0) {
      return false;
    }
    // A compositor that reads nothing (stopped, or stalled) leaves the
    // connection full: the frame is dropped, not queued behind the others,
    // where it would in the end overflow the client library's own buffer,
    // which breaks the connection. The frames go on when it reads again.
    if (wl_display_flush(display_) < 0 && errno == EAGAIN) {
      taken_ = nullptr;
      return true;
    }
    Buffer& buffer = *taken_;
    taken_ = nullptr;
    buffer.busy = true;
    buffer.shownAt = ++shows_;
    wl_surface_attach(surface_, buffer.buffer, 0, 0);
    if (wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface_)) >= 4) {
      wl_surface_damage_buffer(surface_, x, y, w, h);
    } else {
      wl_surface_damage(surface_, 0, 0, std::numeric_limits<std::int32_t>::max(),
                        std::numeric_limits<std::int32_t>::max());
    }
    wl_surface_commit(surface_);
    // A full socket sends the rest at SDL's next flush; a broken one SDL reports.
    wl_display_flush(display_);
    shown_ = buffer.pixels;
    return wl_display_get_error(display_) == 0;
  }

  // The compositor shows what it was given, never looking at the fourth byte.
  void ReadShown(int w, int h, std::uint32_t* argb) override {
    for (std::size_t i = 0; shown_ != nullptr && w == w_ && h == h_ && i < std::size_t(w) * h;
         ++i) {
      argb[i] = shown_[i] | 0xFF000000u;
    }
  }

 private:
  Buffer* Free() {
    auto free = std::find_if(buffers_.begin(), buffers_.end(), [](auto& b) { return !b.busy; });
    return free != buffers_.end() ? &*free : nullptr;
  }

  std::size_t Bytes() const { return static_cast<std::size_t>(w_) * 4 * h_; }

  Buffer* Make() {
    if (Bytes() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
      return nullptr;
    }
    const int fd = memfd_create("purumokka-frame", MFD_CLOEXEC);
    // A new file's pages read as zeros: black.
    void* memory = fd >= 0 && ftruncate(fd, static_cast<off_t>(Bytes())) == 0
                       ? mmap(nullptr, Bytes(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0)
                       : MAP_FAILED;
    wl_buffer* buffer = nullptr;
    if (auto* pool =
            memory != MAP_FAILED ? wl_shm_create_pool(shm_, fd, std::int32_t(Bytes())) : nullptr) {
      buffer = wl_shm_pool_create_buffer(pool, 0, w_, h_, w_ * 4, WL_SHM_FORMAT_XRGB8888);
      wl_shm_pool_destroy(pool);  // the buffer keeps the memory, as the pool keeps the file
    }
    if (fd >= 0) {
      close(fd);
    }
    if (buffer == nullptr) {
      if (memory != MAP_FAILED) {
        munmap(memory, Bytes());
      }
      return nullptr;
    }
    // A vector that grows would move the buffers their listeners point to.
    buffers_.reserve(kMostBuffers);
    Buffer& made = buffers_.emplace_back(Buffer{buffer, static_cast<std::uint32_t*>(memory)});
    static constexpr wl_buffer_listener kListener{
        [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
    wl_buffer_add_listener(buffer, &kListener, &made);
    return &made;
  }

  bool WaitForOne() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReleaseWaitMs);
    while (Free() == nullptr) {
      if (wl_display_prepare_read_queue(display_, queue_) != 0) {
        if (wl_display_dispatch_queue_pending(display_, queue_) < 0) {
          return false;
        }
        continue;
      }
      wl_display_flush(display_);
      const auto left =
          std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
      pollfd ready{wl_display_get_fd(display_), POLLIN, 0};
      if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
        wl_display_cancel_read(display_);
        return false;
      }
      if (wl_display_read_events(display_) < 0 ||
          wl_display_dispatch_queue_pending(display_, queue_) < 0) {
        return false;
      }
    }
    return true;
  }

  void DropBuffers() {
    for (Buffer& b : buffers_) {
      wl_buffer_destroy(b.buffer);
      munmap(b.pixels, Bytes());
    }
    buffers_.clear();
    taken_ = nullptr;
    shown_ = nullptr;
  }

  wl_display* display_;
  wl_surface* surface_;
  wl_event_queue* queue_;
  wl_shm* shm_ = nullptr;
  std::vector<Buffer> buffers_;
  int w_ = 0;
  int h_ = 0;
  Buffer* taken_ = nullptr;
  std::uint64_t shows_ = 0;
  // The last wait ran out: no more waits until the compositor lets go of one.
  bool waitedInVain_ = false;
  std::uint32_t* shown_ = nullptr;
};

}  // namespace

std::unique_ptr<WindowMemory> WaylandMemory(const NativeWindow& window) {
  if (window.wayland == nullptr || window.surface == nullptr) {
    return nullptr;
  }
  auto memory = std::make_unique<CompositorMemory>(static_cast<wl_display*>(window.wayland),
                                                   static_cast<wl_surface*>(window.surface));
  return memory->Open() ? std::move(memory) : nullptr;
}

}  // namespace platform
