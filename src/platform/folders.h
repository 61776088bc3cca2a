// Where the program is, the user's home, and folders only the user may enter.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

// The folder holding the running executable (its real path), or empty.
std::filesystem::path ExecutableFolder();

// The user's home folder ($HOME, else the user database's), or empty when
// there is none.
std::filesystem::path HomeFolder();

// Makes the folder and its missing parents, the last one private to the user.
bool MakePrivateFolder(const std::filesystem::path& folder, std::string& problem);

}  // namespace platform
