// The window on Linux: the cursor through X11, and the graphics device
// through DRM's device nodes.
#include <X11/Xlib.h>

#include <filesystem>
#include <string>

#include "platform/window.h"

namespace fs = std::filesystem;

namespace platform {

bool HasGpuDevice() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) {
      return true;
    }
  }
  return false;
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
