// How the game is asked to end from outside its window: signals on POSIX
// systems.
#pragma once

namespace platform {

// SIGTERM, SIGINT, SIGHUP (the terminal or the session closing) and SIGQUIT
// then only raise a flag, which the frame's pump turns into a close. Called
// before the display library starts, which then leaves them to the game.
// SIGPIPE and SIGXFSZ are ignored: the write that met them fails instead.
// Windows has none of them: nothing to do there.
void CatchEndingSignals();
// Whether one came since the last call.
bool TakeEndingSignal();

// While the last save is being finished: another SIGTERM, SIGINT, SIGHUP or
// SIGQUIT ends the process at once, by that signal, after `notSaved` on
// standard error, or after `saved` once the saves are in their file (see
// NoteSavesInFile). StopEndingAtOnce puts back what was there before.
void EndAtOnceOnSignal(const char* notSaved, const char* saved);
void StopEndingAtOnce();

// Whether every save asked for is in its file, with only the sync of its
// folder left to wait for. From any thread.
void NoteSavesInFile(bool inFile);

// A display server that is stopped can hold the game inside its display
// library for ever, in a frame or in the window's shut-down. So, from the
// first ending signal, the game has a moment to leave its loop, and one more
// once it is closing its window (BeginTheEnd); then `lastWork` (which
// finishes the record, and may wait for the disk) runs on a thread of its
// own, and the process ends with 0 without closing its window.
void EndSoonAfterASignal(void (*lastWork)());

// On the game's own thread: before it closes its window, and before it
// finishes the record itself. Each returns at once, unless
// EndSoonAfterASignal's thread has begun finishing the record; then never,
// as that thread ends the process.
void BeginTheEnd();
void TakeTheEnd();

}  // namespace platform
