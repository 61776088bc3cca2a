// The window on a Wayland display. SDL takes a connection the compositor
// broke for a request to quit, which would end the game as a close does,
// silently and with status 0; the client library still knows better.
#include <wayland-client.h>

#include <cstdlib>

#include "platform/window_linux.h"

namespace platform {

void EndIfDisplayIsLost(const NativeWindow& window) {
  auto* display = static_cast<wl_display*>(window.wayland);
  if (display == nullptr || wl_display_get_error(display) == 0) {
    return;
  }
  const char* name = std::getenv("WAYLAND_DISPLAY");
  EndForLostDisplay(name != nullptr && name[0] != 0 ? name : "wayland-0");
}

}  // namespace platform
