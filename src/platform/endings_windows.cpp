// Windows sends a program with a window no signals: it is ended through its
// window, or killed.
#include "platform/endings.h"

namespace platform {

void CatchEndingSignals() {}

bool TakeEndingSignal() { return false; }

void EndAtOnceOnSignal(const char*, const char*) {}

void StopEndingAtOnce() {}

void NoteSavesInFile(bool) {}

void EndSoonAfterASignal(void (*)()) {}
void BeginTheEnd() {}
void TakeTheEnd() {}

}  // namespace platform
