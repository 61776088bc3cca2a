// The score record: the best score, the play count and every play's score,
// kept in one fixed-size file of little-endian signed 32-bit integers.
//
//   integers 0..9     reserved; written back as read
//   integer 10        best score
//   integer 11        play count: the number of the last play that ended
//   integer 12 + n    score of play n, for n from 1 to 999,998
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

constexpr int kRecordInts = 1'000'011;
constexpr std::size_t kRecordBytes = kRecordInts * sizeof(std::int32_t);  // 4,000,044
constexpr int kBestIndex = 10;
constexpr int kPlayCountIndex = 11;
constexpr int kFirstPlaySlot = 12;
constexpr int kLastSlottedPlay = kRecordInts - 1 - kFirstPlaySlot;  // 999,998

// 4 MB: allocate it once for the run (with new), never on the stack.
struct ScoreRecord {
  std::array<std::int32_t, kRecordInts> ints{};

  // On huge pages where the system offers them: the first touch at start-up
  // then costs two page faults instead of a thousand (about 12 ms saved).
  static void* operator new(std::size_t size);
  static void operator delete(void* memory);
};

enum class RecordStatus {
  Loaded,      // from the file, whole or in part
  FirstRun,    // there is no file: the record is all zero
  Unreadable,  // a file is there but cannot be read: the record is all zero,
               // and it must not be saved over the player's history
};

struct LoadResult {
  RecordStatus status = RecordStatus::FirstRun;
  std::string problem;  // why it is unreadable
};

// Reads the file into the record. A short file fills it from the start, a
// partial last integer included; bytes past the end are ignored. A negative
// best or play count, which no game writes, is read as 0.
LoadResult LoadRecord(ScoreRecord& record, const std::filesystem::path& path);

struct SaveResult {
  bool saved = false;
  std::string problem;  // why not, when not; when saved, why it may not last
};

// Replaces the file with the record, so that a crash or a full disk at any
// moment leaves either the old file or the new one, whole. When nothing was
// written the old file is untouched. `inFile` as for ReplaceFileDurably.
[[nodiscard]] SaveResult SaveRecord(const ScoreRecord& record, const std::filesystem::path& path,
                                    const std::function<void()>& inFile = {});

int RecordedBest(const ScoreRecord& record);

// The number of the next play. It stops at the largest int instead of wrapping.
int NextPlayNo(const ScoreRecord& record);

// Notes the end of play playNo. Plays past the last slot still count and can
// still set the best; only their own score has no place to go.
void RecordPlay(ScoreRecord& record, int playNo, int score);
