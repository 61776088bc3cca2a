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

// Whether nobody but the user (and the administrator) can put anything in
// the folder or swap it for another: on its real path, it and every folder
// above it belong to the user or to root, and others may write in none of them
// but where the sticky bit leaves them only their own files. `real` is given
// that path, to be used from then on: a link on the way could change later.
// Always true on Windows, where `real` is the folder as given.
bool IsOwnFolder(const std::filesystem::path& folder, std::filesystem::path& real,
                 std::string& problem);

// Makes the folder and its missing parents, the last one private to the user.
// A path longer than the system takes makes nothing.
bool MakePrivateFolder(const std::filesystem::path& folder, std::string& problem);

}  // namespace platform
