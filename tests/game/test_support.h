// Running the game frame by frame against the recording kit.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "main/frame.h"
#include "recording_kit.h"
#include "support/test_files.h"

// A fresh game after set-up, with its record in a temporary folder of its own.
class GameTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // One pass of the loop: present, pump, clear (which forgets the last
  // frame's calls), then the phase's frame.
  void Frame();
  void Frames(int n);
  // From the title into the first play, with Return held for one frame.
  void StartPlay();
  // Plays until the first hit, with the cursor on the dots' corner.
  void PlayUntilHit();
  // The record file's integers once every save asked for so far is written.
  std::vector<std::int32_t> SavedInts();

  testfiles::TempFolder folder;  // outlives the game, which may still be saving into it
  std::unique_ptr<Game> game = std::make_unique<Game>();
  GameState& g = game->state;
};

// A game in its first play, the cursor in the middle of the field.
class InPlayTest : public GameTest {
 protected:
  void SetUp() override;
};

// A game played from its title through hits and retries, in frame_test.cpp
// and frame_desktop_test.cpp alike.
class ScriptedPlayTest : public GameTest {};

// A field where no dot can reach the player in the middle for a while.
void ParkDotsFarAway(GameState& g);

// A record file holding a best score and a play count, every other integer 0.
void WriteRecord(const std::filesystem::path& path, int best, int playCount);
