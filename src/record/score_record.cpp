/*
 * Loads and saves the score record as a plain image of its integer array, and applies finished
 * plays to it in memory. Loading and saving both swap bytes on a host that is not little-endian,
 * so the rest of the code sees host order only. RecordPlay and NextPlayNo work together: one
 * stores the number of the play that ended, the other derives the next from it.
 */
#include "record/score_record.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <memory>

#include "platform/files.h"

namespace {

// The file is little-endian whatever the host is. On a little-endian host the
// record's memory is the file's image and is read and written as it stands.
constexpr bool kHostIsFileOrder = std::endian::native == std::endian::little;

// 0x11223344 becomes 0x44332211. The value is unsigned so that the right shifts bring in zeros,
// not copies of the sign bit.
std::uint32_t ByteSwap(std::uint32_t u) {
  return (u >> 24) | ((u >> 8) & 0xFF00) | ((u << 8) & 0xFF0000) | (u << 24);
}

[[maybe_unused]] void SwapToOrFromFileOrder(ScoreRecord& record) {
  for (std::int32_t& v : record.ints) {
    v = static_cast<std::int32_t>(ByteSwap(static_cast<std::uint32_t>(v)));
  }
}

}  // namespace

void* ScoreRecord::operator new(std::size_t size) { return platform::AllocateLarge(size); }

void ScoreRecord::operator delete(void* memory) { platform::FreeLarge(memory); }

LoadResult LoadRecord(ScoreRecord& record, const std::filesystem::path& path) {
  record.ints.fill(0);
  const platform::ReadResult read =
      platform::ReadRegularFile(path, record.ints.data(), kRecordBytes);
  switch (read.status) {
    case platform::ReadStatus::Missing:
      return {RecordStatus::FirstRun, ""};
    case platform::ReadStatus::Unreadable:
      // Cleared again, because a read that failed midway may have left integers behind.
      record.ints.fill(0);
      return {RecordStatus::Unreadable, read.problem};
    case platform::ReadStatus::Read:
      break;
  }
  // A partial last integer keeps the bytes that are there; the rest stay zero.
  if constexpr (!kHostIsFileOrder) {
    SwapToOrFromFileOrder(record);
  }
  // Done after the swap, since the sign can be judged only in host order.
  record.ints[kBestIndex] = std::max(record.ints[kBestIndex], 0);
  record.ints[kPlayCountIndex] = std::max(record.ints[kPlayCountIndex], 0);
  return {RecordStatus::Loaded, ""};
}

SaveResult SaveRecord(const ScoreRecord& record, const std::filesystem::path& path,
                      const std::function<void()>& inFile) {
  const ScoreRecord* image = &record;
  // The record is const and stays in use, so a copy is swapped; it lives until the write returns.
  std::unique_ptr<ScoreRecord> swapped;
  if constexpr (!kHostIsFileOrder) {
    swapped = std::make_unique<ScoreRecord>(record);
    SwapToOrFromFileOrder(*swapped);
    image = swapped.get();
  }
  const platform::WriteResult written =
      platform::ReplaceFileDurably(path, image->ints.data(), kRecordBytes, inFile);
  return {written.written, written.problem};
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
  // Play 999,998 lands on index 1,000,010, the last one in the array.
  if (playNo >= 1 && playNo <= kLastSlottedPlay) {
    record.ints[kFirstPlaySlot + playNo] = score;
  }
  // Set to the play's number, not counted up, so noting the same play twice leaves the count
  // right.
  record.ints[kPlayCountIndex] = playNo;
}
