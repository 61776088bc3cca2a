// What files.cpp asks of the system, one file per system (files_posix.cpp,
// files_windows.cpp). The messages are made in files.cpp, so both systems
// say the same things.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/os.h"

namespace platform::os {

// A descriptor, or a HANDLE. -1 is no file on both systems (Windows'
// INVALID_HANDLE_VALUE).
using Native = std::intptr_t;
constexpr Native kNoFile = -1;

bool Close(Native file);

// Closes the file when it goes out of scope.
class File {
 public:
  explicit File(Native file) : file_(file) {}
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File() { Reset(); }
  bool IsOpen() const { return file_ != kNoFile; }
  Native Get() const { return file_; }
  Native Release() { return std::exchange(file_, kNoFile); }
  void Reset() {
    if (IsOpen()) {
      Close(Release());
    }
  }

 private:
  Native file_;
};

// --- Reading -------------------------------------------------------------------

enum class Opened { Yes, Missing, CannotOpen, CannotExamine, NotRegular };

// Opens a regular file for reading. Never waits for a FIFO's writer; anything
// but a regular file is NotRegular. `error` says why for CannotOpen and
// CannotExamine.
Opened OpenForReading(const std::filesystem::path& path, Native& file, std::uint64_t& size,
                      Error& error);

// Reads once, up to `size` bytes: `got` is 0 at the end of the file. False on
// an error (LastError says which).
bool ReadSome(Native file, unsigned char* at, std::size_t size, std::size_t& got);

// --- Replacing -------------------------------------------------------------------

// Follows symbolic links to the file they lead to, which may not exist yet;
// a link someone else could have put there is not followed.
bool FollowLinks(std::filesystem::path& path, std::string& problem);

// What the replaced file keeps of the old one, where the system has it.
struct Permissions {
  std::uint32_t mode = 0;
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t links = 1;  // its names: more than one when it is hard-linked
};

// What a plain open for writing would say about what is at `target`.
enum class Found { Nothing, RegularFile, NotRegular, CannotWrite, CannotExamine };
Found Examine(const std::filesystem::path& target, Permissions& old, Error& error);

// A new, empty file beside the target that nobody else can have prepared.
// `named` is its name, or empty when it has none yet (see NameTemporary);
// with `unnamed` false it is always named.
Native MakeTemporary(const std::filesystem::path& target, bool unnamed,
                     std::filesystem::path& named, Error& error);

// Whether the error is a refusal of permission.
bool IsDenied(Error error);

// The existing file, opened for writing over its contents.
Native OpenToRewrite(const std::filesystem::path& target);

// Gives the new file the old one's permissions (`old` null: a new file's).
void KeepPermissions(Native file, const Permissions* old);

bool WriteAll(Native file, const unsigned char* data, std::size_t size);
bool Truncate(Native file, std::size_t size);
// Waits until the file's contents are on the disk.
bool Flush(Native file);

// Gives an unnamed temporary a fresh random name beside the target.
bool NameTemporary(Native file, const std::filesystem::path& target, std::filesystem::path& named);

// Whether the file is one this user owns (where the system has owners).
bool OwnedByThisUser(const std::filesystem::path& path);

// Puts `from` in the place of `to`, in one step.
bool Rename(const std::filesystem::path& from, const std::filesystem::path& to);
void Remove(const std::filesystem::path& path);

// Makes a rename in the folder last through a crash. 0, or why it may not.
Error SyncFolder(const std::filesystem::path& folder);

}  // namespace platform::os
