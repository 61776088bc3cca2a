// Where no other program can take the game's window away and there is no
// display connection to lose (Windows, where only the game's own thread can
// destroy its window; the page): nothing to watch. Nor does the window system
// share memory with the game for its frame: it goes through the display
// library.
#include "platform/window_memory.h"

namespace platform {

std::unique_ptr<WindowMemory> MemoryForWindow(const NativeWindow&) { return nullptr; }
bool LibrarySurfaceIsShared(const NativeWindow&) { return false; }

void NameWindowForOlderTools(const NativeWindow&, const char*) {}
void WatchForLostWindow() {}
void WatchWindow(const NativeWindow&) {}
bool WindowLost() { return false; }
void LetGoOfLostWindow(const NativeWindow&) {}
void WhenDisplayIsLost(void (*)()) {}
void EndIfDisplayIsLost(const NativeWindow&) {}

}  // namespace platform
