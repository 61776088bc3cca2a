// A disk that fails the sync of the record's folder after the rename: the
// record is saved, but a power cut may still bring back the one before, and
// the player is told, as of any other save that may be lost. The program's
// own fsync stands in front of the system's (an executable's symbol comes
// first), failing folders with EIO while a test asks it to.
#include <dlfcn.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "record/record_writer.h"
#include "record/score_record.h"
#include "support/test_files.h"

namespace {
std::atomic<bool> failFolderSync{false};
std::atomic<int> folderSyncs{0};
}  // namespace

extern "C" int fsync(int fd) {
  using Fsync = int (*)(int);
  static const auto real = reinterpret_cast<Fsync>(dlsym(RTLD_NEXT, "fsync"));
  struct stat st {};
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ++folderSyncs;
    if (failFolderSync) {
      errno = EIO;
      return -1;
    }
  }
  return real(fd);
}

namespace {

namespace fs = std::filesystem;

TEST(FolderSyncFaultTest, AFailedFolderSyncIsTold) {
  const testfiles::TempFolder folder;
  const fs::path path = folder / "SCORE";
  RecordWriter writer;
  writer.Start(std::make_unique<ScoreRecord>(), path);

  folderSyncs = 0;
  writer.RecordPlay(1, 50);
  writer.Save();
  writer.Flush();
  ASSERT_GT(folderSyncs.load(), 0) << "the save synced no folder, so this test tests nothing";
  EXPECT_TRUE(writer.TakeProblems().empty()) << "a sync that worked is no news";

  failFolderSync = true;
  writer.RecordPlay(2, 70);
  writer.Save();
  writer.Flush();
  failFolderSync = false;
  const std::vector<std::string> problems = writer.TakeProblems();
  ASSERT_EQ(problems.size(), 1u) << "the failed sync of the folder was not told";
  EXPECT_NE(problems[0].find("power cut"), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find(folder.path().string()), std::string::npos) << problems[0];
  EXPECT_NE(problems[0].find(std::strerror(EIO)), std::string::npos) << problems[0];
  EXPECT_EQ(problems[0].find("not saved"), std::string::npos)
      << "the file holds the play: " << problems[0];
  writer.Stop();

  ScoreRecord saved;
  ASSERT_EQ(LoadRecord(saved, path).status, RecordStatus::Loaded);
  EXPECT_EQ(RecordedBest(saved), 70) << "the play is in the file";
}

}  // namespace
