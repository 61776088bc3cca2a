// The single-copy lock and folder locks on Linux (and other POSIX systems):
// flock on a descriptor, which the system drops when the process ends.
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/locks.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// A folder only this user can have made and only this user can write in.
bool IsPrivateFolder(const fs::path& folder) {
  struct stat st {};
  return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
         (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int singleCopyFd = -1;

LockResult LockDescriptor(int fd, const std::string& what, std::string& problem) {
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    return LockResult::Taken;  // the descriptor stays open while the lock is held
  }
  const int error = errno;
  close(fd);
  if (error == EWOULDBLOCK) {
    return LockResult::HeldByOther;
  }
  problem = os::Why("cannot lock " + what, error);
  return LockResult::Unavailable;
}

}  // namespace

// The lock lives in the user's runtime folder, or in a private folder in /tmp
// made for it. Either way only this user can have made it: in a shared /tmp
// anyone could otherwise take the name first.
LockResult TakeSingleCopyLock(const std::string& name, std::string& problem) {
  fs::path folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
      runtime != nullptr && runtime[0] == '/' && IsPrivateFolder(runtime)) {
    folder = runtime;
  } else {
    folder = "/tmp/" + name + "-" + std::to_string(geteuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = os::Why("cannot make " + folder.string(), errno);
      return LockResult::Unavailable;
    }
    if (!IsPrivateFolder(folder)) {
      problem = folder.string() + " is not a private folder of this user";
      return LockResult::Unavailable;
    }
  }
  const fs::path path = folder / (name + ".lock");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
  if (fd < 0) {
    problem = os::Why("cannot open " + path.string(), errno);
    return LockResult::Unavailable;
  }
  const LockResult result = LockDescriptor(fd, path.string(), problem);
  if (result == LockResult::Taken) {
    singleCopyFd = fd;
  }
  return result;
}

void ReleaseSingleCopyLock() {
  if (singleCopyFd >= 0) {
    close(singleCopyFd);
    singleCopyFd = -1;
  }
}

// The folder's lock is a lock file of the player's own in it, not the folder
// itself: anyone who can read the folder can lock the folder, and a co-user
// would then keep the player's game from starting. Only the player can open
// a 0600 file of the player's. The file goes when the lock is let go; a copy
// that opened it just before then finds, once it holds the lock, that the
// name is no longer its file, and opens it again.
FolderLock LockFolder(const fs::path& folder, std::string& problem) {
  const fs::path path = (folder.empty() ? fs::path(".") : folder) / ".lock";
  for (int attempt = 0; attempt < 10; ++attempt) {
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    if (fd < 0) {
      problem = os::Why("cannot open " + path.string(), errno);
      return {LockResult::Unavailable, -1, {}};
    }
    struct stat held {};
    if (fstat(fd, &held) != 0 || !S_ISREG(held.st_mode) || held.st_uid != geteuid()) {
      close(fd);
      problem = path.string() + " is not a lock file of this user";
      return {LockResult::Unavailable, -1, {}};
    }
    const LockResult result = LockDescriptor(fd, path.string(), problem);
    if (result != LockResult::Taken) {
      return {result, -1, {}};
    }
    struct stat named {};
    if (lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      return {LockResult::Taken, fd, path.string()};
    }
    close(fd);
  }
  problem = "cannot lock " + path.string() + ": it keeps being replaced";
  return {LockResult::Unavailable, -1, {}};
}

void ReleaseFolderLock(FolderLock& lock) {
  if (lock.handle >= 0) {
    unlink(lock.file.c_str());  // while held, so that no one else's lock goes with it
    close(static_cast<int>(lock.handle));
  }
  lock = FolderLock{};
}

}  // namespace platform
