// The record writer in the browser. No frame may wait for the browser's
// storage, and the page has no threads: the page's record keeper, a Web
// Worker (src/web/record_keeper.js), holds a copy of the record and stores it
// whole, in one transaction, at each save. The frame hands it only the few
// integers a play changes and the word to save; the writer keeps its own copy
// up to date by the same rules (RecordPlay), so the two stay the same.
#include <emscripten.h>

#include <cstdint>
#include <sstream>
#include <utility>

#include "record/record_writer.h"

namespace {

// The page's side, in src/web/pre.js (tests/web/node_keeper.js for the tests
// under Node). Where there is no keeper at all, the saves go nowhere.
EM_JS(int, KeeperStart, (const char* path, const void* bytes, int size), {
  if (!Module.recordKeeper) return 0;
  Module.recordKeeper.start(UTF8ToString(path), bytes, size);
  return 1;
});
EM_JS(void, KeeperChange, (const std::int32_t* pairs, int count), {
  Module.recordKeeper.change(Array.from(HEAP32.subarray(pairs >> 2, (pairs >> 2) + 2 * count)));
});
EM_JS(void, KeeperSave, (), { Module.recordKeeper.save(); });
EM_JS(int, KeeperPending, (), { return Module.recordKeeper.pending; });
EM_JS(int, KeeperProblemBytes, (), {
  var problems = Module.recordKeeper.problems;
  return problems.length ? lengthBytesUTF8(problems.join('\n')) + 1 : 0;
});
EM_JS(void, KeeperTakeProblems, (char* into, int size), {
  stringToUTF8(Module.recordKeeper.takeProblems().join('\n'), into, size);
});

}  // namespace

struct RecordWriter::Impl {
  std::unique_ptr<ScoreRecord> record_;
  bool keeping_ = false;  // the page's keeper has the record
};

void SetSaveDelayForBenchmarks(int) {}

RecordWriter::RecordWriter() : impl_(std::make_unique<Impl>()) {}

RecordWriter::~RecordWriter() = default;

void RecordWriter::Start(std::unique_ptr<ScoreRecord> record, std::filesystem::path path) {
  impl_->record_ = std::move(record);
  impl_->keeping_ = KeeperStart(path.string().c_str(), impl_->record_->ints.data(),
                                static_cast<int>(kRecordBytes)) != 0;
}

// The integers RecordPlay may change: the best, the play count, the play's own.
void RecordWriter::RecordPlay(int playNo, int score) {
  if (impl_->record_ == nullptr) {
    return;
  }
  ScoreRecord& record = *impl_->record_;
  ::RecordPlay(record, playNo, score);
  if (!impl_->keeping_) {
    return;
  }
  std::int32_t pairs[6] = {kBestIndex, record.ints[kBestIndex], kPlayCountIndex,
                           record.ints[kPlayCountIndex]};
  int count = 2;
  if (playNo >= 1 && playNo <= kLastSlottedPlay) {
    pairs[4] = kFirstPlaySlot + playNo;
    pairs[5] = record.ints[kFirstPlaySlot + playNo];
    count = 3;
  }
  KeeperChange(pairs, count);
}

void RecordWriter::Save() {
  if (impl_->keeping_) {
    KeeperSave();
  }
}

bool RecordWriter::Busy() { return impl_->keeping_ && KeeperPending() > 0; }

// The keeper goes on with the saves; the page stores what is still pending
// when it is closed (pagehide).
void RecordWriter::Flush() {}
void RecordWriter::Stop() {}

std::vector<std::string> RecordWriter::TakeProblems() {
  std::vector<std::string> problems;
  if (!impl_->keeping_) {
    return problems;
  }
  const int size = KeeperProblemBytes();
  if (size == 0) {
    return problems;
  }
  std::string text(static_cast<std::size_t>(size), '\0');
  KeeperTakeProblems(text.data(), size);
  text.resize(text.find('\0'));
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    problems.push_back(line);
  }
  return problems;
}

const ScoreRecord* RecordWriter::Record() const { return impl_->record_.get(); }
