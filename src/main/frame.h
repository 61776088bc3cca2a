// The game's spine: set-up, one frame of the current phase, the transitions
// between phases and the loop that runs until the window closes.
#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "game/game_state.h"
#include "record/record_writer.h"
#include "record/score_record.h"

struct Game {
  GameState state;
  // Holds the record once it is loaded, and saves it beside the frame loop.
  RecordWriter saver;
  std::filesystem::path dataFolder = "DATA";
  std::filesystem::path recordPath = u8"SYSTEM/SCORE.プルモッカ！";
  // False when a record is there but could not be read: saving would wipe
  // the player's history, so this run plays on without saving.
  bool keepRecord = true;
  std::set<std::string> told;  // problems already told on stderr
};

// Kit set-up, window, sprites, the attract dots, fonts, then the record.
void SetUpGame(Game& game);

// One frame of the current phase, after the loop's present, pump and clear.
void RunFrame(Game& game);

// Set-up, the loop until the window closes, shut-down. Returns the exit
// status: 1 when the game could not start (it said why), else 0.
int RunGame(Game& game);

// The transitions, as RunFrame takes them.
void StartFirstPlay(GameState& g);
void EndPlay(Game& game);
void Retry(Game& game);
