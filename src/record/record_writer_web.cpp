// The record writer in the browser. No frame may wait for the browser's
// storage, and the page has no threads: at each save the page's record keeper
// (src/web/pre.js) takes the record's bytes from where the writer keeps them,
// the one copy of the record, and a Web Worker stores them whole, in one
// transaction (src/web/record_keeper.js).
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

void RecordWriter::RecordPlay(int playNo, int score) {
  if (impl_->record_ != nullptr) {
    ::RecordPlay(*impl_->record_, playNo, score);
  }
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
