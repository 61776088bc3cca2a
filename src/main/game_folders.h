// Where the game finds DATA/ and keeps SYSTEM/: a copy started in its own
// folder, a build run from elsewhere, or an installed game whose record lives
// in the player's data folder.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

struct Folders {
  std::filesystem::path data;
  std::filesystem::path system;  // empty when the player has no folder to keep a record in
  bool makeSystem = false;       // the per-player SYSTEM is made at the first start
};

// What the choice depends on, gathered by the caller.
struct Surroundings {
  std::function<bool(const std::filesystem::path&)> isFolder;
  std::filesystem::path executableFolder;  // its real path; empty when unknown
  std::string xdgDataHome;                 // as the environment has it, "" when unset
  std::string home;                        // the player's home folder, "" when unknown
};

Folders ChooseFolders(const Surroundings& around);
