// Files on Linux (and other POSIX systems): the primitives under files.cpp,
// and large allocations on huge pages.
#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>

#include "platform/files.h"
#include "platform/files_os.h"
#include "platform/folders.h"

namespace fs = std::filesystem;

namespace platform {

namespace os {

namespace {

// A new file is made with this mode for the system to apply the umask (or
// the folder's default ACL) to, as a plain write would: reading the umask
// would take /proc, since umask() itself sets it for every thread.
constexpr mode_t kNewFileMode = 0666;

int Fd(Native file) { return static_cast<int>(file); }

}  // namespace

bool Close(Native file) { return close(Fd(file)) == 0; }

// Non-blocking, so that opening a FIFO returns at once instead of waiting for
// a writer that never comes.
Opened OpenForReading(const fs::path& path, Native& file, std::uint64_t& size, Error& error) {
  File opened(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!opened.IsOpen()) {
    error = errno;
    return error == ENOENT || error == ENOTDIR ? Opened::Missing : Opened::CannotOpen;
  }
  struct stat st {};
  if (fstat(Fd(opened.Get()), &st) != 0) {
    error = errno;
    return Opened::CannotExamine;
  }
  if (!S_ISREG(st.st_mode)) {
    return Opened::NotRegular;
  }
  size = static_cast<std::uint64_t>(st.st_size);
  file = opened.Release();
  return Opened::Yes;
}

bool ReadSome(Native file, unsigned char* at, std::size_t size, std::size_t& got) {
  for (;;) {
    const ssize_t n = read(Fd(file), at, size);
    if (n >= 0) {
      got = static_cast<std::size_t>(n);
      return true;
    }
    if (errno != EINTR) {
      return false;
    }
  }
}

// A link is followed only where nobody else can have put it, in a folder
// only this user controls (the folder's real path is gone on with): anywhere
// else it could make the save overwrite whatever file it names.
bool FollowLinks(fs::path& path, std::string& problem) {
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      return true;
    }
    fs::path folder;
    std::string why;
    if (!IsFolderOnlyThisUserControls(path.parent_path(), why, &folder)) {
      problem = "not following the link " + path.string() + ": " + why;
      return false;
    }
    path = folder / path.filename();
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

Found Examine(const fs::path& target, Permissions& old, Error& error) {
  struct stat st {};
  if (lstat(target.c_str(), &st) != 0) {
    error = errno;
    return error == ENOENT ? Found::Nothing : Found::CannotExamine;
  }
  if (!S_ISREG(st.st_mode)) {
    return Found::NotRegular;
  }
  File probe(open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!probe.IsOpen()) {
    error = errno;
    return Found::CannotWrite;
  }
  old = {static_cast<std::uint32_t>(st.st_mode & 07777), st.st_uid, st.st_gid,
         static_cast<std::uint32_t>(st.st_nlink)};
  return Found::RegularFile;
}

// An unnamed file where the file system offers it, else one under a fresh
// random name (six letters or digits, as mkstemp's) made exclusively.
Native MakeTemporary(const fs::path& target, bool unnamed, fs::path& named, Error& error) {
  const fs::path folder = target.parent_path();
  const fs::path dir = folder.empty() ? fs::path(".") : folder;
  if (unnamed) {
    const int fd = open(dir.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, kNewFileMode);
    if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
      error = errno;
      named.clear();
      return fd;
    }
  }
  constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device entropy;
  error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string letters(6, ' ');
    for (char& c : letters) c = kLetters[entropy() % (sizeof kLetters - 1)];
    const std::string candidate = (dir / target.filename()).string() + "." + letters + ".tmp";
    const int made =
        open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kNewFileMode);
    if (made >= 0) {
      named = candidate;
      return made;
    }
    error = errno;
  }
  return kNoFile;
}

bool IsDenied(Error error) { return error == EACCES || error == EPERM; }

Native OpenToRewrite(const fs::path& target) {
  return open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
}

// The new file takes the old one's permissions, and its owner where the
// process may give it away. A first one keeps what it was made with.
void KeepPermissions(Native file, const Permissions* old) {
  if (old == nullptr) {
    return;
  }
  fchmod(Fd(file), old->mode);
  if (old->owner != geteuid() || old->group != getegid()) {
    if (fchown(Fd(file), old->owner, old->group) != 0) {
      // not allowed: the file becomes this user's, as any rewrite would make it
    }
  }
}

bool WriteAll(Native file, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(Fd(file), data, size);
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

bool Truncate(Native file, std::size_t size) {
  return ftruncate(Fd(file), static_cast<off_t>(size)) == 0;
}

bool Flush(Native file) { return fsync(Fd(file)) == 0; }

bool NameTemporary(Native file, const fs::path& target, fs::path& named) {
  std::random_device entropy;
  const std::string self = "/proc/self/fd/" + std::to_string(Fd(file));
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

bool OwnedByThisUser(const fs::path& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && st.st_uid == geteuid();
}

bool Rename(const fs::path& from, const fs::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

void Remove(const fs::path& path) { unlink(path.c_str()); }

Error SyncFolder(const fs::path& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return 0;  // a folder that cannot be read cannot be synced either; nothing says it failed
  }
  const int error = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return error == EINVAL ? 0 : error;  // EINVAL: a file system with no sync for folders
}

}  // namespace os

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

}  // namespace platform
