// The game's spine: set-up, one frame of the current phase, the transitions
// between phases and the loop that runs until the window closes.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "game/game_state.h"
#include "platform/locks.h"
#include "record/record_writer.h"
#include "record/score_record.h"

struct Game {
  Game() = default;
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;
  ~Game();  // lets go of the locks

  GameState state;
  // Holds the record once it is loaded, and saves it beside the frame loop.
  RecordWriter saver;
  std::filesystem::path dataFolder = "DATA";
  std::filesystem::path recordPath = u8"SYSTEM/SCORE.プルモッカ！";
  // False when a record is there but could not be read: saving would wipe
  // the player's history, so this run plays on without saving.
  bool keepRecord = true;
  std::set<std::string> told;       // problems already told on stderr
  bool hadRecordFolder = false;     // the record's folder was there at the start
  bool shownRecordProblem = false;  // a problem with the record was shown to the player

  // The per-user lock that keeps a second copy from starting; "" takes none
  // (the tests, which run side by side).
  std::string singleCopyLock;
  bool holdsSingleCopyLock = false;
  // Steps run so far, and the step after which the phase last changed: how
  // far the game is, for the page's tests.
  long long steps = 0;
  long long phaseChangedAt = 0;
  // Two copies must never share one record, whatever session each runs in.
  platform::FolderLock recordFolderLock;
};

enum class SetUpOutcome {
  Running,
  SecondCopy,  // another copy runs: nothing was set up, nothing is to be said
  Failed,      // the kit could not start, and said why
};

// The locks, then kit set-up, window, sprites, the attract dots, fonts, and
// the record. A second copy or a failed start touches neither the record nor
// the writer's thread.
SetUpOutcome SetUpGame(Game& game);

// One frame of the current phase, after the loop's present, pump and clear.
void RunFrame(Game& game);

// One step: the last frame shown, the window's messages taken, the next
// frame run. False once the window has closed.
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

// Shut-down: the window closed, the last saves finished, the locks let go.
void EndGame(Game& game);

// Waits for the saves asked for (a second request to end cuts that short)
// and says why any failed: for a process about to end without RunGame's
// shut-down, as when the display goes away.
void FinishTheRecord(Game& game);

// The transitions, as RunFrame takes them.
void StartFirstPlay(GameState& g);
void EndPlay(Game& game);
void Retry(Game& game);
