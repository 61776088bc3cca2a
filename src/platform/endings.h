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
// SIGQUIT ends the process at once, by that signal, after `line` on standard
// error. StopEndingAtOnce puts back what was there before.
void EndAtOnceOnSignal(const char* line);
void StopEndingAtOnce();

}  // namespace platform
