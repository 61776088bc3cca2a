// Folders on Linux (and other POSIX systems).
#include <errno.h>
#include <grp.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/folders.h"
#include "platform/os.h"
#include "platform/utf8.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Whether the group is the user's own private group (as Debian makes one for
// each user), in which nobody else can be: a group of the user's name, the
// user's primary one, with no other member, listed or by primary group.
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
  // A user whose primary group it is belongs to it without being listed.
  setpwent();
  bool alone = true;
  passwd other{};
  passwd* found = nullptr;
  std::vector<char> otherBuffer(16384);
  while (alone && getpwent_r(&other, otherBuffer.data(), otherBuffer.size(), &found) == 0) {
    alone = found->pw_gid != gid || std::strcmp(found->pw_name, user.pw_name) == 0;
  }
  endpwent();
  return alone;
}

// Whether the folder's access ACL lets a user or group other than the
// player's own write in it. With such an ACL the mode's group bits are its
// mask, so they alone say nothing of who that is. Read from the attribute the
// kernel keeps it in: a version (2), then for each entry a tag, permissions
// and an id, little-endian.
bool AclLetsOthersWrite(const fs::path& path) {
  unsigned char bytes[4096];
  const ssize_t size = getxattr(path.c_str(), "system.posix_acl_access", bytes, sizeof bytes);
  if (size < 0) {
    return errno == ERANGE;  // larger than any ACL a player makes: not the player's own
  }
  auto at = [&](std::size_t i, int n) {
    std::uint32_t value = 0;
    for (int k = n - 1; k >= 0; --k) value = value << 8 | bytes[i + k];
    return value;
  };
  constexpr std::uint32_t kNamedUser = 0x02, kGroup = 0x04, kNamedGroup = 0x08, kWrite = 0x02;
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) {
    return true;
  }
  for (std::size_t i = 4; i + 8 <= static_cast<std::size_t>(size); i += 8) {
    const std::uint32_t tag = at(i, 2);
    const std::uint32_t id = at(i + 4, 4);
    if ((at(i + 2, 2) & kWrite) == 0) {
      continue;
    }
    if ((tag == kNamedUser && id != geteuid()) || (tag == kNamedGroup && !IsOwnGroup(id)) ||
        (tag == kGroup && !IsOwnGroup(st.st_gid))) {
      return true;
    }
  }
  return false;
}

// A path as a message shows it when it is too long to show whole: its start
// and its end, cut between characters.
std::string Abridged(const std::string& path) {
  constexpr std::size_t kKept = 32;
  if (path.size() <= 3 * kKept) {
    return path;
  }
  std::size_t head = kKept;
  while (head > 0 && utf8::IsContinuation(path[head])) --head;
  std::size_t tail = path.size() - kKept;
  while (tail < path.size() && utf8::IsContinuation(path[tail])) ++tail;
  return path.substr(0, head) + "…" + path.substr(tail);
}

// The folders on the real path are examined from the root down, so that none
// of them is a link: what they hold is what the caller goes on to use.
// `within`: the folder is one to make something in, so that it is judged as
// the folders above it are (others may write in it with the sticky bit).
bool OnlyThisUserControls(const fs::path& folder, bool within, std::string& problem,
                          fs::path* real) {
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
    const bool groupWrites = (st.st_mode & S_IWGRP) != 0;
    const bool aclWrites = groupWrites && AclLetsOthersWrite(path);
    const bool othersWrite =
        (st.st_mode & S_IWOTH) != 0 || (groupWrites && !IsOwnGroup(st.st_gid)) || aclWrites;
    if (st.st_uid != me && (last || st.st_uid != 0)) {
      problem = path.string() + " belongs to another user";
      return false;
    }
    if (othersWrite && (last || (st.st_mode & S_ISVTX) == 0)) {
      problem = path.string() + " can be changed by other users" +
                (aclWrites ? " (its ACL lets them write in it)" : "");
      return false;
    }
    return true;
  };
  if (!check(at, resolved == at && !within)) {
    return false;
  }
  for (const fs::path& part : resolved.relative_path()) {
    at /= part;
    if (!check(at, at == resolved && !within)) {
      return false;
    }
  }
  if (real != nullptr) {
    *real = resolved;
  }
  return true;
}

}  // namespace

// Without /proc (a sandbox may lack it), the path the program was started
// by, as the system handed it over: whole when found through PATH, else
// relative to the folder it was started in, which is still the current one.
fs::path ExecutableFolder() {
  std::error_code error;
  const fs::path self = fs::read_symlink("/proc/self/exe", error);
  if (!error) {
    return self.parent_path();
  }
  const auto* started = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  if (started == nullptr) {
    return {};
  }
  const fs::path real = fs::canonical(started, error);
  return error ? fs::path() : real.parent_path();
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
  // Made only in a folder of the player's own: anywhere else what is made
  // would not be trusted, and would be left behind for nothing.
  std::error_code error;
  fs::path existing = folder;
  while (!existing.empty() && !fs::exists(existing, error)) {
    existing = existing.parent_path();
  }
  if (existing != folder && !OnlyThisUserControls(existing, true, problem, nullptr)) {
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

bool IsFolderOnlyThisUserControls(const fs::path& folder, std::string& problem, fs::path* real) {
  return OnlyThisUserControls(folder, false, problem, real);
}

std::string RepairAdvice(bool fonts) {
  return fonts ? "Reinstall the game, or install a font with Japanese (Debian: fonts-noto-cjk)."
               : "Start the game from its own folder, or reinstall it.";
}

}  // namespace platform
