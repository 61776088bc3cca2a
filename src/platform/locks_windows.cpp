// The single-copy lock and folder locks on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/locks.h"
#include "platform/os.h"
#include "platform/utf16.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

HANDLE singleCopyMutex = nullptr;

}  // namespace

// A mutex in the session's own namespace: another user's copy in another
// session does not count, and Windows releases it when the process ends.
LockResult TakeSingleCopyLock(const std::string& name, std::string& problem) {
  const std::wstring lockName = L"Local\\" + os::Wide(name);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, lockName.c_str());
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    if (error == ERROR_ACCESS_DENIED) {
      return LockResult::HeldByOther;  // made by this user's copy at a higher integrity level
    }
    problem = os::Why("cannot make the lock " + os::Utf8(lockName), error);
    return LockResult::Unavailable;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    return LockResult::HeldByOther;
  }
  singleCopyMutex = mutex;
  return LockResult::Taken;
}

void ReleaseSingleCopyLock() {
  if (singleCopyMutex != nullptr) {
    CloseHandle(singleCopyMutex);
    singleCopyMutex = nullptr;
  }
}

// A lock file held open with no sharing: a second open fails until the
// holder closes it, and it goes away with the holder.
FolderLock LockFolder(const fs::path& folder, std::string& problem) {
  const std::wstring path = (folder.empty() ? std::wstring(L".") : folder.native()) + L"\\.lock";
  DWORD error = ERROR_SUCCESS;
  // Access denied is no other copy: a lock file its last holder is deleting
  // (gone in a moment), or one left behind read-only (its attribute is taken
  // away). Only a sharing violation means another copy holds it.
  for (int attempt = 0; attempt < 40; ++attempt) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      return {LockResult::Taken, reinterpret_cast<std::intptr_t>(file), {}};
    }
    error = GetLastError();
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) {
      return {LockResult::HeldByOther, -1, {}};
    }
    if (error != ERROR_ACCESS_DENIED) {
      break;
    }
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      if (!SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY)) {
        error = GetLastError();
        break;
      }
    } else if (attributes != INVALID_FILE_ATTRIBUTES) {
      Sleep(25);
    }
  }
  problem = os::Why("cannot lock " + os::Utf8(path), error);
  return {LockResult::Unavailable, -1, {}};
}

void ReleaseFolderLock(FolderLock& lock) {
  if (lock.handle != -1) {
    CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
  }
  lock = FolderLock{};
}

}  // namespace platform
