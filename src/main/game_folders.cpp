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

Folders ChooseFolders(const Surroundings& around) {
  if (around.isFolder("DATA")) {
    return {"DATA", "SYSTEM", false};
  }
  const fs::path& exe = around.executableFolder;
  if (!exe.empty()) {
    if (around.isFolder(exe / "DATA")) {
      return {exe / "DATA", exe / "SYSTEM", false};
    }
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
  // Nothing found: the game says which sprite it could not load.
  return {"DATA", "SYSTEM", false};
}
