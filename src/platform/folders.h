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
// A path longer than the system takes, or one whose first missing folder
// would be made where others could change it, is refused before anything is
// made.
bool MakePrivateFolder(const std::filesystem::path& folder, std::string& problem);

// Whether nobody but this user (and the system's administrator) can change
// what is in the folder, nor swap the folder or one above it for another:
// on its real path, the folder is this user's and writable by nobody else
// (a group of the user's own counts as the user), and every folder above it
// belongs to the user or the administrator and is writable by others only
// where the sticky bit keeps them from moving what is not theirs. False, with
// the reason, otherwise. `real`, when given, receives that real path, for the
// caller to go on with: a link on the way there could be changed later.
bool IsFolderOnlyThisUserControls(const std::filesystem::path& folder, std::string& problem,
                                  std::filesystem::path* real = nullptr);

// What the player can do when the game's own files (DATA) are missing or
// damaged: `fonts` when no face at all could be found, where a system's own
// faces may also do.
std::string RepairAdvice(bool fonts);

}  // namespace platform
