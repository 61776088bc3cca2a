#include "record/score_record.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

namespace {

// The file is little-endian whatever the host is. On a little-endian host the
// record's memory is the file's image and is read and written as it stands.
constexpr bool kHostIsFileOrder = std::endian::native == std::endian::little;

std::uint32_t ByteSwap(std::uint32_t u) {
  return (u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24);
}

[[maybe_unused]] void SwapToOrFromFileOrder(ScoreRecord& record) {
  for (std::int32_t& v : record.ints) {
    v = static_cast<std::int32_t>(ByteSwap(static_cast<std::uint32_t>(v)));
  }
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

void* ScoreRecord::operator new(std::size_t size) {
  constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  const std::size_t rounded = (size + kHugePage - 1) / kHugePage * kHugePage;
  void* memory = std::aligned_alloc(kHugePage, rounded);
  if (memory == nullptr) {
    throw std::bad_alloc();
  }
  madvise(memory, rounded, MADV_HUGEPAGE);  // a hint: without it, small pages
  return memory;
}

void ScoreRecord::operator delete(void* memory) { std::free(memory); }

void LoadRecord(ScoreRecord& record, const std::filesystem::path& path) {
  record.ints.fill(0);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    return;
  }
  const std::size_t got = std::fread(record.ints.data(), 1, kRecordBytes, file.get());
  // A partial last integer is dropped rather than half-read.
  if (got % 4 != 0) {
    record.ints[got / 4] = 0;
  }
  if constexpr (!kHostIsFileOrder) {
    SwapToOrFromFileOrder(record);
  }
  record.ints[kBestIndex] = std::max(record.ints[kBestIndex], 0);
  record.ints[kPlayCountIndex] = std::max(record.ints[kPlayCountIndex], 0);
}

bool SaveRecord(const ScoreRecord& record, const std::filesystem::path& path) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    return false;
  }
  const ScoreRecord* image = &record;
  std::unique_ptr<ScoreRecord> swapped;
  if constexpr (!kHostIsFileOrder) {
    swapped = std::make_unique<ScoreRecord>(record);
    SwapToOrFromFileOrder(*swapped);
    image = swapped.get();
  }
  const bool written =
      WriteAll(fd, reinterpret_cast<const unsigned char*>(image->ints.data()), kRecordBytes) &&
      fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
    unlink(temp.c_str());
    return false;
  }
  SyncFolder(path.parent_path());
  return true;
}

int RecordedBest(const ScoreRecord& record) { return record.ints[kBestIndex]; }

int NextPlayNo(const ScoreRecord& record) {
  const int count = std::max(record.ints[kPlayCountIndex], 0);
  return count < INT_MAX ? count + 1 : INT_MAX;
}

void RecordPlay(ScoreRecord& record, int playNo, int score) {
  if (score > record.ints[kBestIndex]) {
    record.ints[kBestIndex] = score;
  }
  if (playNo >= 1 && playNo <= kLastSlottedPlay) {
    record.ints[kFirstPlaySlot + playNo] = score;
  }
  record.ints[kPlayCountIndex] = playNo;
}
