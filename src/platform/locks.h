// One copy of the game at a time, and one copy per record folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace platform {

enum class LockResult {
  Taken,        // this is the only copy; the lock is held until the process ends
  HeldByOther,  // another copy holds it
  Unavailable,  // no lock could be made here; `problem` says why
};

// The per-user lock that keeps a second copy from starting, held until it is
// released or the process ends (a killed process releases it too). `name`
// names the lock: plain letters, digits and dashes.
LockResult TakeSingleCopyLock(const std::string& name, std::string& problem);
void ReleaseSingleCopyLock();

// An exclusive lock on a folder, so that two copies never share one record,
// whatever session each runs in. Held until released or the process ends.
struct FolderLock {
  LockResult result = LockResult::Unavailable;
  std::intptr_t handle = -1;
  std::string file;  // the lock file, where the system has one to remove
};
FolderLock LockFolder(const std::filesystem::path& folder, std::string& problem);
void ReleaseFolderLock(FolderLock& lock);

}  // namespace platform
