// What the window's X11 and Wayland sides share on Linux: the end for a lost
// display, the memory for the window's picture of whichever system the
// window is on, and the graphics device through DRM's device nodes.
#include "platform/window_linux.h"

#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/complaints.h"
#include "platform/endings.h"
#include "platform/window_memory.h"

namespace platform {

namespace {

void (*workBeforeTheEnd)() = nullptr;

}  // namespace

void WhenDisplayIsLost(void (*lastWork)()) { workBeforeTheEnd = lastWork; }

void EndForLostDisplay(const char* name) {
  TakeTheEnd();
  if (workBeforeTheEnd != nullptr) {
    workBeforeTheEnd();
  }
  Complain(std::string("lost the connection to the display ") + name);
  _exit(1);
}

std::unique_ptr<WindowMemory> MemoryForWindow(const NativeWindow& window) {
  return window.wayland != nullptr ? WaylandMemory(window) : X11Memory(window);
}

bool LibrarySurfaceIsShared(const NativeWindow& window) {
  return window.wayland == nullptr && X11OffersSharedMemory(window);
}

bool HasGpuDevice() {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace platform
