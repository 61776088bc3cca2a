// The operating system's side of the game on Windows. Paths are UTF-8 in the
// game and UTF-16 here: every call is a ...W one, given path.native().
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <utility>

#include "platform/platform.h"

namespace fs = std::filesystem;

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
// SDK headers too old to know this flag still compile this way. Whether the running Windows
// accepts it shows only when Waiter asks for the timer.
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace platform {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

// The first call, given no output buffer, only measures; the second fills a string of exactly that
// size. Passing the length keeps a terminating zero out of both. Empty input returns early because
// the API treats a length of 0 as an error. With no flags set, an unpaired surrogate becomes
// U+FFFD rather than failing.
std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

// Measures, then converts, just as Utf8 does; bytes that are not valid UTF-8 become U+FFFD.
std::wstring Wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Named(const fs::path& path) { return Utf8(path.native()); }

// Takes the error code as an argument because nearly any call in here could overwrite the thread's
// last error. For "cannot open x" and ERROR_ACCESS_DENIED it gives "cannot open x: Access is
// denied".
std::string Why(const std::string& what, DWORD error) {
  wchar_t* message = nullptr;
  // With ALLOCATE_BUFFER the function stores a pointer to memory of its own, hence the cast of
  // &message and the LocalFree below. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are passed for them.
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
  LocalFree(message);
  // System messages end in a full stop and a line break, which would read badly inside a longer
  // line.
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.pop_back();
  }
  // Without a text for the code, or without English messages on this system, the bare number is
  // told, such as "error 5".
  if (text.empty()) {
    text = L"error " + std::to_wstring(error);
  }
  return what + ": " + Utf8(text);
}

// Closes a handle when it goes out of scope.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  explicit Handle(HANDLE handle) : h(handle) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Copying is deleted above because two owners would close the same handle twice, and by then its
  // value may belong to another object.
  ~Handle() {
    if (Valid()) {
      CloseHandle(h);
    }
  }
  // Both values count as no handle: CreateFileW fails with INVALID_HANDLE_VALUE, while many other
  // calls fail with null.
  bool Valid() const { return h != INVALID_HANDLE_VALUE && h != nullptr; }
  // Hands the handle to the caller, who must close it; the destructor then does nothing.
  HANDLE Release() { return std::exchange(h, INVALID_HANDLE_VALUE); }
};

// On failure the reason is left in GetLastError for the caller to read before it makes another
// call. A size of 0 succeeds without writing.
bool WriteAll(HANDLE file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    // WriteFile counts in 32 bits, so large data goes out in pieces of at most 1 GiB: 2.5 GiB
    // takes writes of 1, 1 and 0.5 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, data, chunk, &written, nullptr)) {
      return false;
    }
    data += written;
    size -= written;
  }
  return true;
}

// An empty folder means the current one. Without the "." a name appended as "\\.lock" would land
// in the root of the drive.
std::wstring FolderOrHere(const fs::path& folder) {
  return folder.empty() ? std::wstring(L".") : folder.native();
}

// Null while this process does not hold the lock. The open handle is itself the lock, so it has to
// stay open for as long as the lock is meant to last.
HANDLE singleCopyMutex = nullptr;

}  // namespace

// --- Time --------------------------------------------------------------------

std::int64_t MonotonicNs() {
  static const std::int64_t frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<std::int64_t>(f.QuadPart);
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  const std::int64_t ticks = counter.QuadPart;
  // Whole seconds and the rest are scaled apart, since ticks * 1'000'000'000 would overflow 64
  // bits after about 15 minutes at 10 MHz. At that frequency 25,000,003 ticks give 2 s plus
  // 5,000,003 * 1'000'000'000 / 10,000,000 = 500,000,300 ns, so 2,500,000,300 ns.
  return ticks / frequency * kSecondNs + ticks % frequency * kSecondNs / frequency;
}

// A high-resolution waitable timer wakes within a fraction of a millisecond;
// older Windows has none, and there Sleep is made as fine as it goes. Either
// way the last stretch is spun, so that frames keep their 60 Hz beat.
void SleepUntilNs(std::int64_t due) {
  // Built once, on the first call, and kept for the life of the process. The margin is how long
  // before the due time the sleep ends and the spinning begins; it is wider for Sleep, which wakes
  // less exactly.
  struct Waiter {
    HANDLE timer = nullptr;
    std::int64_t margin = 0;
    Waiter() {
      timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                     TIMER_ALL_ACCESS);
      if (timer != nullptr) {
        margin = 500'000;
      } else {
        timeBeginPeriod(1);  // ended by Windows when the process ends
        margin = 1'500'000;
      }
    }
  };
  static const Waiter waiter;
  // A due time already past makes this negative, and the function returns without sleeping or
  // spinning.
  std::int64_t left = due - MonotonicNs();
  if (left > waiter.margin) {
    const std::int64_t sleep = left - waiter.margin;
    if (waiter.timer != nullptr) {
      LARGE_INTEGER relative;
      // With 16 ms left and the 0.5 ms margin, sleep is 15,500,000 ns and the timer gets -155,000.
      // A positive value would be read as an absolute date.
      relative.QuadPart = -(sleep / 100);  // negative: relative, in 100 ns units
      // The wait has no time limit, so it is entered only if the timer was really set; otherwise
      // the loop below spins for the whole time.
      if (SetWaitableTimer(waiter.timer, &relative, 0, nullptr, nullptr, FALSE)) {
        WaitForSingleObject(waiter.timer, INFINITE);
      }
    } else {
      // Rounds down to whole milliseconds, so it errs towards waking early: 14,500,000 ns becomes
      // 14 ms, and the loop below covers the rest.
      Sleep(static_cast<DWORD>(sleep / 1'000'000));
    }
  }
  while (MonotonicNs() < due) {
    YieldProcessor();
  }
}

// The writer's saves give way to the frames.
void LowerThisThreadsPriority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_LOWEST); }

// --- One copy at a time -------------------------------------------------------

// A mutex in the session's own namespace: another user's copy in another
// session does not count, and Windows releases it when the process ends.
LockResult TakeSingleCopyLock(const std::string& name, std::string& problem) {
  const std::wstring lockName = L"Local\\" + Wide(name);
  // The mutex is never waited on or owned (FALSE). That the name exists is what tells a second
  // copy about the first.
  HANDLE mutex = CreateMutexW(nullptr, FALSE, lockName.c_str());
  // Read at once, even on success: an existing mutex still yields a valid handle, and only
  // ERROR_ALREADY_EXISTS tells it from a new one.
  const DWORD error = GetLastError();
  if (mutex == nullptr) {
    if (error == ERROR_ACCESS_DENIED) {
      return LockResult::HeldByOther;  // made by this user's copy at a higher integrity level
    }
    problem = Why("cannot make the lock " + Utf8(lockName), error);
    return LockResult::Unavailable;
  }
  if (error == ERROR_ALREADY_EXISTS) {
    // Keeping this handle would keep the name alive after the first copy has ended, and later
    // starts would be turned away.
    CloseHandle(mutex);
    return LockResult::HeldByOther;
  }
  singleCopyMutex = mutex;
  return LockResult::Taken;
}

// Closing the last handle removes the name, so another copy can start. Clearing the pointer makes
// a second call do nothing.
void ReleaseSingleCopyLock() {
  if (singleCopyMutex != nullptr) {
    CloseHandle(singleCopyMutex);
    singleCopyMutex = nullptr;
  }
}

// A lock file held open with no sharing: a second open fails until the
// holder closes it, and it goes away with the holder.
FolderLock LockFolder(const fs::path& folder, std::string& problem) {
  const std::wstring path = FolderOrHere(folder) + L"\\.lock";
  // The sharing mode of 0 is what locks, not the file's existence: a file left lying there is
  // simply opened by OPEN_ALWAYS. DELETE_ON_CLOSE has Windows remove it when the handle closes,
  // even if the process is killed.
  HANDLE file = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                            FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    // Saved first, because GetFileAttributesW in the test below may replace the last error.
    const DWORD error = GetLastError();
    // A lock file being deleted by its last holder refuses with access denied.
    if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
        (error == ERROR_ACCESS_DENIED &&
         GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES)) {
      return {LockResult::HeldByOther, -1};
    }
    problem = Why("cannot lock " + Utf8(path), error);
    return {LockResult::Unavailable, -1};
  }
  // The handle travels as an integer and must be given back through ReleaseFolderLock. The -1 in
  // the other results is INVALID_HANDLE_VALUE in the same form.
  return {LockResult::Taken, reinterpret_cast<std::intptr_t>(file)};
}

void ReleaseFolderLock(FolderLock& lock) {
  if (lock.handle != -1) {
    CloseHandle(reinterpret_cast<HANDLE>(lock.handle));
  }
  lock = FolderLock{};
}

// --- Files ---------------------------------------------------------------------

namespace {

// Opens a file on a disk for reading, or says why not. Pipes, consoles and
// devices are refused, as are folders.
HANDLE OpenRegular(const fs::path& path, ReadResult& result, std::uint64_t& size) {
  // BACKUP_SEMANTICS lets folders open too, so that they get the clear answer below instead of an
  // access error. Sharing everything lets others write, rename or delete the file meanwhile.
  Handle file(CreateFileW(
      path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file.Valid()) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
        error == ERROR_INVALID_NAME) {
      result = {ReadStatus::Missing, 0, ""};
    } else {
      result = {ReadStatus::Unreadable, 0, Why("cannot open " + Named(path), error)};
    }
    return INVALID_HANDLE_VALUE;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  if (GetFileType(file.h) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.h, &info) ||
      (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    result = {ReadStatus::Unreadable, 0, Named(path) + " is not a regular file"};
    return INVALID_HANDLE_VALUE;
  }
  // The high half is widened before the shift, since it has only 32 bits itself. A high half of 1
  // and a low half of 0 make 4 GiB.
  size = static_cast<std::uint64_t>(info.nFileSizeHigh) << 32 | info.nFileSizeLow;
  return file.Release();
}

// Reads until the buffer is full or the file ends. A short file is no error: the status is Read
// and the count tells how much arrived. After a failure the count covers the bytes read before it.
ReadResult ReadUpTo(HANDLE file, const fs::path& path, unsigned char* at, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - got, 1u << 30));
    DWORD n = 0;
    if (!ReadFile(file, at + got, chunk, &n, nullptr)) {
      return {ReadStatus::Unreadable, got, Why("cannot read " + Named(path), GetLastError())};
    }
    if (n == 0) {
      break;
    }
    got += n;
  }
  return {ReadStatus::Read, got, ""};
}

}  // namespace

// A file longer than the buffer is read only up to size, without complaint; its length is not
// looked at.
ReadResult ReadRegularFile(const fs::path& path, void* buffer, std::size_t size) {
  ReadResult result;
  std::uint64_t length = 0;
  Handle file(OpenRegular(path, result, length));
  if (!file.Valid()) {
    return result;
  }
  return ReadUpTo(file.h, path, static_cast<unsigned char*>(buffer), size);
}

ReadResult ReadWholeRegularFile(const fs::path& path, std::vector<unsigned char>& bytes,
                                std::size_t limit) {
  ReadResult result;
  std::uint64_t length = 0;
  Handle file(OpenRegular(path, result, length));
  if (!file.Valid()) {
    return result;
  }
  // Checked before the resize, so an oversized file costs no memory. Here, and when the open
  // fails, bytes keeps its old contents.
  if (length > limit) {
    return {ReadStatus::Unreadable, 0, Named(path) + " is too large"};
  }
  bytes.resize(static_cast<std::size_t>(length));
  result = ReadUpTo(file.h, path, bytes.data(), bytes.size());
  // The file may have shrunk since its length was taken, or a read may have failed; only the bytes
  // really read are kept.
  bytes.resize(result.bytes);
  return result;
}

namespace {

// The file a symbolic link leads to, when the path is one.
fs::path FollowLink(const fs::path& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) {
    return path;
  }
  // Opened without FILE_FLAG_OPEN_REPARSE_POINT, so Windows follows the link and the handle is
  // that of its target. Access 0 is enough to ask for a name. If it cannot be opened, the path is
  // used as given.
  Handle file(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.Valid()) {
    return path;
  }
  std::wstring real(MAX_PATH, L'\0');
  DWORD n = GetFinalPathNameByHandleW(file.h, real.data(), static_cast<DWORD>(real.size()), 0);
  // When the buffer is too small, the call returns the size needed, with the terminator; on
  // success it returns the length without it. So n below the buffer's size means the name fitted.
  if (n >= real.size()) {
    real.resize(n);
    n = GetFinalPathNameByHandleW(file.h, real.data(), static_cast<DWORD>(real.size()), 0);
  }
  if (n == 0 || n >= real.size()) {
    return path;
  }
  real.resize(n);
  return real;
}

// Writes over the old contents directly, so a failure midway can leave old and new mixed.
// ReplaceFileDurably comes here only where it is refused a new file beside the existing one.
WriteResult WriteInPlace(const fs::path& target, const unsigned char* data, std::size_t size) {
  Handle file(CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  // The order matters: SetEndOfFile cuts at the current position, just after the new data. Writing
  // 60 bytes over a file of 100 would otherwise leave 40 old ones at the end.
  if (!file.Valid() || !WriteAll(file.h, data, size) || !SetEndOfFile(file.h) ||
      !FlushFileBuffers(file.h)) {
    return {false, Why("cannot write " + Named(target), GetLastError())};
  }
  return {true, ""};
}

}  // namespace

// Writes the data to a new file beside the target, flushes it, then renames it over the target.
// The old file thus stays whole until the new one is complete on the disk.
WriteResult ReplaceFileDurably(const fs::path& path, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  // Renaming over a link would replace the link itself, so the file it leads to becomes the
  // target.
  const fs::path target = FollowLink(path);

  // What a plain open for writing would say about the file that is there.
  const DWORD attributes = GetFileAttributesW(target.c_str());
  const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
  if (exists) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      return {false, Named(target) + " is not a regular file"};
    }
    if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) {
      return {false, Why("cannot write " + Named(target), ERROR_ACCESS_DENIED)};
    }
    // A rename needs other rights than a write does, so without this test a file the user may not
    // write to could still be replaced. The probe changes nothing and is closed before the rename.
    Handle probe(CreateFileW(target.c_str(), GENERIC_WRITE,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!probe.Valid()) {
      return {false, Why("cannot write " + Named(target), GetLastError())};
    }
    if (GetFileType(probe.h) != FILE_TYPE_DISK) {
      return {false, Named(target) + " is not a regular file"};
    }
  } else if (const DWORD error = GetLastError();
             error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND) {
    return {false, Why("cannot examine " + Named(target), error)};
  }

  // A new file under a fresh random name, made only if nothing is there.
  std::random_device entropy;
  fs::path temporary;
  Handle file(INVALID_HANDLE_VALUE);
  // Starts as "exists" so that the loop runs at all. It then retries only when a name is taken;
  // success or another error ends it.
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    wchar_t suffix[24];
    std::swprintf(suffix, 24, L".%08x.tmp", static_cast<unsigned>(entropy()));
    // The temporary shares the target's folder, and so its volume, which lets the final move be a
    // plain rename.
    temporary = target.native() + suffix;
    file.h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    error = file.Valid() ? ERROR_SUCCESS : GetLastError();
  }
  if (!file.Valid()) {
    if (exists && error == ERROR_ACCESS_DENIED) {
      return WriteInPlace(target, bytes, size);
    }
    const fs::path folder = target.parent_path();
    return {false,
            Why("cannot make a new file in " + (folder.empty() ? "." : Named(folder)), error)};
  }
  // The error is saved before the clean-up can overwrite it. The file is closed before it is
  // deleted, because it was opened without sharing.
  auto fail = [&](const std::string& what) {
    const DWORD why = GetLastError();
    CloseHandle(file.Release());
    DeleteFileW(temporary.c_str());
    return WriteResult{false, Why(what + " " + Named(target), why)};
  };
  // Flushed before the rename, or a power cut could leave the target's name on data that never
  // reached the disk.
  if (!WriteAll(file.h, bytes, size) || !FlushFileBuffers(file.h)) {
    return fail("cannot write");
  }
  // Closed before the move, since a file open without sharing cannot be renamed.
  if (!CloseHandle(file.Release())) {
    return fail("cannot write");
  }
  if (!MoveFileExW(temporary.c_str(), target.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    const DWORD why = GetLastError();
    DeleteFileW(temporary.c_str());
    return {false, Why("cannot replace " + Named(target), why)};
  }
  return {true, ""};
}

// The memory arrives zeroed, in whole pages. A size of 0 makes VirtualAlloc fail and so throws as
// well. Give it back with FreeLarge, not with free or delete.
void* AllocateLarge(std::size_t size) {
  void* memory = VirtualAlloc(nullptr, size, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  return memory;
}

void FreeLarge(void* memory) {
  if (memory != nullptr) {
    // MEM_RELEASE requires a size of 0 and the very address VirtualAlloc returned.
    VirtualFree(memory, 0, MEM_RELEASE);
  }
}

// --- Folders -----------------------------------------------------------------------

fs::path ExecutableFolder() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) {
      return {};
    }
    // A path cut short returns the full buffer size, so only a smaller n is complete. Otherwise
    // the buffer doubles, 260 to 520 to 1040, and the call is repeated.
    if (n < self.size()) {
      self.resize(n);
      return fs::path(self).parent_path();
    }
    self.resize(self.size() * 2);
  }
}

fs::path HomeFolder() {
  // The measuring call counts the terminator and the filling call does not: for a value of 10
  // characters they return 11 and 10. So n > 1 means set and not empty.
  if (const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0); n > 1) {
    std::wstring home(n, L'\0');
    home.resize(GetEnvironmentVariableW(L"USERPROFILE", home.data(), n));
    // A relative value would depend on the current folder, so it is passed over and the shell is
    // asked instead.
    if (fs::path(home).is_absolute()) {
      return home;
    }
  }
  wchar_t* profile = nullptr;
  fs::path home;
  if (SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile) == S_OK) {
    home = profile;
  }
  // Must be called whether or not the lookup succeeded; null is allowed. If both sources fail, the
  // returned path is empty.
  CoTaskMemFree(profile);
  return home;
}

// A new folder inherits its parent's permissions, and under the user's
// profile only the user (and the administrators) may see in.
bool MakePrivateFolder(const fs::path& folder, std::string& problem) {
  // Makes each level in turn: for C:\a\b first C:\a, then C:\a\b. Levels that exist are passed
  // over, and those made before a failure stay.
  fs::path partial = folder.root_path();
  for (const fs::path& part : folder.relative_path()) {
    partial /= part;
    if (!CreateDirectoryW(partial.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) {
        problem = Why("cannot make " + Named(partial), error);
        return false;
      }
    }
  }
  // ERROR_ALREADY_EXISTS is also reported when a plain file has the name, so the end result is
  // checked. An empty path fails here too.
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    problem = Named(folder) + " is not a folder";
    return false;
  }
  return true;
}

// --- Fonts -------------------------------------------------------------------------

namespace {

// The first face GDI lists for the name and character set; an empty name
// lists every family. Faces for vertical writing (named "@...") are skipped.
std::wstring ListedFace(const std::wstring& name, BYTE charset, HDC dc) {
  LOGFONTW want{};
  want.lfCharSet = charset;
  // Copies at most 31 characters; the zeroed structure supplies the terminator.
  wcsncpy(want.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  std::wstring found;
  EnumFontFamiliesExW(
      dc, &want,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM out) -> int {
        // Returning 1 goes on to the next face and 0 stops the listing. The lambda captures
        // nothing, as a Windows callback must, so the result string travels through the LPARAM.
        if (font->lfFaceName[0] == L'@') {
          return 1;
        }
        *reinterpret_cast<std::wstring*>(out) = font->lfFaceName;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

// GetFontData wants the first letter in the lowest byte: "ttcf" becomes 0x66637474. Big32 builds
// its numbers the other way round, first byte highest.
constexpr DWORD Tag(const char (&t)[5]) {
  return static_cast<DWORD>(static_cast<unsigned char>(t[0])) |
         static_cast<DWORD>(static_cast<unsigned char>(t[1])) << 8 |
         static_cast<DWORD>(static_cast<unsigned char>(t[2])) << 16 |
         static_cast<DWORD>(static_cast<unsigned char>(t[3])) << 24;
}

std::vector<unsigned char> Table(HDC dc, DWORD tag) {
  const DWORD size = GetFontData(dc, tag, 0, nullptr, 0);
  if (size == GDI_ERROR || size == 0) {
    return {};
  }
  std::vector<unsigned char> bytes(size);
  if (GetFontData(dc, tag, 0, bytes.data(), size) != size) {
    return {};
  }
  return bytes;
}

// Reads a big-endian number, as font files store them; a read past the end gives 0 instead of
// touching memory outside the vector.
std::uint32_t Big32(const std::vector<unsigned char>& b, std::size_t at) {
  return at + 4 > b.size() ? 0
                           : static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 |
                                 b[at + 2] << 8 | b[at + 3];
}

// Which member of a collection GDI selected: the one whose name table is the
// selected face's.
int MemberOf(const std::vector<unsigned char>& collection, const std::vector<unsigned char>& name) {
  const std::uint32_t members = Big32(collection, 8);
  for (std::uint32_t member = 0; member < members && member < 1024; ++member) {
    const std::uint32_t face = Big32(collection, 12 + 4 * member);
    const std::uint32_t tables = Big32(collection, face + 2) >> 16;
    for (std::uint32_t t = 0; t < tables; ++t) {
      const std::size_t record = face + 12 + 16 * static_cast<std::size_t>(t);
      if (Big32(collection, record) != 0x6e616d65) {  // 'name'
        continue;
      }
      const std::uint32_t offset = Big32(collection, record + 8);
      const std::uint32_t length = Big32(collection, record + 12);
      if (length == name.size() && offset + static_cast<std::size_t>(length) <= collection.size() &&
          std::memcmp(collection.data() + offset, name.data(), length) == 0) {
        return static_cast<int>(member);
      }
    }
  }
  return 0;
}

}  // namespace

// GDI hands out the face's bytes rather than a file. CreateFontW never fails
// and quietly substitutes another face, so the face is first looked up by name.
FontSource FindFont(const char* family, int weight, FontNeed need, char32_t character) {
  FontSource found;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    return found;
  }
  std::wstring face;
  BYTE charset = DEFAULT_CHARSET;
  switch (need) {
    case FontNeed::Family:
      if (family != nullptr && family[0] != '\0') {
        face = ListedFace(Wide(family), DEFAULT_CHARSET, dc);
      }
      break;
    case FontNeed::Japanese:
    case FontNeed::Character:
      // The character set is kept for the LOGFONTW below, so that GDI selects the face under the
      // same set it was listed for.
      charset = SHIFTJIS_CHARSET;
      face = ListedFace(L"", SHIFTJIS_CHARSET, dc);
      break;
    case FontNeed::Anything:
      face = ListedFace(L"Segoe UI", DEFAULT_CHARSET, dc);
      if (face.empty()) {
        face = ListedFace(L"", ANSI_CHARSET, dc);
      }
      break;
  }
  if (!face.empty()) {
    LOGFONTW want{};
    want.lfHeight = -64;
    want.lfWeight = weight;
    want.lfCharSet = charset;
    // GetFontData serves only TrueType and OpenType faces, so bitmap and other kinds are ruled out
    // here.
    want.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    want.lfQuality = ANTIALIASED_QUALITY;
    wcsncpy(want.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&want);
    HGDIOBJ previous = SelectObject(dc, font);
    bool fits = true;
    if (need == FontNeed::Character) {
      // One UTF-16 unit only: GDI looks up no characters beyond the first plane.
      WORD glyph = 0xffff;
      const wchar_t unit = static_cast<wchar_t>(character);
      // The range test comes first because the cast drops the high bits: 0x1F600 would be looked
      // up as 0xF600. A character the face lacks is marked 0xffff.
      fits = character <= 0xffff &&
             GetGlyphIndicesW(dc, &unit, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
             glyph != 0xffff;
    }
    if (fits) {
      // For a face from a collection this tag yields the whole collection file. A single font has
      // no such table, and tag 0 then gives its entire file.
      found.bytes = Table(dc, Tag("ttcf"));
      if (!found.bytes.empty()) {
        found.index = MemberOf(found.bytes, Table(dc, Tag("name")));
      } else {
        found.bytes = Table(dc, 0);
      }
      TEXTMETRICW metrics{};
      if (GetTextMetricsW(dc, &metrics)) {
        // GDI may settle for the nearest weight it has, so the weight of the selected face is
        // reported, not the one asked for.
        found.weight = static_cast<int>(metrics.tmWeight);
      }
    }
    // A font still selected into a device context must not be deleted, so the previous one goes
    // back first.
    SelectObject(dc, previous);
    DeleteObject(font);
  }
  DeleteDC(dc);
  return found;
}

// --- Graphics ------------------------------------------------------------------------

// The primary display adapter, unless it is Windows' own adapter without a
// driver of its maker (which draws on the processor) or a rasteriser on the CPU.
bool HasGpuDevice() {
  DISPLAY_DEVICEW device{};
  // Windows reads the structure's size from here, and the call fails without it.
  device.cb = sizeof device;
  for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
    if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) == 0) {
      continue;
    }
    const std::wstring name = device.DeviceString;
    // The match is on part of the name and minds upper and lower case: "Microsoft Basic Display
    // Adapter" contains "Basic Display" and gives false.
    for (const wchar_t* onTheCpu :
         {L"Basic Render", L"Basic Display", L"llvmpipe", L"softpipe", L"swrast", L"Software"}) {
      if (name.find(onTheCpu) != std::wstring::npos) {
        return false;
      }
    }
    return true;
  }
  // No primary adapter was listed, which counts as having no GPU.
  return false;
}

// --- Windows on the screen --------------------------------------------------------

bool CursorInWindow(const NativeWindow& window, int& x, int& y) {
  const HWND hwnd = reinterpret_cast<HWND>(window.window);
  POINT point{};
  if (hwnd == nullptr || !GetCursorPos(&point) || !ScreenToClient(hwnd, &point)) {
    return false;
  }
  x = point.x;
  y = point.y;
  return true;
}

// A program without a console has no standard error: the debugger's log
// (DebugView, or Wine's) still shows the line.
void Complain(const std::string& line) {
  std::fprintf(stderr, "purumokka: %s\n", line.c_str());
  // Flushed at once, so the line is not lost in a buffer if the game ends abruptly afterwards.
  std::fflush(stderr);
  OutputDebugStringW((L"purumokka: " + Wide(line) + L"\n").c_str());
}

}  // namespace platform
