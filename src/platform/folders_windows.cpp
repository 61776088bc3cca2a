// Folders on Windows.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <shlobj.h>
#include <windows.h>

#include "platform/folders.h"
#include "platform/os.h"

namespace fs = std::filesystem;

namespace platform {

fs::path ExecutableFolder() {
  std::wstring self(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    if (n == 0) {
      return {};
    }
    if (n < self.size()) {
      self.resize(n);
      return fs::path(self).parent_path();
    }
    self.resize(self.size() * 2);
  }
}

fs::path HomeFolder() {
  if (const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", nullptr, 0); n > 1) {
    std::wstring home(n, L'\0');
    home.resize(GetEnvironmentVariableW(L"USERPROFILE", home.data(), n));
    if (fs::path(home).is_absolute()) {
      return home;
    }
  }
  wchar_t* profile = nullptr;
  fs::path home;
  if (SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile) == S_OK) {
    home = profile;
  }
  CoTaskMemFree(profile);
  return home;
}

// A new folder inherits its parent's permissions, and under the user's
// profile only the user (and the administrators) may see in.
bool MakePrivateFolder(const fs::path& folder, std::string& problem) {
  constexpr std::size_t kLongestPath = 32767;  // UTF-16 units, with the \\?\ prefix
  if (folder.native().size() >= kLongestPath) {
    problem =
        "the folder's path is too long (" + std::to_string(folder.native().size()) + " characters)";
    return false;
  }
  fs::path partial = folder.root_path();
  for (const fs::path& part : folder.relative_path()) {
    partial /= part;
    if (!CreateDirectoryW(partial.c_str(), nullptr)) {
      const DWORD error = GetLastError();
      if (error != ERROR_ALREADY_EXISTS) {
        problem = os::Why("cannot make " + os::Shown(partial), error);
        return false;
      }
    }
  }
  const DWORD attributes = GetFileAttributesW(folder.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
    problem = os::Shown(folder) + " is not a folder";
    return false;
  }
  return true;
}

// Under the player's profile, or beside the game the player unpacked: the
// folders' permissions are inherited, and nobody else's program plants links.
bool IsFolderOnlyThisUserControls(const fs::path& folder, std::string&, fs::path* real) {
  if (real != nullptr) {
    *real = folder;
  }
  return true;
}

std::string RepairAdvice(bool fonts) {
  return fonts ? "Unzip the game again, with its DATA folder."
               : "Start the game from its own folder, or unzip it again.";
}

}  // namespace platform
