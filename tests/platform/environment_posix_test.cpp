// What the game meets around it on a POSIX system before it reads or saves
// anything: standard streams a launcher closed, record folders other users
// could plant files in, and a data folder whose path is longer than the
// system takes. Cases that need another user run only as root.
#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/text.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kOtherUser = 65534;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// A launcher may start the game with some of descriptors 0 to 2 closed; the
// next file the game opened would take the number, and a complaint on stderr
// would be written into it (once, the display's connection).
TEST(StandardStreamsTest, ClosedOnesAreOpenedOnTheNullDeviceAndOpenOnesKept) {
  struct stat null {};
  ASSERT_EQ(stat("/dev/null", &null), 0);
  const std::vector<std::vector<int>> closings = {{0, 1, 2}, {1, 2}, {2}, {0}, {}};
  for (const std::vector<int>& closed : closings) {
    std::string which;
    for (int fd : closed) which += std::to_string(fd);
    const testfiles::TempFolder folder;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The standard streams as they were, for those left open.
      struct stat before[3]{};
      for (int fd = 0; fd <= 2; ++fd) fstat(fd, &before[fd]);
      for (int fd : closed) close(fd);
      platform::OpenClosedStandardStreams();
      int result = 0;
      for (int fd = 0; fd <= 2; ++fd) {
        const bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
        struct stat now {};
        if (fstat(fd, &now) != 0 || !SameFile(now, wasClosed ? null : before[fd])) {
          result |= 1 << fd;
        }
      }
      const fs::path opened = folder / "opened";
      const int fd = open(opened.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
      if (fd <= 2) {
        result |= 8;
      }
      if (!closed.empty() && closed.back() == 2) {
        platform::Complain("a complaint");
      }
      struct stat st {};
      if (stat(opened.c_str(), &st) != 0 || st.st_size != 0) {
        result |= 16;
      }
      _exit(result);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "closed " << which;
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "closed " << which << ": bits 0-2 a stream not as expected, 8 a new file took a "
        << "standard number, 16 the complaint went into it";
  }
}

// The user's own private group (Debian makes one per user) lets nobody else
// write; any other group does.
bool GroupIsOnlyMine(gid_t gid) {
  const passwd* user = getpwuid(geteuid());
  const group* grp = getgrgid(gid);
  if (user == nullptr || grp == nullptr || user->pw_gid != gid ||
      std::strcmp(user->pw_name, grp->gr_name) != 0) {
    return false;
  }
  for (char** member = grp->gr_mem; *member != nullptr; ++member) {
    if (std::strcmp(*member, user->pw_name) != 0) return false;
  }
  return true;
}

// Where the installed game keeps its record: a data folder, maybe shared by
// several users, then purumokka/SYSTEM in it. A folder is the player's own
// only when nobody else can put a file in it or swap it or a folder above it.
TEST(OwnFolderTest, OnlyAFolderNobodyElseCanPlantFilesInIsOwn) {
  struct Case {
    const char* name;
    bool needsRoot;  // another user's folders, or another group
    // Given the data folder and the record's folder (both made, 0700); false
    // skips the case here.
    std::function<bool(const fs::path& share, const fs::path& system)> prepare;
    bool own;
    const char* said;  // in the problem when not own
  };
  auto mode = [](const fs::path& p, mode_t m) { return chmod(p.c_str(), m) == 0; };
  auto owner = [](const fs::path& p, uid_t uid) { return lchown(p.c_str(), uid, -1) == 0; };
  const Case cases[] = {
      {"PrivateFolderInASharedStickyOne", false,
       [&](auto& share, auto&) { return mode(share, 01777); }, true, ""},
      {"StickyFolderOthersMayWriteIn", false,
       [&](auto&, auto& system) { return mode(system, 01777); }, true, ""},
      {"OthersMayWrite", false, [&](auto&, auto& system) { return mode(system, 0777); }, false,
       "others may write"},
      {"OthersMayWriteInAFolderAbove", false, [&](auto& share, auto&) { return mode(share, 0777); },
       false, "others may write"},
      {"MadeFirstByAnotherUser", true,
       [&](auto& share, auto& system) {
         return mode(share, 01777) && mode(system, 0777) && owner(system, kOtherUser) &&
                owner(system.parent_path(), kOtherUser);
       },
       false, "another user"},
      {"AnotherUsersFolderAbove", true,
       [&](auto&, auto& system) { return owner(system.parent_path(), kOtherUser); }, false,
       "another user"},
      {"AnotherGroupMayWrite", true,
       [&](auto&, auto& system) {
         return mode(system, 0770) && lchown(system.c_str(), -1, kOtherUser) == 0;
       },
       false, "others may write"},
      {"OnlyThePlayersOwnGroupMayWrite", false,
       [&](auto&, auto& system) {
         return GroupIsOnlyMine(getegid()) && mode(system, 0770) &&
                lchown(system.c_str(), -1, getegid()) == 0;
       },
       true, ""},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {
      continue;
    }
    const testfiles::TempFolder temp;
    const fs::path share = temp / "share";
    const fs::path system = share / "purumokka" / "SYSTEM";
    fs::create_directories(system);
    for (const fs::path& p : {share, system.parent_path(), system}) chmod(p.c_str(), 0700);
    if (!c.prepare(share, system)) {
      continue;
    }
    fs::path real;
    std::string problem;
    EXPECT_EQ(platform::IsOwnFolder(system, real, problem), c.own) << c.name << ": " << problem;
    if (c.own) {
      EXPECT_EQ(real, fs::canonical(system)) << c.name;
    } else {
      EXPECT_NE(problem.find(c.said), std::string::npos) << c.name << ": " << problem;
    }
  }
}

// A record folder reached through a link counts where the link leads: the
// folders on the way there are the ones others must not control.
TEST(OwnFolderTest, ALinkedFolderIsJudgedByItsRealPath) {
  const testfiles::TempFolder temp;
  fs::create_directories(temp / "mine" / "SYSTEM");
  fs::create_directories(temp / "open" / "SYSTEM");
  chmod((temp / "mine").c_str(), 0700);
  chmod((temp / "open").c_str(), 0777);  // anyone may swap its SYSTEM for something else
  fs::create_directory_symlink(temp / "mine" / "SYSTEM", temp / "to-mine");
  fs::create_directory_symlink(temp / "open" / "SYSTEM", temp / "to-open");
  fs::path real;
  std::string problem;
  EXPECT_TRUE(platform::IsOwnFolder(temp / "to-mine", real, problem)) << problem;
  EXPECT_EQ(real, fs::canonical(temp / "mine" / "SYSTEM"));
  EXPECT_FALSE(platform::IsOwnFolder(temp / "to-open", real, problem));
  EXPECT_NE(problem.find((temp / "open").string()), std::string::npos) << problem;
}

// An XDG_DATA_HOME longer than the system takes is refused before a single
// folder is made, in a line a player can read.
TEST(MakePrivateFolderTest, APathTooLongMakesNothingAndSaysSoBriefly) {
  struct Case {
    const char* name;
    std::function<fs::path(fs::path data)> folder;  // given the data folder's parent
  };
  const Case cases[] = {
      {"LongerThanAPath",
       [](fs::path data) {
         while (data.native().size() < PATH_MAX + 100) data /= std::string(200, 'd');
         return data / "purumokka" / "SYSTEM";
       }},
      {"ANameLongerThanAName",
       [](const fs::path& data) {
         return data / std::string(NAME_MAX + 1, 'n') / "purumokka" / "SYSTEM";
       }},
      {"ShortEnough", [](const fs::path& data) { return data / "share" / "purumokka" / "SYSTEM"; }},
  };
  for (const Case& c : cases) {
    const testfiles::TempFolder temp;
    std::string problem;
    const bool made = platform::MakePrivateFolder(c.folder(temp.path()), problem);
    if (std::string(c.name) == "ShortEnough") {
      EXPECT_TRUE(made) << problem;
      continue;
    }
    EXPECT_FALSE(made) << c.name;
    EXPECT_TRUE(fs::is_empty(temp.path())) << c.name << ": folders were made";
    EXPECT_NE(problem.find("too long"), std::string::npos) << c.name << ": " << problem;
    EXPECT_LT(problem.size(), 200u) << c.name << ": " << problem;
  }
}

}  // namespace
