// Where no other program can take the game's window away and there is no
// display connection to lose (Windows, where only the game's own thread can
// destroy its window; the page): nothing to watch.
#include "platform/window.h"

namespace platform {

void WatchForLostWindow() {}
void WatchWindow(const NativeWindow&) {}
bool WindowLost() { return false; }
void LetGoOfLostWindow(const NativeWindow&) {}
void WhenDisplayIsLost(void (*)()) {}
void EndIfDisplayIsLost(const NativeWindow&) {}

}  // namespace platform
