// How the game is asked to end from outside its window: signals on POSIX
// systems, where SDL turns only SIGTERM and SIGINT into a quit event.
#pragma once

namespace platform {

// SIGHUP (the terminal or the session closing) and SIGQUIT then only raise a
// flag, which the frame's pump turns into a close, as SDL does with SIGTERM.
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

}  // namespace platform
