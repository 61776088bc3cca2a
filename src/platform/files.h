// Reading files that must be regular files, replacing a file so that a crash
// leaves it whole, and memory for large blocks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace platform {

enum class ReadStatus {
  Read,        // `bytes` bytes were read (fewer than asked when the file is shorter)
  Missing,     // nothing at that path
  Unreadable,  // something is there but cannot be read as a regular file; `problem` says why
};

struct ReadResult {
  ReadStatus status = ReadStatus::Missing;
  std::size_t bytes = 0;
  std::string problem;
};

// Reads up to `size` bytes from the start of a regular file. Never blocks on a
// FIFO or a device: anything but a regular file is Unreadable.
ReadResult ReadRegularFile(const std::filesystem::path& path, void* buffer, std::size_t size);

// Reads a whole regular file, when it is no larger than `limit` bytes.
ReadResult ReadWholeRegularFile(const std::filesystem::path& path,
                                std::vector<unsigned char>& bytes, std::size_t limit);

struct WriteResult {
  bool written = false;
  // Why not, when not; when written, why it may not last through a crash.
  std::string problem;
};

// Replaces the file with `data` so that a crash at any moment leaves the old
// contents or the new, whole. A symbolic link is followed and its target
// replaced; the file keeps its permissions; a file that may not be written is
// not replaced; something left behind by an earlier attempt never stops it.
// When the folder does not let a new file be made but the file itself may be
// written, it is written in place (without the crash safety), unless it is
// hard-linked to another file. `inFile`, when given, is called once the file
// holds the new contents, before the sync of its folder (which a disk may
// hold up) makes the replacement last through a crash.
WriteResult ReplaceFileDurably(const std::filesystem::path& path, const void* data,
                               std::size_t size, const std::function<void()>& inFile = {});

// Removes what saves of that file left behind when the process was killed
// in the middle (its temporaries, under the names only a save gives them,
// beside the file its links lead to, when they are regular files of this
// user's). For one holding the folder's lock. Returns how many.
int RemoveLeftoverTemporaries(const std::filesystem::path& path);

// Memory for a large block that lives for the whole run, on huge pages where
// the system offers them (fewer page faults at the first touch).
void* AllocateLarge(std::size_t size);
void FreeLarge(void* memory);

}  // namespace platform
