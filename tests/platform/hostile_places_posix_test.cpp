// What the game meets where someone or something else set the scene: closed
// standard streams, folders other users control, saves killed half-way, no
// /proc, a path longer than the system takes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/complaints.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// The exit status of `body` run in a child process.
int InChild(const std::function<int()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Started with 0, 1 and 2 closed, the next file opened would take number 2
// and receive the complaints.
TEST(StandardStreamsTest, ClosedOnesAreOpenedOnNullSoNoFileTakesTheirPlace) {
  const testfiles::TempFolder folder;
  const std::string file = (folder / "opened").string();
  EXPECT_EQ(InChild([&] {
              close(0);
              close(1);
              close(2);
              platform::KeepStandardStreamsOpen();
              const int fd = open(file.c_str(), O_WRONLY | O_CREAT, 0600);
              struct stat null {};
              struct stat err {};
              stat("/dev/null", &null);
              const bool errIsNull = fstat(2, &err) == 0 && err.st_rdev == null.st_rdev;
              return fd > 2 && errIsNull ? 0 : 1;
            }),
            0);
}

// An access ACL as setfacl would set it, written straight into the extended
// attribute the kernel reads: version 2, then tag, permissions and id for
// each entry, little-endian. The group bits of the mode become the mask.
struct AclEntry {
  std::uint16_t
      tag;  // 1 the owner, 2 a named user, 4 the group, 8 a named group, 16 the mask, 32 others
  std::uint16_t perm;
  std::uint32_t id;
};

bool SetAcl(const fs::path& folder, const std::vector<AclEntry>& entries) {
  std::vector<unsigned char> bytes = {2, 0, 0, 0};
  for (const AclEntry& e : entries) {
    for (int k = 0; k < 2; ++k) bytes.push_back(static_cast<unsigned char>(e.tag >> (8 * k)));
    for (int k = 0; k < 2; ++k) bytes.push_back(static_cast<unsigned char>(e.perm >> (8 * k)));
    for (int k = 0; k < 4; ++k) bytes.push_back(static_cast<unsigned char>(e.id >> (8 * k)));
  }
  return setxattr(folder.c_str(), "system.posix_acl_access", bytes.data(), bytes.size(), 0) == 0;
}

// What `setfacl -m u:OTHER:rwx` (or g:OTHER:rwx) leaves on a folder of the player's.
std::vector<AclEntry> AclGranting(std::uint16_t tag, std::uint32_t id) {
  std::vector<AclEntry> entries = {{1, 7, 0}, {tag, 7, id}, {4, 5, 0}, {16, 7, 0}, {32, 5, 0}};
  std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.tag < b.tag; });
  return entries;
}

// A folder "acl" under `base` carrying `entries` as its ACL.
fs::path FolderWithAcl(const fs::path& base, const std::vector<AclEntry>& entries) {
  fs::create_directory(base / "acl");
  EXPECT_TRUE(SetAcl(base / "acl", entries)) << std::strerror(errno);
  return base / "acl";
}

// Another user in the user database whose primary group is the player's own,
// without being listed among its members; seen only by `body`, run in a child
// with a passwd file of its own mounted over the system's.
int WithPrimaryGroupShared(const fs::path& scratch, const std::function<int()>& body) {
  const fs::path passwd = scratch / "passwd";
  {
    std::ifstream in("/etc/passwd");
    std::ofstream out(passwd);
    out << in.rdbuf();
    out << "colleague:x:4242:" << getegid() << "::/nonexistent:/usr/sbin/nologin\n";
  }
  const pid_t child = fork();
  if (child == 0) {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount(passwd.c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) != 0) {
      _exit(77);
    }
    _exit(body());
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(RecordFolderTest, OnlyAFolderNobodyElseControlsIsTrusted) {
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<fs::path(const fs::path& base)> make;  // the record folder
    const char* why;                                     // "" when trusted
    bool sharedPrimaryGroup = false;  // another user's primary group is the player's
  };
  const Case cases[] = {
      {"Private", false, [](const fs::path& base) { return base; }, ""},
      {"ThroughALink", false,
       [](const fs::path& base) {
         fs::create_directory(base / "real", base);
         fs::create_directory_symlink(base / "real", base / "link");
         return base / "link";
       },
       ""},
      {"OthersMayWrite", false,
       [](const fs::path& base) {
         fs::create_directory(base / "open");
         fs::permissions(base / "open", fs::perms::all);
         return base / "open";
       },
       "can be changed by other users"},
      {"InsideAFolderOthersMayWrite", false,
       [](const fs::path& base) {
         fs::create_directory(base / "open");
         fs::permissions(base / "open", fs::perms::all);
         fs::create_directory(base / "open" / "SYSTEM");
         fs::permissions(base / "open" / "SYSTEM", fs::perms::owner_all);
         return base / "open" / "SYSTEM";
       },
       "can be changed by other users"},
      {"InsideASharedStickyFolder", false,  // as /tmp, or a shared XDG_DATA_HOME
       [](const fs::path& base) {
         fs::create_directory(base / "shared");
         fs::permissions(base / "shared", fs::perms::all | fs::perms::sticky_bit);
         fs::create_directory(base / "shared" / "SYSTEM");
         fs::permissions(base / "shared" / "SYSTEM", fs::perms::owner_all);
         return base / "shared" / "SYSTEM";
       },
       ""},
      {"MadeByAnotherUser", true,
       [](const fs::path& base) {
         fs::create_directory(base / "theirs");
         EXPECT_EQ(chown((base / "theirs").c_str(), 65534, 65534), 0);
         return base / "theirs";
       },
       "belongs to another user"},
      // The user could rename the player's SYSTEM away and put another in its place.
      {"InsideAnotherUsersFolder", true,
       [](const fs::path& base) {
         fs::create_directories(base / "theirs" / "SYSTEM");
         EXPECT_EQ(chown((base / "theirs").c_str(), 65534, 65534), 0);
         return base / "theirs" / "SYSTEM";
       },
       "belongs to another user"},
      // Judged where the link leads, not where it is.
      {"ThroughALinkIntoAFolderOthersMayWrite", false,
       [](const fs::path& base) {
         fs::create_directories(base / "open" / "SYSTEM");
         fs::permissions(base / "open", fs::perms::all);
         fs::create_directory_symlink(base / "open" / "SYSTEM", base / "link");
         return base / "link";
       },
       "can be changed by other users"},
      {"AnotherGroupMayWrite", true,
       [](const fs::path& base) {
         fs::create_directory(base / "group");
         fs::permissions(base / "group", fs::perms::owner_all | fs::perms::group_all);
         EXPECT_EQ(chown((base / "group").c_str(), -1, 65534), 0);
         return base / "group";
       },
       "can be changed by other users"},
      // root's group is root's alone, as Debian makes every user's.
      {"OnlyThePlayersOwnGroupMayWrite", true,
       [](const fs::path& base) {
         fs::create_directory(base / "group");
         fs::permissions(base / "group", fs::perms::owner_all | fs::perms::group_all);
         EXPECT_EQ(chown((base / "group").c_str(), -1, 0), 0);
         return base / "group";
       },
       ""},
      // Unpacked under a folder with a default ACL for a colleague: the group
      // bits are the ACL's mask, and the colleague may write.
      {"SharedWithAUserThroughAnAcl", false,
       [](const fs::path& base) { return FolderWithAcl(base, AclGranting(2, 65534)); },
       "can be changed by other users"},
      {"SharedWithAGroupThroughAnAcl", false,
       [](const fs::path& base) { return FolderWithAcl(base, AclGranting(8, 65534)); },
       "can be changed by other users"},
      {"AnAclThatOnlyReadsForOthers", false,
       [](const fs::path& base) {
         return FolderWithAcl(base, {{1, 7, 0}, {2, 5, 65534}, {4, 5, 0}, {16, 5, 0}, {32, 5, 0}});
       },
       ""},
      {"AnAclNamingOnlyThePlayer", false,
       [](const fs::path& base) { return FolderWithAcl(base, AclGranting(2, geteuid())); },
       ""},
      {"ThePlayersGroupIsAnotherUsersPrimaryGroup", false,
       [](const fs::path& base) {
         fs::create_directory(base / "group");
         fs::permissions(base / "group", fs::perms::owner_all | fs::perms::group_all);
         return base / "group";
       },
       "can be changed by other users", true},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {
      continue;
    }
    const testfiles::TempFolder base;
    const fs::path folder = c.make(base.path());
    auto judge = [&] {
      std::string problem;
      fs::path real;
      const bool trusted = platform::IsFolderOnlyThisUserControls(folder, problem, &real);
      EXPECT_EQ(trusted, *c.why == 0) << c.name << ": " << problem;
      EXPECT_NE(problem.find(c.why), std::string::npos) << c.name << ": " << problem;
      if (trusted) {
        EXPECT_EQ(real, fs::canonical(folder)) << c.name << ": the path to go on with";
      }
      return ::testing::Test::HasFailure() ? 1 : 0;
    };
    if (!c.sharedPrimaryGroup) {
      judge();
      continue;
    }
    const int status = WithPrimaryGroupShared(base.path(), judge);
    if (status == 77) {
      std::printf("%s: skipped, no mount namespace of our own here\n", c.name);
      continue;
    }
    EXPECT_EQ(status, 0) << c.name;
  }
}

// A kill in the middle of a save can leave its temporary behind: the next
// start removes exactly those, and nothing that merely looks like one.
TEST(LeftoverTest, OnlyTheSavesOwnTemporariesAreRemoved) {
  const testfiles::TempFolder folder;
  const fs::path record = folder / "SCORE.プルモッカ！";
  const std::vector<std::string> leftovers = {"SCORE.プルモッカ！.a1B2c3.tmp",
                                              "SCORE.プルモッカ！.0123abcd.tmp"};
  std::vector<std::string> kept = {
      "SCORE.プルモッカ！",         "SCORE.プルモッカ！.tmp",
      "SCORE.プルモッカ！.abc.tmp", "SCORE.プルモッカ！.a-2c3d.tmp",
      "OTHER.a1B2c3.tmp",           "SCORE.プルモッカ！.a1B2c3.tmp.bak"};
  for (const auto& name : leftovers) testfiles::WriteBytes(folder / name, {1, 2, 3});
  for (const auto& name : kept) testfiles::WriteBytes(folder / name, {1, 2, 3});
  fs::create_directory(folder / "SCORE.プルモッカ！.dir123.tmp");
  fs::create_symlink(folder / "SCORE.プルモッカ！", folder / "SCORE.プルモッカ！.link12.tmp");
  kept.push_back("SCORE.プルモッカ！.dir123.tmp");
  kept.push_back("SCORE.プルモッカ！.link12.tmp");
  if (geteuid() == 0) {
    testfiles::WriteBytes(folder / "SCORE.プルモッカ！.theirs.tmp", {1});
    ASSERT_EQ(chown((folder / "SCORE.プルモッカ！.theirs.tmp").c_str(), 65534, 65534), 0);
    kept.push_back("SCORE.プルモッカ！.theirs.tmp");
  }
  EXPECT_EQ(platform::RemoveLeftoverTemporaries(record), 2);
  for (const auto& name : leftovers) EXPECT_FALSE(fs::exists(folder / name)) << name;
  for (const auto& name : kept) EXPECT_TRUE(fs::exists(fs::symlink_status(folder / name))) << name;
}

// The exit status of `body` run in a child process that sees an empty /proc,
// as in a sandbox without one; 77 when no such child can be made here.
int WithoutProc(const std::function<int()>& body) {
  return InChild([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("none", "/proc", "tmpfs", 0, nullptr) != 0) {
      return 77;
    }
    if (fs::exists("/proc/self/fd")) {
      return 78;
    }
    return body();
  });
}

// In a sandbox without /proc, the unnamed temporary cannot be given a name:
// the save is made in a named one instead.
TEST(NoProcTest, SavesStillReplaceTheFile) {
  const testfiles::TempFolder folder;
  const int unnamed = open(folder.path().c_str(), O_TMPFILE | O_WRONLY, 0600);
  if (unnamed < 0) {
    GTEST_SKIP() << "no unnamed files here: the named ones are used anyway";
  }
  close(unnamed);
  const fs::path record = folder / "SCORE.プルモッカ！";
  const int status = WithoutProc([&] {
    const std::vector<unsigned char> data(1000, 7);
    const platform::WriteResult written =
        platform::ReplaceFileDurably(record, data.data(), data.size());
    if (!written.written) {
      std::fprintf(stderr, "%s\n", written.problem.c_str());
    }
    return written.written ? 0 : 1;
  });
  if (status == 77) {
    GTEST_SKIP() << "no mount namespace of our own here";
  }
  ASSERT_EQ(status, 0);
  EXPECT_EQ(fs::file_size(record), 1000u);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 1) << "no temporary left";
}

// A new record gets the mode a plain write would give it under the umask,
// with /proc or without.
TEST(NoProcTest, ANewRecordTakesTheUmaskAsWithProc) {
  for (const mode_t mask : {077, 022, 027, 002}) {
    for (const bool withProc : {true, false}) {
      const testfiles::TempFolder folder;
      const fs::path record = folder / "SCORE.プルモッカ！";
      auto save = [&] {
        umask(mask);
        const std::vector<unsigned char> data(1000, 7);
        return platform::ReplaceFileDurably(record, data.data(), data.size()).written ? 0 : 1;
      };
      const int status = withProc ? InChild(save) : WithoutProc(save);
      if (status == 77) {
        GTEST_SKIP() << "no mount namespace of our own here";
      }
      ASSERT_EQ(status, 0);
      struct stat st {};
      ASSERT_EQ(stat(record.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask)
          << "umask 0" << std::oct << mask << (withProc ? " with" : " without") << " /proc";
    }
  }
}

// The installed game finds its DATA from the program's own folder.
TEST(NoProcTest, TheProgramsFolderIsStillFound) {
  const fs::path expected = platform::ExecutableFolder();
  ASSERT_FALSE(expected.empty());
  const testfiles::TempFolder folder;
  const fs::path found = folder / "found";
  const int status = WithoutProc([&] {
    std::ofstream(found) << platform::ExecutableFolder().string();
    return 0;
  });
  if (status == 77) {
    GTEST_SKIP() << "no mount namespace of our own here";
  }
  ASSERT_EQ(status, 0);
  std::ifstream in(found);
  std::string said;
  std::getline(in, said);
  EXPECT_EQ(said, expected.string());
}

// The player's data folder is made private only below a folder of the
// player's own: where others could change it, the game refuses it before
// making anything in it, rather than leaving folders behind that it then
// does not trust.
TEST(MakePrivateFolderTest, NothingIsMadeWhereOthersCouldChangeIt) {
  struct Case {
    const char* name;
    fs::perms dataHome;
    const char* why;  // "" when it is made
  };
  const Case cases[] = {
      {"Private", fs::perms::owner_all, ""},
      {"SharedWithTheStickyBit", fs::perms::all | fs::perms::sticky_bit, ""},
      {"OthersMayWrite", fs::perms::all, "can be changed by other users"},
  };
  for (const Case& c : cases) {
    const testfiles::TempFolder base;
    const fs::path dataHome = base / "data";
    fs::create_directory(dataHome);
    fs::permissions(dataHome, c.dataHome);
    std::string problem;
    const bool made = platform::MakePrivateFolder(dataHome / "purumokka" / "SYSTEM", problem);
    EXPECT_EQ(made, *c.why == 0) << c.name << ": " << problem;
    EXPECT_NE(problem.find(c.why), std::string::npos) << c.name << ": " << problem;
    EXPECT_EQ(fs::exists(dataHome / "purumokka"), made) << c.name;
  }
}

// An XDG_DATA_HOME longer than the system takes, or with a name longer than
// a name may be, is refused before a single folder is made, in a sentence of
// reasonable length.
TEST(LongPathTest, IsRefusedBeforeAnythingIsMade) {
  const std::vector<std::function<fs::path(fs::path)>> tooLong = {
      [](fs::path deep) {
        while (deep.native().size() < PATH_MAX + 100) {
          deep /= std::string(200, 'd');
        }
        return deep;
      },
      [](const fs::path& base) { return base / std::string(NAME_MAX + 1, 'n'); },
  };
  for (const auto& dataFolder : tooLong) {
    const testfiles::TempFolder folder;
    std::string problem;
    EXPECT_FALSE(
        platform::MakePrivateFolder(dataFolder(folder.path()) / "purumokka" / "SYSTEM", problem));
    EXPECT_NE(problem.find("too long"), std::string::npos) << problem;
    EXPECT_LT(problem.size(), 200u) << problem;
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), {}), 0) << "made something";
  }
}

}  // namespace
