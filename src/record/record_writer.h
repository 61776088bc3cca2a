// Saves the score record beside the frame loop, so that no frame waits for
// the disk. Once started the writer owns the record: the frame hands it each
// play's result and asks for saves, and the writer's thread applies them in
// the order given and writes the record as it stood at each save. A save
// asked for while an earlier one is still waiting replaces it; one already
// being written is finished first.
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "record/score_record.h"

class RecordWriter {
 public:
  RecordWriter() = default;
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;
  // Writes every save asked for, then stops.
  ~RecordWriter();

  // Takes the record as loaded and starts the thread. Before this, and
  // after Stop, plays and saves are not kept.
  void Start(std::unique_ptr<ScoreRecord> record, std::filesystem::path path);

  // Cheap enough for any frame: they only queue.
  void RecordPlay(int playNo, int score);
  void Save();

  // Whether a save asked for is still to be written.
  bool Busy();
  // Waits until every save asked for so far is on the disk (or has failed).
  void Flush();
  // Flush, then the thread ends.
  void Stop();

  // Why saves failed since the last call, one line per failed save.
  std::vector<std::string> TakeProblems();

  // The record as the writer holds it; only to be looked at after Flush.
  const ScoreRecord* Record() const { return record_.get(); }

 private:
  struct Request {
    bool save = false;
    int playNo = 0;
    int score = 0;
  };
  void Run();
  void Queue(Request request);

  std::unique_ptr<ScoreRecord> record_;
  std::filesystem::path path_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable wake_;  // requests came, or stop
  std::condition_variable idle_;  // the queue ran dry
  std::deque<Request> queue_;
  bool busy_ = false;  // the thread is working on requests it took
  bool stopping_ = false;
  std::vector<std::string> problems_;
};

// For the benchmarks and tests: every save first waits this long, as on a
// slow disk. Zero (the default) waits not at all.
void SetSaveDelayForBenchmarks(int milliseconds);
