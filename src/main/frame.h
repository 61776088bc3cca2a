// The game's spine: set-up, one frame of the current phase, the transitions
// between phases and the loop that runs until the window closes.
#pragma once

#include <filesystem>
#include <memory>

#include "main/game_state.h"
#include "record/score_record.h"

inline const std::filesystem::path kRecordPath = "SYSTEM/SCORE.プルモッカ！";

struct Game {
  GameState state;
  std::unique_ptr<ScoreRecord> record = std::make_unique<ScoreRecord>();
  std::filesystem::path recordPath = kRecordPath;
};

// Kit set-up, window, sprites, the attract dots, fonts, then the record.
void SetUpGame(Game& game);

// One frame of the current phase, after the loop's present, pump and clear.
void RunFrame(Game& game);

// Set-up, the loop until the window closes, shut-down. Returns the exit status.
int RunGame(Game& game);

// The transitions, as RunFrame takes them.
void StartFirstPlay(GameState& g);
void EndPlay(Game& game);
void Retry(Game& game);
