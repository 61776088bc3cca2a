#include "main/game_folders.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Rows fill this by position, so a new field or a changed order affects each of them. The name
// becomes part of the test's name and must be unique, with letters, digits or underscores only.
struct FolderCase {
  const char* name;
  std::vector<fs::path> folders;  // the folders that exist; "DATA" is the working folder's
  // The folder holding the executable, not its file; empty when unknown.
  const char* exe;
  const char* xdgDataHome;
  const char* home;
  const char* data;  // expected
  const char* system;
  // True only where the data is the shared copy and a player's folder could be worked out.
  bool makeSystem;
};

class FolderChoiceTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FolderChoiceTest, PicksDataAndSystem) {
  const FolderCase& c = GetParam();
  // Paths match element by element with nothing resolved: from /opt/p, the shared folder must be
  // asked for as /opt/share/games/purumokka/DATA, not through "..".
  const std::set<fs::path> folders(c.folders.begin(), c.folders.end());
  const Folders chosen = ChooseFolders(
      {[&](const fs::path& p) { return folders.count(p) > 0; }, c.exe, c.xdgDataHome, c.home});
  EXPECT_EQ(chosen.data, fs::path(c.data));
  EXPECT_EQ(chosen.system, fs::path(c.system));
  EXPECT_EQ(chosen.makeSystem, c.makeSystem);
}

constexpr const char* kShare = "/usr/share/games/purumokka/DATA";

INSTANTIATE_TEST_SUITE_P(
    Layouts, FolderChoiceTest,
    ::testing::Values(
        // A copy started in its own folder wins over the executable's and makes nothing.
        FolderCase{"WorkingFolder",
                   {"DATA", "/opt/p/DATA"},
                   "/opt/p",
                   "/x",
                   "/h",
                   "DATA",
                   "SYSTEM",
                   false},
        // The installed game started from the menu, in a home with a DATA/ (and a
        // SYSTEM/) of the player's own: not the game's data, not its record.
        FolderCase{"InstalledStartedInAFolderWithData",
                   {"DATA", kShare},
                   "/usr/games",
                   "/x",
                   "/h",
                   kShare,
                   "/x/purumokka/SYSTEM",
                   true},
        FolderCase{"BesideExecutable",
                   {"/opt/p/DATA", "/opt/share/games/purumokka/DATA"},
                   "/opt/p",
                   "/x",
                   "/h",
                   "/opt/p/DATA",
                   "/opt/p/SYSTEM",
                   false},
        FolderCase{"Installed",
                   {kShare},
                   "/usr/games",
                   "/x/data",
                   "/h",
                   kShare,
                   "/x/data/purumokka/SYSTEM",
                   true},
        FolderCase{"InstalledElsewhere",
                   {"/h/opt/share/games/purumokka/DATA"},
                   "/h/opt/games",
                   "",
                   "/h",
                   "/h/opt/share/games/purumokka/DATA",
                   "/h/.local/share/purumokka/SYSTEM",
                   true},
        // As the XDG rules say: an empty or relative XDG_DATA_HOME counts as unset.
        FolderCase{"XdgEmpty",
                   {kShare},
                   "/usr/games",
                   "",
                   "/home/p",
                   kShare,
                   "/home/p/.local/share/purumokka/SYSTEM",
                   true},
        FolderCase{"XdgRelative",
                   {kShare},
                   "/usr/games",
                   "data",
                   "/home/p",
                   kShare,
                   "/home/p/.local/share/purumokka/SYSTEM",
                   true},
        FolderCase{"NoPlayerFolder", {kShare}, "/usr/games", "data", "home/p", kShare, "", false},
        // Nothing found: the portable paths, and the game says which sprite is missing.
        FolderCase{"NothingFound",
                   {"/usr/share/games/DATA"},
                   "/usr/games",
                   "/x",
                   "/h",
                   "DATA",
                   "SYSTEM",
                   false},
        FolderCase{
            "ExecutableUnknown", {kShare, "/DATA"}, "", "/x", "/h", "DATA", "SYSTEM", false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
