#include "record/score_record.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// The file is little-endian whatever the host is.
void DecodeInts(const unsigned char* bytes, std::size_t count, ScoreRecord& record) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* b = bytes + 4 * i;
    const std::uint32_t u = b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    record.ints[i] = static_cast<std::int32_t>(u);
  }
}

std::vector<unsigned char> EncodeInts(const ScoreRecord& record) {
  std::vector<unsigned char> bytes(kRecordBytes);
  for (std::size_t i = 0; i < record.ints.size(); ++i) {
    const auto u = static_cast<std::uint32_t>(record.ints[i]);
    for (int k = 0; k < 4; ++k) {
      bytes[4 * i + k] = static_cast<unsigned char>(u >> (8 * k));
    }
  }
  return bytes;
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

void LoadRecord(ScoreRecord& record, const std::filesystem::path& path) {
  record.ints.fill(0);
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
  if (!file) {
    return;
  }
  std::vector<unsigned char> bytes(kRecordBytes);
  const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
  // A partial last integer is dropped rather than half-read.
  DecodeInts(bytes.data(), got / 4, record);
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
  const std::vector<unsigned char> bytes = EncodeInts(record);
  const bool written = WriteAll(fd, bytes.data(), bytes.size()) && fsync(fd) == 0;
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
