// What the game needs from the operating system, named by what it is for.
// One implementation file per system (posix.cpp, windows.cpp); CMake picks
// the one to build. Nothing here knows of SDL, the kit, the game or the record.
// Paths are UTF-8 everywhere in the game.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {

// --- Text and paths ----------------------------------------------------------

// A path from UTF-8 text and back, with "/" between the parts (which both
// systems take). A path's own narrow strings are UTF-8 on Linux but not on
// Windows, where they go through the C library's code page.
inline std::filesystem::path PathFromUtf8(const std::string& text) {
  return std::u8string(text.begin(), text.end());
}
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.generic_u8string();
  return std::string(text.begin(), text.end());
}

// --- Time --------------------------------------------------------------------

// Nanoseconds on a clock that never jumps.
std::int64_t MonotonicNs();

// Sleeps until the monotonic clock reaches `due` (returns at once if it has).
void SleepUntilNs(std::int64_t due);

// Makes the calling thread give way to the others when the processor is busy:
// for work that no frame waits for.
void LowerThisThreadsPriority();

// --- One copy at a time -------------------------------------------------------

enum class LockResult {
  Taken,        // this is the only copy; the lock is held until the process ends
  HeldByOther,  // another copy holds it
  Unavailable,  // no lock could be made here; `problem` says why
};

// The per-user lock that keeps a second copy from starting, held until it is
// released or the process ends (a killed process releases it too). `name`
// names the lock: plain letters, digits and dashes.
LockResult TakeSingleCopyLock(const std::string& name, std::string& problem);
void ReleaseSingleCopyLock();

// An exclusive lock on a folder, so that two copies never share one record,
// whatever session each runs in. Held until released or the process ends.
struct FolderLock {
  LockResult result = LockResult::Unavailable;
  std::intptr_t handle = -1;
};
FolderLock LockFolder(const std::filesystem::path& folder, std::string& problem);
void ReleaseFolderLock(FolderLock& lock);

// --- Files ---------------------------------------------------------------------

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
  std::string problem;  // why not, when not
};

// Replaces the file with `data` so that a crash at any moment leaves the old
// contents or the new, whole. A symbolic link is followed and its target
// replaced; the file keeps its permissions; a file that may not be written is
// not replaced; something left behind by an earlier attempt never stops it.
// When the folder does not let a new file be made but the file itself may be
// written, it is written in place (without the crash safety).
WriteResult ReplaceFileDurably(const std::filesystem::path& path, const void* data,
                               std::size_t size);

// Memory for a large block that lives for the whole run, on huge pages where
// the system offers them (fewer page faults at the first touch).
void* AllocateLarge(std::size_t size);
void FreeLarge(void* memory);

// --- Folders -----------------------------------------------------------------------

// The folder holding the running executable (its real path), or empty.
std::filesystem::path ExecutableFolder();

// The user's home folder ($HOME, else the user database's), or empty when
// there is none.
std::filesystem::path HomeFolder();

// Makes the folder and its missing parents, the last one private to the user.
bool MakePrivateFolder(const std::filesystem::path& folder, std::string& problem);

// --- Fonts -------------------------------------------------------------------------

// A font face found on the system: a file (and the face's index in it), or
// the face's bytes where the system hands out no file.
struct FontSource {
  std::string file;
  std::vector<unsigned char> bytes;
  int index = 0;
  int weight = 400;  // OpenType weight of the face found
  bool Found() const { return !file.empty() || !bytes.empty(); }
};

enum class FontNeed {
  Family,     // a face of exactly that family
  Japanese,   // any face with Japanese
  Character,  // any face that has `character`
  Anything,   // the system's best guess
};

// Looks a face up by family (may be null for the needs that do not name one),
// weight (OpenType, 100..1000) and need.
FontSource FindFont(const char* family, int weight, FontNeed need, char32_t character = 0);

// --- Graphics ------------------------------------------------------------------------

// Whether the machine has a graphics device with a driver of its own (Linux: a
// DRM device node). Without one, OpenGL could only run on the CPU.
bool HasGpuDevice();

// --- Windows on the screen --------------------------------------------------------

// The native window as the window system knows it.
struct NativeWindow {
  void* display = nullptr;  // X11: Display*
  std::uintptr_t window = 0;
};

// The cursor relative to the window's client area, also outside it (not
// clamped). False when the system cannot tell.
bool CursorInWindow(const NativeWindow& window, int& x, int& y);

// Writes one line on the standard error stream (a log, where there is none).
void Complain(const std::string& line);

}  // namespace platform
