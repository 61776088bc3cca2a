// The per-user single-copy lock: where it is made, and that a killed copy
// leaves none behind. Each case runs in a child process of its own, since a
// lock is the process's.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/locks.h"
#include "support/holder_posix.h"
#include "support/test_files.h"

namespace fs = std::filesystem;

namespace {

// A name of this test process's own, so that tests can run side by side.
const std::string kLock = "purumokka-lock-test-" + std::to_string(getpid());

// Runs `body` in a child whose stderr and exit status come back.
struct ChildResult {
  int status = -1;
  std::string said;
};
ChildResult InChild(const std::function<int()>& body) {
  int out[2];
  if (pipe(out) != 0) {
    return {};
  }
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 2);
    _exit(body());
  }
  close(out[1]);
  ChildResult result;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    result.said.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// The lock is made only where no one else can have made it; where it cannot
// be made the caller is told why.
TEST(SingleCopyLockTest, APlaceOthersControlIsNotUsed) {
  struct Case {
    const char* name;
    bool needsRoot;
    std::function<bool(const fs::path& runtime)> prepare;  // false: cannot run here
    platform::LockResult expected;
    const char* said;  // in the problem, or "" for none
  };
  const std::string squatted = "/tmp/" + kLock + "-65534";
  const Case cases[] = {
      {"RuntimeFolderOthersCanWrite", false,
       [](const fs::path& runtime) {
         fs::permissions(runtime, fs::perms::all);
         setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
         return true;
       },
       platform::LockResult::Taken, ""},
      {"TmpFolderSquattedByAnotherUser", true,
       [&](const fs::path&) {
         unsetenv("XDG_RUNTIME_DIR");
         fs::create_directory(squatted);  // made by root, not by the player
         return setgid(65534) == 0 && setuid(65534) == 0;
       },
       platform::LockResult::Unavailable, "not a private folder"},
  };
  for (const Case& c : cases) {
    if (c.needsRoot && geteuid() != 0) {
      continue;
    }
    const testfiles::TempFolder runtime;
    const ChildResult child = InChild([&] {
      if (!c.prepare(runtime.path())) {
        return 77;
      }
      std::string problem;
      const platform::LockResult result = platform::TakeSingleCopyLock(kLock, problem);
      std::error_code unseen;
      const bool lockInRuntime = fs::exists(runtime / (kLock + ".lock"), unseen);
      std::fprintf(stderr, "%s", problem.c_str());
      platform::ReleaseSingleCopyLock();
      return result == c.expected && !lockInRuntime ? 0 : 1;
    });
    if (c.needsRoot) {
      fs::remove(squatted);
    }
    fs::remove_all("/tmp/" + kLock + "-" + std::to_string(geteuid()));
    if (child.status == 77) {
      continue;
    }
    EXPECT_EQ(child.status, 0) << c.name << ": " << child.said;
    if (*c.said != 0) {
      EXPECT_NE(child.said.find(c.said), std::string::npos) << c.name << ": " << child.said;
    }
  }
}

// One copy at a time, and a killed copy leaves no lock behind.
TEST(SingleCopyLockTest, ASecondCopyIsToldUntilTheFirstDiesEvenByKill) {
  const testfiles::TempFolder runtime;
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  testfiles::Holder first([] {
    std::string problem;
    return platform::TakeSingleCopyLock(kLock, problem) == platform::LockResult::Taken ? 'y' : 'n';
  });
  ASSERT_EQ(first.Said(), 'y');
  std::string problem;
  EXPECT_EQ(platform::TakeSingleCopyLock(kLock, problem), platform::LockResult::HeldByOther);
  first.Kill();
  EXPECT_EQ(platform::TakeSingleCopyLock(kLock, problem), platform::LockResult::Taken)
      << "the killed copy's lock is gone with it: " << problem;
  platform::ReleaseSingleCopyLock();
}

}  // namespace
