// Folders on Linux (and other POSIX systems).
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Whether the group is the user's own private group (as Debian makes one for
// each user), in which nobody else can be: a group of the user's name, the
// user's primary one, with no other member listed.
bool IsOwnGroup(gid_t gid) {
  std::vector<char> buffer(16384);
  passwd user{};
  passwd* foundUser = nullptr;
  if (getpwuid_r(geteuid(), &user, buffer.data(), buffer.size(), &foundUser) != 0 ||
      foundUser == nullptr || user.pw_gid != gid) {
    return false;
  }
  std::vector<char> groupBuffer(16384);
  group grp{};
  group* foundGroup = nullptr;
  if (getgrgid_r(gid, &grp, groupBuffer.data(), groupBuffer.size(), &foundGroup) != 0 ||
      foundGroup == nullptr || std::strcmp(grp.gr_name, user.pw_name) != 0) {
    return false;
  }
  for (char** member = grp.gr_mem; *member != nullptr; ++member) {
    if (std::strcmp(*member, user.pw_name) != 0) {
      return false;
    }
  }
  return true;
}

// A path as a message shows it when it is too long to show whole: its start
// and its end, cut between characters.
std::string Abridged(const std::string& path) {
  constexpr std::size_t kKept = 32;
  if (path.size() <= 3 * kKept) {
    return path;
  }
  auto isContinuation = [&](std::size_t i) { return (path[i] & 0xC0) == 0x80; };
  std::size_t head = kKept;
  while (head > 0 && isContinuation(head)) --head;
  std::size_t tail = path.size() - kKept;
  while (tail < path.size() && isContinuation(tail)) ++tail;
  return path.substr(0, head) + "…" + path.substr(tail);
}

}  // namespace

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

// A path the system cannot take is refused before anything is made: mkdir
// would make every folder up to the limit first.
bool MakePrivateFolder(const fs::path& folder, std::string& problem) {
  bool tooLong = folder.native().size() >= PATH_MAX;
  for (const fs::path& part : folder) {
    tooLong = tooLong || part.native().size() > NAME_MAX;
  }
  if (tooLong) {
    problem = os::Why("cannot make " + Abridged(folder.string()) + " (" +
                          std::to_string(folder.native().size()) + " bytes)",
                      ENAMETOOLONG);
    return false;
  }
  fs::path partial;
  for (const fs::path& part : folder) {
    partial /= part;
    if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = os::Why("cannot make " + partial.string(), errno);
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

// The folders on the real path are examined from the root down, so that none
// of them is a link: what they hold is what the caller goes on to use.
bool IsFolderOnlyThisUserControls(const fs::path& folder, std::string& problem, fs::path* real) {
  std::error_code error;
  const fs::path resolved = fs::canonical(folder.empty() ? fs::path(".") : folder, error);
  if (error) {
    problem = os::Why("cannot examine " + folder.string(), error.value());
    return false;
  }
  const uid_t me = geteuid();
  fs::path at = resolved.root_path();
  auto check = [&](const fs::path& path, bool last) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      problem = os::Why("cannot examine " + path.string(), errno);
      return false;
    }
    const bool othersWrite =
        (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && !IsOwnGroup(st.st_gid));
    if (st.st_uid != me && (last || st.st_uid != 0)) {
      problem = path.string() + " belongs to another user";
      return false;
    }
    if (othersWrite && (last || (st.st_mode & S_ISVTX) == 0)) {
      problem = path.string() + " can be changed by other users";
      return false;
    }
    return true;
  };
  if (!check(at, resolved == at)) {
    return false;
  }
  for (const fs::path& part : resolved.relative_path()) {
    at /= part;
    if (!check(at, at == resolved)) {
      return false;
    }
  }
  if (real != nullptr) {
    *real = resolved;
  }
  return true;
}

std::string RepairAdvice(bool fonts) {
  return fonts ? "Reinstall the game, or install a font with Japanese (Debian: fonts-noto-cjk)."
               : "Start the game from its own folder, or reinstall it.";
}

}  // namespace platform
