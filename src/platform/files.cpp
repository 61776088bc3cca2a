// Reading regular files and replacing a file durably, written once over the
// system's primitives in files_os.h.
#include "platform/files.h"

#include <algorithm>
#include <string_view>

#include "platform/files_os.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace platform {

namespace {

// Opens a regular file for reading, or says in `result` why not.
os::Native OpenRegular(const fs::path& path, ReadResult& result, std::uint64_t& size) {
  os::Native file = os::kNoFile;
  os::Error error = 0;
  switch (os::OpenForReading(path, file, size, error)) {
    case os::Opened::Yes:
      return file;
    case os::Opened::Missing:
      // A missing file carries no message, so a caller can tell "nothing there yet" from a failure
      // that needs telling.
      result = {ReadStatus::Missing, 0, ""};
      break;
    case os::Opened::CannotOpen:
      result = {ReadStatus::Unreadable, 0, os::Why("cannot open " + os::Shown(path), error)};
      break;
    case os::Opened::CannotExamine:
      result = {ReadStatus::Unreadable, 0, os::Why("cannot examine " + os::Shown(path), error)};
      break;
    case os::Opened::NotRegular:
      result = {ReadStatus::Unreadable, 0, os::Shown(path) + " is not a regular file"};
      break;
  }
  // Reached for each outcome but Yes, with `result` already filled in; the callers test IsOpen and
  // hand that result on.
  return os::kNoFile;
}

// Reads until `size` bytes are in or a read gives none, since one read may bring fewer than asked.
// Meeting the end early still counts as Read: with a size of 100 and reads of 60, 30 and 0 bytes,
// the result is Read with 90 bytes.
ReadResult ReadUpTo(os::Native file, const fs::path& path, unsigned char* at, std::size_t size) {
  std::size_t got = 0;
  while (got < size) {
    std::size_t n = 0;
    if (!os::ReadSome(file, at + got, size - got, n)) {
      const os::Error error = os::LastError();
      return {ReadStatus::Unreadable, got, os::Why("cannot read " + os::Shown(path), error)};
    }
    if (n == 0) {
      break;
    }
    got += n;
  }
  return {ReadStatus::Read, got, ""};
}

// Overwrites the target's own bytes, so a failure part-way leaves it partly rewritten;
// WriteAndRename comes here only when it may not make a temporary.
WriteResult WriteInPlace(const fs::path& target, const unsigned char* data, std::size_t size,
                         const std::function<void()>& inFile) {
  os::File file(os::OpenToRewrite(target));
  // The chain stops at the first failure, so the error read below belongs to that step. The cut
  // after the write drops an old, longer tail: 60 new bytes over 100 old ones leave 40 to remove.
  if (!file.IsOpen() || !os::WriteAll(file.Get(), data, size) || !os::Truncate(file.Get(), size) ||
      !os::Flush(file.Get()) || !os::Close(file.Release())) {
    const os::Error error = os::LastError();
    return {false, os::Why("cannot write " + os::Shown(target), error)};
  }
  if (inFile) {
    inFile();
  }
  return {true, ""};
}

}  // namespace

// A file longer than `size` is cut short without an error, as its length is not compared here; the
// result's byte count says how much of the buffer was filled.
ReadResult ReadRegularFile(const fs::path& path, void* buffer, std::size_t size) {
  ReadResult result;
  std::uint64_t length = 0;
  os::File file(OpenRegular(path, result, length));
  if (!file.IsOpen()) {
    return result;
  }
  return ReadUpTo(file.Get(), path, static_cast<unsigned char*>(buffer), size);
}

ReadResult ReadWholeRegularFile(const fs::path& path, std::vector<unsigned char>& bytes,
                                std::size_t limit) {
  ReadResult result;
  std::uint64_t length = 0;
  os::File file(OpenRegular(path, result, length));
  if (!file.IsOpen()) {
    return result;
  }
  // Checked before the resize, so an oversized file costs no memory; a length equal to the limit
  // passes. `bytes` is left as it was on this return.
  if (length > limit) {
    return {ReadStatus::Unreadable, 0, os::Shown(path) + " is too large"};
  }
  bytes.resize(static_cast<std::size_t>(length));
  result = ReadUpTo(file.Get(), path, bytes.data(), bytes.size());
  // The file may have shrunk since its length was taken, or a read may have failed: only the bytes
  // that arrived are kept.
  bytes.resize(result.bytes);
  return result;
}

namespace {

// The new contents in a temporary beside the target, then renamed over it.
WriteResult WriteAndRename(const fs::path& target, bool exists, const os::Permissions& old,
                           const unsigned char* bytes, std::size_t size, bool unnamed,
                           const std::function<void()>& inFile) {
  const fs::path folder = target.parent_path();
  os::Error error = 0;
  fs::path named;
  os::File file(os::MakeTemporary(target, unnamed, named, error));
  if (!file.IsOpen()) {
    // A folder may refuse new files while the file in it can still be written. Only that case,
    // with a target that exists, falls back to writing in place.
    if (exists && os::IsDenied(error)) {
      // Written in place, every file hard-linked to it would change too.
      if (old.links > 1) {
        return {false, "not rewriting " + os::Shown(target) +
                           " in place: it is hard-linked to another file, which would change too"};
      }
      return WriteInPlace(target, bytes, size, inFile);
    }
    return {false, os::Why("cannot make a new file in " +
                               (folder.empty() ? std::string(".") : os::Shown(folder)),
                           error)};
  }
  // The error is taken first, since closing and removing could replace it. The file is closed
  // before its name is removed, and an unnamed temporary has no name to remove.
  auto fail = [&](const std::string& what) {
    const os::Error why = os::LastError();
    file.Reset();
    if (!named.empty()) {
      os::Remove(named);
    }
    return WriteResult{false, os::Why(what + " " + os::Shown(target), why)};
  };
  os::KeepPermissions(file.Get(), exists ? &old : nullptr);
  // Flushed before the rename: otherwise a crash could leave the target's name on contents that
  // never reached the disk.
  if (!os::WriteAll(file.Get(), bytes, size) || !os::Flush(file.Get())) {
    return fail("cannot write");
  }
  if (named.empty() && !os::NameTemporary(file.Get(), target, named)) {
    // Naming an unnamed file goes through /proc on Linux, which a sandbox
    // may lack: the whole write again, in a named one.
    file.Reset();
    // Passing false asks for a named temporary this time.
    return WriteAndRename(target, exists, old, bytes, size, false, inFile);
  }
  if (!os::Close(file.Release())) {
    return fail("cannot write");
  }
  if (!os::Rename(named, target)) {
    return fail("cannot replace");
  }
  // From here a reader of the target finds the new contents; `inFile` is told before the folder's
  // sync, which may take long.
  if (inFile) {
    inFile();
  }
  if (const os::Error synced = os::SyncFolder(folder); synced != 0) {
    // Still a success, as the new file is in place, but with a message: a caller that looks only
    // at the flag misses that the rename may not outlast a power cut.
    return {true, os::Why("cannot sync the folder " +
                              (folder.empty() ? std::string(".") : os::Shown(folder)),
                          synced)};
  }
  return {true, ""};
}

// The names MakeTemporary and NameTemporary give the save's temporaries:
// the name, a dot, then six letters or digits (mkstemp's) or eight lower-case
// hexadecimal digits (%08x), then ".tmp". A folder carried from one system to
// the other may hold either.
bool IsTemporaryOf(const std::string& name, const std::string& of) {
  constexpr std::string_view kEnd = ".tmp";
  // The length test comes first, so that the index and the cut below stay in range and the middle
  // is not empty. For "save.dat", the name "save.dat.a1B2c3.tmp" has 19 characters, more than 8 +
  // 1 + 4, and leaves a middle of 6.
  if (name.size() <= of.size() + 1 + kEnd.size() || name.compare(0, of.size(), of) != 0 ||
      name[of.size()] != '.' || name.compare(name.size() - kEnd.size(), kEnd.size(), kEnd) != 0) {
    return false;
  }
  const std::string middle = name.substr(of.size() + 1, name.size() - of.size() - 1 - kEnd.size());
  auto all = [&](auto isPart) { return std::all_of(middle.begin(), middle.end(), isPart); };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isLower = [](char c) { return c >= 'a' && c <= 'z'; };
  auto isUpper = [](char c) { return c >= 'A' && c <= 'Z'; };
  return (middle.size() == 6 &&
          all([&](char c) { return isDigit(c) || isLower(c) || isUpper(c); })) ||
         (middle.size() == 8 && all([&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); }));
}

}  // namespace

// A new copy is written beside the file, flushed to the disk, and renamed
// over it; whatever goes wrong on the way, the new copy is removed.
WriteResult ReplaceFileDurably(const fs::path& path, const void* data, std::size_t size,
                               const std::function<void()>& inFile) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  fs::path target = path;
  std::string problem;
  // Links are resolved first, so that the rename replaces the file a link leads to and not the
  // link itself.
  if (!os::FollowLinks(target, problem)) {
    return {false, problem};
  }
  os::Permissions old;
  os::Error error = 0;
  const os::Found found = os::Examine(target, old, error);
  switch (found) {
    case os::Found::Nothing:
    case os::Found::RegularFile:
      break;
    case os::Found::NotRegular:
      return {false, os::Shown(target) + " is not a regular file"};
    // Refused here because a rename needs leave to write only in the folder, and could replace a
    // file that is itself write-protected.
    case os::Found::CannotWrite:
      return {false, os::Why("cannot write " + os::Shown(target), error)};
    case os::Found::CannotExamine:
      return {false, os::Why("cannot examine " + os::Shown(target), error)};
  }
  return WriteAndRename(target, found == os::Found::RegularFile, old, bytes, size, true, inFile);
}

// Returns how many files it removed, 0 also when the folder cannot be listed. A named temporary of
// a save still under way matches too, so this must not run during one.
int RemoveLeftoverTemporaries(const fs::path& path) {
  fs::path target = path;
  std::string problem;
  if (!os::FollowLinks(target, problem)) {
    return 0;
  }
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::string name = Utf8Of(target.filename());
  std::error_code error;
  int removed = 0;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    std::error_code unseen;
    // The name alone is not enough: symlink_status does not follow links, so a link with a
    // matching name stays, as does another user's file. The removal comes last, and only one that
    // succeeded is counted.
    if (IsTemporaryOf(Utf8Of(entry.path().filename()), name) &&
        entry.symlink_status(unseen).type() == fs::file_type::regular &&
        os::OwnedByThisUser(entry.path()) && fs::remove(entry.path(), unseen)) {
      ++removed;
    }
  }
  return removed;
}

}  // namespace platform
