// The canvas as the game's window. The browser neither takes it away nor
// loses its display, and SDL gives the pointer relative to the canvas.
#include "platform/page.h"
#include "platform/window.h"

namespace platform {

// WebGL on a GPU, not on a rasteriser on the processor, where the game's own
// software drawing is quicker.
bool HasGpuDevice() { return page::WebGlOnAGpu(); }

bool CursorInWindow(const NativeWindow&, int&, int&) { return false; }
void NameWindowForOlderTools(const NativeWindow&, const char*) {}
void WatchForLostWindow() {}
void WatchWindow(const NativeWindow&) {}
bool WindowLost() { return false; }
void LetGoOfLostWindow(const NativeWindow&) {}
void WhenDisplayIsLost(void (*)()) {}
void EndIfDisplayIsLost(const NativeWindow&) {}

std::unique_ptr<WindowPixels> PixelsForWindow(const NativeWindow&) { return nullptr; }

}  // namespace platform
