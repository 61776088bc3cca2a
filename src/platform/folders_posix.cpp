// Folders on Linux (and other POSIX systems).
#include <errno.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "platform/folders.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace platform {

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
  const std::size_t length = folder.native().size();
  if (length >= PATH_MAX) {
    problem = "the folder's path is too long (" + std::to_string(length) + " bytes, more than " +
              std::to_string(PATH_MAX - 1) + ")";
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

bool IsFolderOnlyThisUserControls(const fs::path& folder, std::string& problem) {
  std::error_code error;
  const fs::path real = fs::canonical(folder, error);
  if (error) {
    problem = os::Why("cannot examine " + folder.string(), error.value());
    return false;
  }
  const uid_t me = geteuid();
  const gid_t myGroup = getegid();
  fs::path at = real.root_path();
  auto check = [&](const fs::path& path, bool last) {
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0) {
      problem = os::Why("cannot examine " + path.string(), errno);
      return false;
    }
    // The player's own group (a group of one, as many systems make it) is the player.
    const bool othersWrite =
        (st.st_mode & S_IWOTH) != 0 || ((st.st_mode & S_IWGRP) != 0 && st.st_gid != myGroup);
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
  if (!check(at, real == at)) {
    return false;
  }
  for (const fs::path& part : real.relative_path()) {
    at /= part;
    if (!check(at, at == real)) {
      return false;
    }
  }
  return true;
}

}  // namespace platform
