// The page's folders: its data at /DATA and the record's folder /SYSTEM, which
// the page keeps in the browser's storage (src/web/pre.js).
#include <system_error>

#include "platform/folders.h"

namespace platform {

std::filesystem::path ExecutableFolder() { return "/"; }

std::filesystem::path HomeFolder() { return {}; }

// The page's files come from its server, checked as they arrive (page.js).
std::string RepairAdvice(bool) {
  return "Reload the page; if it says so again, the page's files on its server are damaged.";
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::string& problem) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    problem = "cannot make " + folder.string() + ": " + error.message();
    return false;
  }
  return true;
}

// Nobody else reaches into the page's own storage.
bool IsFolderOnlyThisUserControls(const std::filesystem::path& folder, std::string&,
                                  std::filesystem::path* real) {
  if (real != nullptr) {
    *real = folder;
  }
  return true;
}

}  // namespace platform
