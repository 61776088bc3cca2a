// Where the window system shares no memory with the game for its frame
// (Windows, the browser): the frame goes through the display library.
#include "platform/window_memory.h"

namespace platform {

std::unique_ptr<WindowMemory> MemoryForWindow(const NativeWindow&) { return nullptr; }

}  // namespace platform
