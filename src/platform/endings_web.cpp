// Endings in the browser: a tab closes without asking, and sends no signal.
// The page stores a save still pending as it goes (src/web/pre.js).
#include "platform/endings.h"

namespace platform {

void CatchEndingSignals() {}
bool TakeEndingSignal() { return false; }
void EndAtOnceOnSignal(const char*, const char*) {}
void StopEndingAtOnce() {}

void EndSoonAfterASignal(void (*)()) {}
void BeginTheEnd() {}
void TakeTheEnd() {}

}  // namespace platform
