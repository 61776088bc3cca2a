// Files on Windows: the primitives under files.cpp, and large allocations.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwchar>
#include <new>
#include <random>

#include "platform/files.h"
#include "platform/files_os.h"

namespace fs = std::filesystem;

namespace platform {

namespace os {

namespace {

// INVALID_HANDLE_VALUE becomes kNoFile through these casts, so a CreateFileW result can go
// straight into File and IsOpen tells whether it worked.
HANDLE H(Native file) { return reinterpret_cast<HANDLE>(file); }
Native N(HANDLE file) { return reinterpret_cast<Native>(file); }

// The file a symbolic link leads to, when the path is one.
fs::path FollowLink(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // A path with nothing at it, or with no reparse point, comes back unchanged, so a file that does
  // not exist yet keeps its name.
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  // Asking for no access is enough to query the name. The open goes through the link to its
  // target; when the target is missing it fails, and the link's own path is returned.
  File file(N(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!file.IsOpen()) {
    return path;
  }
  std::wstring real(MAX_PATH, L'\0');
  DWORD n =
      GetFinalPathNameByHandleW(H(file.Get()), real.data(), static_cast<DWORD>(real.size()), 0);
  // The call returns the length without the terminator when the name fits, but the size with it
  // when it does not. A name of 300 characters gives 301 against the 260 first offered; the second
  // call then returns 300, below 301, and passes the check.
  if (n >= real.size()) {
    real.resize(n);
    n = GetFinalPathNameByHandleW(H(file.Get()), real.data(), static_cast<DWORD>(real.size()), 0);
  }
  if (n == 0 || n >= real.size()) {
    return path;
  }
  real.resize(n);
  return real;
}

}  // namespace

bool Close(Native file) { return CloseHandle(H(file)) != 0; }

// Pipes, consoles and devices are refused, as are folders.
Opened OpenForReading(const fs::path& path, Native& file, std::uint64_t& size, Error& error) {
  // Without FILE_FLAG_BACKUP_SEMANTICS a folder could not be opened at all and would come out as
  // CannotOpen; with it, the attribute check below reports NotRegular.
  File opened(N(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr)));
  if (!opened.IsOpen()) {
    error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
                   error == ERROR_INVALID_NAME
               ? Opened::Missing
               : Opened::CannotOpen;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(H(opened.Get())) != FILE_TYPE_DISK ||
      !GetFileInformationByHandle(H(opened.Get()), &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Opened::NotRegular;
  }
  // Widened before the shift, since a DWORD has only 32 bits: high 1 and low 5 give 4294967301.
  size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  file = opened.Release();
  return Opened::Yes;
}

bool ReadSome(Native file, unsigned char* at, std::size_t size, std::size_t& got) {
  // ReadFile counts in 32 bits. Uncapped, a request of exactly 4 GiB would become 0 and look like
  // the end of the file.
  const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
  DWORD n = 0;
  if (!ReadFile(H(file), at, chunk, &n, nullptr)) {
    return false;
  }
  got = n;
  return true;
}

bool FollowLinks(fs::path& path, std::string&) {
  path = FollowLink(path);
  return true;
}

Found Examine(const fs::path& target, Permissions& old, Error& error) {
  const DWORD attributes = GetFileAttributesW(target.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Found::Nothing
                                                                          : Found::CannotExamine;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return Found::NotRegular;
  }
  // GetFileAttributesW succeeded, so there is no system error to fetch; the one set here is what
  // IsDenied recognises.
  if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
    error = ERROR_ACCESS_DENIED;
    return Found::CannotWrite;
  }
  // Opened only to learn whether writing is allowed: OPEN_EXISTING leaves the contents alone, and
  // the probe closes on return.
  File probe(N(CreateFileW(target.c_str(), GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)));
  if (!probe.IsOpen()) {
    error = GetLastError();
    return Found::CannotWrite;
  }
  if (GetFileType(H(probe.Get())) != FILE_TYPE_DISK) {
    return Found::NotRegular;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  // If this query fails, `links` keeps the value the caller passed in.
  if (GetFileInformationByHandle(H(probe.Get()), &info)) {
    old.links = info.nNumberOfLinks;
  }
  return Found::RegularFile;
}

// A new file under a fresh random name, made only if nothing is there.
Native MakeTemporary(const fs::path& target, bool, fs::path& named, Error& error) {
  std::random_device entropy;
  // Starts the loop, which goes on only while a name is taken; another error ends it at once. On
  // success `error` means nothing.
  error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    wchar_t suffix[24];
    // Eight hex digits, zero-padded: 0x1a2b turns save.dat into save.dat.00001a2b.tmp, in the same
    // folder.
    std::swprintf(suffix, 24, L".%08x.tmp", static_cast<unsigned>(entropy()));
    const fs::path candidate = target.native() + suffix;
    // Share mode 0 keeps everyone else out while the handle is open, so it must be closed before
    // Rename can move the file.
    const HANDLE file = CreateFileW(candidate.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      named = candidate;
      return N(file);
    }
    error = GetLastError();
  }
  return kNoFile;
}

bool IsDenied(Error error) { return error == ERROR_ACCESS_DENIED; }

Native OpenToRewrite(const fs::path& target) {
  // The old length stays, so shorter new contents need Truncate to drop the tail. Others may read
  // meanwhile, but not write.
  return N(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr));
}

// A new file takes its folder's permissions, as the old one did; a read-only
// file was refused before.
void KeepPermissions(Native, const Permissions*) {}

bool WriteAll(Native file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(H(file), data, chunk, &written, nullptr)) {
      return false;
    }
    // Advances by what was really written; 3 GiB takes at least three rounds.
    data += written;
    size -= written;
  }
  return true;
}

bool Truncate(Native file, std::size_t size) {
  LARGE_INTEGER end;
  end.QuadPart = static_cast<LONGLONG>(size);
  // SetEndOfFile cuts or extends at the file pointer, which is left there, at `size`.
  return SetFilePointerEx(H(file), end, nullptr, FILE_BEGIN) && SetEndOfFile(H(file));
}

bool Flush(Native file) { return FlushFileBuffers(H(file)) != 0; }

// Files under the player's profile or beside the game are the player's.
bool OwnedByThisUser(const fs::path&) { return true; }

// MakeTemporary always names the file here.
bool NameTemporary(Native, const fs::path&, fs::path&) {
  SetLastError(ERROR_NOT_SUPPORTED);
  return false;
}

bool Rename(const fs::path& from, const fs::path& to) {
  // Without MOVEFILE_COPY_ALLOWED a move to another volume fails instead of turning into a copy,
  // which would not be one step.
  return MoveFileExW(from.c_str(), to.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void Remove(const fs::path& path) { DeleteFileW(path.c_str()); }

// MoveFileExW's write-through already waits for the rename to reach the disk.
Error SyncFolder(const fs::path&) { return 0; }

}  // namespace os

void* AllocateLarge(std::size_t size) {
  // Size 0 makes VirtualAlloc fail, and so throws.
  void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}

void FreeLarge(void* memory) {
  if (memory != nullptr) {
    // MEM_RELEASE requires size 0 and the exact address AllocateLarge returned; it frees the whole
    // block.
    VirtualFree(memory, 0, MEM_RELEASE);
  }
}

}  // namespace platform
