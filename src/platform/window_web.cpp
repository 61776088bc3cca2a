// The canvas as the game's window: SDL gives the pointer relative to it.
#include "platform/page.h"
#include "platform/window.h"

namespace platform {

// WebGL on a GPU, not on a rasteriser on the processor, where the game's own
// software drawing is quicker.
bool HasGpuDevice() { return page::WebGlOnAGpu(); }

bool CursorInWindow(const NativeWindow&, int&, int&) { return false; }

}  // namespace platform
