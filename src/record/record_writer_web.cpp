// The record writer in the browser. No frame may wait for the browser's
// storage, and the page has no threads: the page's record keeper, a Web
// Worker (src/web/record_keeper.js), holds a copy of the record and stores it
// whole, in one transaction, at each save. The frame hands it only the few
// integers a play changes and the word to save; the writer keeps its own copy
// up to date by the same rules (RecordPlay), so the two stay the same.
#include <cstdint>
#include <utility>

#include "platform/page.h"
#include "record/record_writer.h"

struct RecordWriter::Impl {
  std::unique_ptr<ScoreRecord> record_;
  bool keeping_ = false;  // the page's keeper has the record
};

void SetSaveDelayForBenchmarks(int) {}

RecordWriter::RecordWriter() : impl_(std::make_unique<Impl>()) {}

RecordWriter::~RecordWriter() = default;

void RecordWriter::Start(std::unique_ptr<ScoreRecord> record, std::filesystem::path path) {
  impl_->record_ = std::move(record);
  // Where the page has no keeper at all, the saves go nowhere.
  impl_->keeping_ =
      page::KeeperStart(path.string(), impl_->record_->ints.data(), static_cast<int>(kRecordBytes));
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
  std::vector<std::int32_t> pairs = {kBestIndex, record.ints[kBestIndex], kPlayCountIndex,
                                     record.ints[kPlayCountIndex]};
  if (playNo >= 1 && playNo <= kLastSlottedPlay) {
    pairs.push_back(kFirstPlaySlot + playNo);
    pairs.push_back(record.ints[kFirstPlaySlot + playNo]);
  }
  page::KeeperChange(pairs);
}

void RecordWriter::Save() {
  if (impl_->keeping_) {
    page::KeeperSave();
  }
}

bool RecordWriter::Busy() { return impl_->keeping_ && page::KeeperPending() > 0; }

// The keeper goes on with the saves; the page stores what is still pending
// when it is closed (pagehide).
void RecordWriter::Flush() {}
void RecordWriter::Stop() {}

std::vector<std::string> RecordWriter::TakeProblems() {
  if (!impl_->keeping_) {
    return {};
  }
  std::vector<std::string> problems = page::KeeperTakeProblems();
  for (std::string& problem : problems) {
    problem = "the record was not saved: " + problem;
  }
  return problems;
}

const ScoreRecord* RecordWriter::Record() const { return impl_->record_.get(); }
