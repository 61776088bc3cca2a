// Reading regular files and replacing a file durably, written once over the
// system's primitives in files_os.h.
#include "platform/files.h"

#include <algorithm>

#include "platform/files_os.h"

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
  return os::kNoFile;
}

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

WriteResult WriteInPlace(const fs::path& target, const unsigned char* data, std::size_t size) {
  os::File file(os::OpenToRewrite(target));
  if (!file.IsOpen() || !os::WriteAll(file.Get(), data, size) || !os::Truncate(file.Get(), size) ||
      !os::Flush(file.Get()) || !os::Close(file.Release())) {
    const os::Error error = os::LastError();
    return {false, os::Why("cannot write " + os::Shown(target), error)};
  }
  return {true, ""};
}

// The names MakeTemporary and NameTemporary give a new copy of `base`:
// base.XXXXXX.tmp (six letters or digits, as mkstemp makes them) and
// base.%08x.tmp. A folder carried between systems may hold either.
bool IsNewCopyName(const std::u8string& name, const std::u8string& base) {
  const std::u8string suffix = u8".tmp";
  if (name.size() <= base.size() + 1 + suffix.size() || name.compare(0, base.size(), base) != 0 ||
      name[base.size()] != u8'.' ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::u8string middle =
      name.substr(base.size() + 1, name.size() - base.size() - 1 - suffix.size());
  auto all = [&](auto isPart) { return std::all_of(middle.begin(), middle.end(), isPart); };
  auto isHexDigit = [](char8_t c) {
    return (c >= u8'0' && c <= u8'9') || (c >= u8'a' && c <= u8'f');
  };
  auto isLetterOrDigit = [](char8_t c) {
    return (c >= u8'0' && c <= u8'9') || (c >= u8'a' && c <= u8'z') || (c >= u8'A' && c <= u8'Z');
  };
  return (middle.size() == 6 && all(isLetterOrDigit)) || (middle.size() == 8 && all(isHexDigit));
}

}  // namespace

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
  if (length > limit) {
    return {ReadStatus::Unreadable, 0, os::Shown(path) + " is too large"};
  }
  bytes.resize(static_cast<std::size_t>(length));
  result = ReadUpTo(file.Get(), path, bytes.data(), bytes.size());
  bytes.resize(result.bytes);
  return result;
}

// A new copy is written beside the file, flushed to the disk, and renamed
// over it; whatever goes wrong on the way, the new copy is removed.
WriteResult ReplaceFileDurably(const fs::path& path, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  fs::path target = path;
  std::string problem;
  if (!os::FollowLinks(target, problem)) {
    return {false, problem};
  }
  const fs::path folder = target.parent_path();

  os::Permissions old;
  os::Error error = 0;
  const os::Found found = os::Examine(target, old, error);
  switch (found) {
    case os::Found::Nothing:
    case os::Found::RegularFile:
      break;
    case os::Found::NotRegular:
      return {false, os::Shown(target) + " is not a regular file"};
    case os::Found::CannotWrite:
      return {false, os::Why("cannot write " + os::Shown(target), error)};
    case os::Found::CannotExamine:
      return {false, os::Why("cannot examine " + os::Shown(target), error)};
  }
  const bool exists = found == os::Found::RegularFile;

  // An unnamed copy first, where the system makes one; one under a name of
  // its own when the unnamed one cannot be named (without /proc).
  for (const bool unnamed : {true, false}) {
    fs::path named;
    os::File file(os::MakeTemporary(target, named, unnamed, error));
    if (!file.IsOpen()) {
      if (exists && os::IsDenied(error)) {
        return WriteInPlace(target, bytes, size);
      }
      return {false, os::Why("cannot make a new file in " +
                                 (folder.empty() ? std::string(".") : os::Shown(folder)),
                             error)};
    }
    auto fail = [&](const std::string& what) {
      const os::Error why = os::LastError();
      file.Reset();
      if (!named.empty()) {
        os::Remove(named);
      }
      return WriteResult{false, os::Why(what + " " + os::Shown(target), why)};
    };
    os::KeepPermissions(file.Get(), exists ? &old : nullptr);
    if (!os::WriteAll(file.Get(), bytes, size) || !os::Flush(file.Get())) {
      return fail("cannot write");
    }
    if (named.empty() && !os::NameTemporary(file.Get(), target, named)) {
      error = os::LastError();
      continue;  // the unnamed copy goes with its descriptor
    }
    if (!os::Close(file.Release())) {
      return fail("cannot write");
    }
    if (!os::Rename(named, target)) {
      return fail("cannot replace");
    }
    os::SyncFolder(folder);
    return {true, ""};
  }
  return {false, os::Why("cannot name the new copy of " + os::Shown(target), error)};
}

void RemoveLeftoverCopies(const fs::path& path) {
  fs::path target = path;
  std::string problem;
  if (!os::FollowLinks(target, problem)) {
    return;
  }
  const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
  const std::u8string base = target.filename().u8string();
  std::vector<fs::path> leftovers;
  std::error_code error;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    if (IsNewCopyName(it->path().filename().u8string(), base)) {
      leftovers.push_back(it->path());
    }
  }
  for (const fs::path& leftover : leftovers) {
    if (os::IsOwnRegularFile(leftover)) {
      os::Remove(leftover);
    }
  }
}

}  // namespace platform
