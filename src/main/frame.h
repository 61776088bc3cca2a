// The game's spine: set-up, one frame of the current phase, the transitions
// between phases and the loop that runs until the window closes.
#pragma once

#include <filesystem>

#include "game/game_state.h"
#include "record/record_session.h"

// The game's state, and the record it keeps over the run (its path, whether
// it is kept, its folder's lock and the writer), which the frames reach
// through the record session's own operations.
struct Game {
  GameState state;
  RecordSession record;
  std::filesystem::path dataFolder = "DATA";
  // Steps run so far, and the step after which the phase last changed: how
  // far the game is, for the page's tests.
  long long steps = 0;
  long long phaseChangedAt = 0;
};

enum class SetUpOutcome {
  Running,
  SecondCopy,  // another copy has the record: nothing was set up, nothing is to be said
  Failed,      // the kit could not start, and said why
};

// The record folder's lock, then kit set-up, window, sprites, the attract
// dots, fonts, and the record. A second copy or a failed start touches
// neither the record nor the writer's thread. (The single-copy lock is
// taken before, by the program: one_copy.h.)
SetUpOutcome SetUpGame(Game& game);

// One frame of the current phase, after the loop's present, pump and clear.
void RunFrame(Game& game);

// One step: the window's messages taken, the back buffer cleared, the frame
// of the current phase run, and shown; then what the record's writer
// answered since, when it said a save failed. (The flip that opens each turn of the
// game's loop as designed closes each step here, so that the sleep for the
// next step comes after it, as a display's flip waits for its refresh: a
// frame is on screen as soon as it is drawn.) False once the window has
// closed.
bool GameStep(Game& game);

// One turn of the loop, on every system: the steps due now (none while the
// game is paused), each one a GameStep. False once the window has closed.
// The desktop's loop turns it again and again, sleeping for each step in
// StepsDue; the browser turns it once for each of its frames.
bool LoopTurn(Game& game);

// Set-up, the loop until the window closes, shut-down. Returns the exit
// status: 1 when the game could not start (it said why), else 0. In the
// browser, which calls the game once a frame instead, main_web.cpp does the
// same in its own order.
int RunGame(Game& game);

// Shut-down: the window closed, the last saves finished, the folder's lock
// let go.
void EndGame(Game& game);

// Waits for the saves asked for (a second request to end cuts that short)
// and says why any failed: for a process about to end without RunGame's
// shut-down, as when the display goes away.
void FinishTheRecord(Game& game);
