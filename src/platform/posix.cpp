// The operating system's side of the game on Linux (and other POSIX systems
// with X11 and fontconfig).
#include <X11/Xlib.h>
#include <errno.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <random>
#include <utility>

#include "platform/platform.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;

std::string Why(const std::string& what, int error) { return what + ": " + std::strerror(error); }

// Closes a descriptor when it goes out of scope.
struct Fd {
  int fd = -1;
  explicit Fd(int f) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) {
      close(fd);
    }
  }
  int Release() { return std::exchange(fd, -1); }
};

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void SyncFolder(const fs::path& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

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
  problem = Why("cannot lock " + what, error);
  return LockResult::Unavailable;
}

// Follows symbolic links to the file they lead to, which may not exist yet.
bool FollowLinks(fs::path& path, std::string& problem) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return true;
    }
    std::string target(PATH_MAX, '\0');
    const ssize_t n = readlink(path.c_str(), target.data(), target.size());
    if (n < 0 || static_cast<std::size_t>(n) >= target.size()) {
      problem = Why("cannot read the link " + path.string(), n < 0 ? errno : ENAMETOOLONG);
      return false;
    }
    target.resize(static_cast<std::size_t>(n));
    const fs::path next(target);
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  problem = Why(path.string(), ELOOP);
  return false;
}

// A new, empty file in the folder that nobody else can have prepared: an
// unnamed one where the file system offers it, else one under a fresh random
// name made exclusively. `named` tells which.
int MakeTemporary(const fs::path& folder, const fs::path& target, fs::path& named) {
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
    named.clear();
    return fd;
  }
  std::string pattern = (dir / target.filename()).string() + ".XXXXXX.tmp";
  const int made = mkostemps(pattern.data(), 4, O_CLOEXEC);
  if (made >= 0) {
    named = pattern;
  }
  return made;
}

// The process's umask, read without changing it: umask() itself sets it, for
// every thread, and saves run beside the game's own thread.
mode_t CurrentUmask() {
  std::FILE* status = std::fopen("/proc/self/status", "re");
  unsigned int mask = 022;
  if (status != nullptr) {
    char line[128];
    while (std::fgets(line, sizeof line, status) != nullptr &&
           std::sscanf(line, "Umask: %o", &mask) != 1) {
    }
    std::fclose(status);
  }
  return static_cast<mode_t>(mask);
}

// Gives the unnamed file a fresh random name beside the target.
bool NameTemporary(int fd, const fs::path& target, fs::path& named) {
  std::random_device entropy;
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, ".%08x.tmp", entropy());
    fs::path candidate = target;
    candidate += suffix;
    if (linkat(AT_FDCWD, self.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      named = candidate;
      return true;
    }
    if (errno != EEXIST) {
      return false;
    }
  }
  return false;
}

WriteResult WriteInPlace(const fs::path& target, const unsigned char* data, std::size_t size) {
  Fd fd(open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (fd.fd < 0) {
    return {false, Why("cannot write " + target.string(), errno)};
  }
  if (!WriteAll(fd.fd, data, size) || ftruncate(fd.fd, static_cast<off_t>(size)) != 0 ||
      fsync(fd.fd) != 0) {
    return {false, Why("cannot write " + target.string(), errno)};
  }
  if (close(fd.Release()) != 0) {
    return {false, Why("cannot write " + target.string(), errno)};
  }
  return {true, ""};
}

bool HasFamily(FcPattern* pattern, const char* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) {
      return true;
    }
  }
  return false;
}

bool SpeaksJapanese(FcPattern* pattern) {
  FcLangSet* langs = nullptr;
  return FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) == FcResultMatch &&
         FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

bool HasCharacter(FcPattern* pattern, FcChar32 character) {
  FcCharSet* characters = nullptr;
  return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &characters) == FcResultMatch &&
         FcCharSetHasChar(characters, character) != 0;
}

}  // namespace

// --- Time --------------------------------------------------------------------

std::int64_t MonotonicNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kSecondNs + ts.tv_nsec;
}

void SleepUntilNs(std::int64_t due) {
  const timespec ts{static_cast<time_t>(due / kSecondNs), static_cast<long>(due % kSecondNs)};
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

// Linux runs an idle-class thread only when a processor has nothing else to do.
// A nice value, not the idle class: an idle thread on a busy machine can wait
// for seconds, and the record would reach the disk that much later.
void LowerThisThreadsPriority() {
  constexpr int kNicer = 10;
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kNicer);
}

// --- One copy at a time -------------------------------------------------------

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
      problem = Why("cannot make " + folder.string(), errno);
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
    problem = Why("cannot open " + path.string(), errno);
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

FolderLock LockFolder(const fs::path& folder, std::string& problem) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    problem = Why("cannot open " + folder.string(), errno);
    return {LockResult::Unavailable, -1};
  }
  const LockResult result = LockDescriptor(fd, folder.string(), problem);
  return {result, result == LockResult::Taken ? fd : -1};
}

void ReleaseFolderLock(FolderLock& lock) {
  if (lock.handle >= 0) {
    close(static_cast<int>(lock.handle));
  }
  lock = FolderLock{};
}

// --- Files ---------------------------------------------------------------------

namespace {

// Opens a regular file for reading, or says why not. Non-blocking, so that
// opening a FIFO returns at once instead of waiting for a writer that never
// comes; anything but a regular file is refused.
int OpenRegular(const fs::path& path, ReadResult& result, off_t& size) {
  Fd fd(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) {
      result = {ReadStatus::Missing, 0, ""};
    } else {
      result = {ReadStatus::Unreadable, 0, Why("cannot open " + path.string(), errno)};
    }
    return -1;
  }
  struct stat st {};
  if (fstat(fd.fd, &st) != 0) {
    result = {ReadStatus::Unreadable, 0, Why("cannot examine " + path.string(), errno)};
    return -1;
  }
  if (!S_ISREG(st.st_mode)) {
    result = {ReadStatus::Unreadable, 0, path.string() + " is not a regular file"};
    return -1;
  }
  size = st.st_size;
  return fd.Release();
}

ReadResult ReadUpTo(int fd, const fs::path& path, unsigned char* at, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    const ssize_t n = read(fd, at + got, size - got);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return {ReadStatus::Unreadable, got, Why("cannot read " + path.string(), errno)};
    }
    if (n == 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  return {ReadStatus::Read, got, ""};
}

}  // namespace

ReadResult ReadRegularFile(const fs::path& path, void* buffer, std::size_t size) {
  ReadResult result;
  off_t length = 0;
  Fd fd(OpenRegular(path, result, length));
  if (fd.fd < 0) {
    return result;
  }
  return ReadUpTo(fd.fd, path, static_cast<unsigned char*>(buffer), size);
}

ReadResult ReadWholeRegularFile(const fs::path& path, std::vector<unsigned char>& bytes,
                                std::size_t limit) {
  ReadResult result;
  off_t length = 0;
  Fd fd(OpenRegular(path, result, length));
  if (fd.fd < 0) {
    return result;
  }
  if (static_cast<std::uintmax_t>(length) > limit) {
    return {ReadStatus::Unreadable, 0, path.string() + " is too large"};
  }
  bytes.resize(static_cast<std::size_t>(length));
  result = ReadUpTo(fd.fd, path, bytes.data(), bytes.size());
  bytes.resize(result.bytes);
  return result;
}

WriteResult ReplaceFileDurably(const fs::path& path, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  fs::path target = path;
  std::string problem;
  if (!FollowLinks(target, problem)) {
    return {false, problem};
  }
  const fs::path folder = target.parent_path();

  // What a plain open for writing would say about the file that is there.
  struct stat old {};
  const bool exists = lstat(target.c_str(), &old) == 0;
  if (exists) {
    if (!S_ISREG(old.st_mode)) {
      return {false, target.string() + " is not a regular file"};
    }
    Fd probe(open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (probe.fd < 0) {
      return {false, Why("cannot write " + target.string(), errno)};
    }
  } else if (errno != ENOENT) {
    return {false, Why("cannot examine " + target.string(), errno)};
  }

  fs::path named;
  Fd fd(MakeTemporary(folder, target, named));
  if (fd.fd < 0) {
    const int error = errno;
    if (exists && (error == EACCES || error == EPERM)) {
      return WriteInPlace(target, bytes, size);
    }
    return {false,
            Why("cannot make a new file in " + (folder.empty() ? "." : folder.string()), error)};
  }
  auto fail = [&](const std::string& what) {
    const int error = errno;
    if (!named.empty()) {
      unlink(named.c_str());
    }
    return WriteResult{false, Why(what + " " + target.string(), error)};
  };
  if (exists) {
    // The new file takes the old one's permissions, and its owner where the
    // process may give it away.
    fchmod(fd.fd, old.st_mode & 07777);
    if (old.st_uid != geteuid() || old.st_gid != getegid()) {
      if (fchown(fd.fd, old.st_uid, old.st_gid) != 0) {
        // not allowed: the file becomes this user's, as any rewrite would make it
      }
    }
  } else {
    fchmod(fd.fd, 0666 & ~CurrentUmask());
  }
  if (!WriteAll(fd.fd, bytes, size) || fsync(fd.fd) != 0) {
    return fail("cannot write");
  }
  if (named.empty() && !NameTemporary(fd.fd, target, named)) {
    return fail("cannot name the new copy of");
  }
  if (close(fd.Release()) != 0) {
    return fail("cannot write");
  }
  if (std::rename(named.c_str(), target.c_str()) != 0) {
    return fail("cannot replace");
  }
  SyncFolder(folder);
  return {true, ""};
}

void* AllocateLarge(std::size_t size) {
  constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without it, small pages
  return memory;
}

void FreeLarge(void* memory) { std::free(memory); }

// --- Folders -----------------------------------------------------------------------

fs::path ExecutableFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  return error ? fs::path() : self.parent_path();
}

fs::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    const passwd* user = getpwuid(geteuid());
    home = user != nullptr ? user->pw_dir : nullptr;
  }
  if (home == nullptr || home[0] != '/') {
    return {};
  }
  return home;
}

bool MakePrivateFolder(const fs::path& folder, std::string& problem) {
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = Why("cannot make " + partial.string(), errno);
      return false;
    }
  }
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    problem = folder.string() + " is not a folder";
    return false;
  }
  return true;
}

// --- Fonts -------------------------------------------------------------------------

FontSource FindFont(const char* family, int weight, FontNeed need, char32_t character) {
  static const bool ready = FcInit() != 0;
  FontSource found;
  if (!ready) {
    return found;
  }
  FcPattern* pattern = FcPatternCreate();
  if (family != nullptr) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  }
  if (need == FontNeed::Japanese) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  }
  if (need == FontNeed::Character) {
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, character);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) {
    return found;
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    const bool fits = need == FontNeed::Anything ||
                      (need == FontNeed::Family && HasFamily(match, family)) ||
                      (need == FontNeed::Japanese && SpeaksJapanese(match)) ||
                      (need == FontNeed::Character && HasCharacter(match, character));
    if (fits) {
      int fcWeight = FC_WEIGHT_REGULAR;
      found.file = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &fcWeight);
      found.weight = FcWeightToOpenType(fcWeight);
    }
  }
  FcPatternDestroy(match);
  return found;
}

// --- Graphics ------------------------------------------------------------------------

bool HasGpuDevice() {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/dev/dri", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0 || name.rfind("card", 0) == 0) {
      return true;
    }
  }
  return false;
}

// --- Windows on the screen --------------------------------------------------------

// X11 itself: SDL clamps its window-relative position to the window and
// caches the global one.
bool CursorInWindow(const NativeWindow& window, int& x, int& y) {
  if (window.display == nullptr) {
    return false;
  }
  Window root = 0;
  Window child = 0;
  int rootX = 0;
  int rootY = 0;
  unsigned int buttons = 0;
  // On another screen X reports 0, 0: the player then rests in the corner.
  XQueryPointer(static_cast<Display*>(window.display), static_cast<Window>(window.window), &root,
                &child, &rootX, &rootY, &x, &y, &buttons);
  return true;
}

void Complain(const std::string& line) { std::fprintf(stderr, "purumokka: %s\n", line.c_str()); }

}  // namespace platform
