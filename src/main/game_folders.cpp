#include "main/game_folders.h"

#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// The XDG rules: a relative XDG_DATA_HOME is ignored, and so is a relative HOME.
// A path from the root counts on Windows too, where it has no drive letter.
fs::path PlayerDataFolder(const Surroundings& around) {
  const fs::path xdgDataHome = platform::PathFromUtf8(around.xdgDataHome);
  const fs::path home = platform::PathFromUtf8(around.home);
  if (xdgDataHome.has_root_directory()) {
    return xdgDataHome;
  }
  if (home.has_root_directory()) {
    return home / ".local" / "share";
  }
  return {};
}

}  // namespace

// An installed game (one with no DATA/ beside it, but the installed data
// under its prefix) uses what it installed and the player's data folder,
// wherever it is started: the menu starts it in the home folder, whose DATA/
// and SYSTEM/ are not the game's. The working folder's DATA/ is a portable
// copy's, started in its own folder.
Folders ChooseFolders(const Surroundings& around) {
  const fs::path& exe = around.executableFolder;
  if (!exe.empty() && !around.isFolder(exe / "DATA")) {
    const fs::path installed =
        (exe / ".." / "share" / "games" / "purumokka" / "DATA").lexically_normal();
    if (around.isFolder(installed)) {
      const fs::path player = PlayerDataFolder(around);
      if (player.empty()) {
        return {installed, {}, false};
      }
      return {installed, player / "purumokka" / "SYSTEM", true};
    }
  }
  if (around.isFolder("DATA")) {
    return {"DATA", "SYSTEM", false};
  }
  if (!exe.empty() && around.isFolder(exe / "DATA")) {
    return {exe / "DATA", exe / "SYSTEM", false};
  }
  // Nothing found: the game says which sprite it could not load.
  return {"DATA", "SYSTEM", false};
}
