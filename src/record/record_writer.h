// Saves the score record beside the frame loop, so that no frame waits for
// the disk. Once started the writer owns the record: the frame hands it each
// play's result and asks for saves, and they are applied in the order given,
// each save writing the record as it stood then. On the desktop a thread of
// the writer's own does the work (record_writer.cpp): a save asked for while
// an earlier one is still waiting replaces it; one already being written is
// finished first. In the browser the page's record keeper, a Web Worker,
// keeps a copy of the record and stores it whole at each save
// (record_writer_web.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "record/score_record.h"

class RecordWriter {
 public:
  RecordWriter();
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
  // In the browser, where nothing may wait, the saves go on without it.
  void Flush();
  // Flush, then the thread ends.
  void Stop();

  // Why saves failed since the last call, or may not last, a line each.
  std::vector<std::string> TakeProblems();

  // The record as the writer holds it; only to be looked at after Flush.
  const ScoreRecord* Record() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// For the benchmarks and tests: every save first waits this long, as on a
// slow disk. Zero (the default) waits not at all.
void SetSaveDelayForBenchmarks(int milliseconds);
// For the tests: every save, once the file holds it, waits this long before
// its folder is synced, as on a disk that holds that sync up.
void SetFolderSyncDelayForTests(int milliseconds);
