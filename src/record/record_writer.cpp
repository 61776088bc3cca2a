/*
 * Moves the saving of scores onto a thread of its own. The frame side puts requests in queue_
 * under mutex_ and rings wake_; Run takes the whole batch, works on it with the mutex released,
 * and rings idle_ if nothing new came meanwhile. busy_ covers the time when requests have left the
 * queue but are not done, which is why Busy and Flush look at both. Reasons for failed saves
 * gather in problems_ until TakeProblems empties it.
 */
#include "record/record_writer.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "platform/clock.h"

namespace {

std::atomic<int> saveDelayMs{0};

}  // namespace

void SetSaveDelayForBenchmarks(int milliseconds) { saveDelayMs = milliseconds; }

RecordWriter::~RecordWriter() { Stop(); }

void RecordWriter::Start(std::unique_ptr<ScoreRecord> record, std::filesystem::path path) {
  // The earlier thread has to be joined first: it still uses record_, and assigning over a
  // joinable std::thread ends the program.
  Stop();
  record_ = std::move(record);
  path_ = std::move(path);
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void RecordWriter::Queue(Request request) {
  {
    std::lock_guard lock(mutex_);
    if (!thread_.joinable() || stopping_) {
      return;
    }
    queue_.push_back(request);
  }
  wake_.notify_one();
}

void RecordWriter::RecordPlay(int playNo, int score) { Queue({false, playNo, score}); }

void RecordWriter::Save() { Queue({true, 0, 0}); }

bool RecordWriter::Busy() {
  std::lock_guard lock(mutex_);
  return !queue_.empty() || busy_;
}

void RecordWriter::Flush() {
  std::unique_lock lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void RecordWriter::Stop() {
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, so that the change cannot fall between Run's test of its condition and
    // its sleep, where the notify would be lost.
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::vector<std::string> RecordWriter::TakeProblems() {
  std::lock_guard lock(mutex_);
  return std::exchange(problems_, {});
}

// Takes everything queued at once. Of several saves among it only the last
// is written: the earlier ones had not started, and it has their content.
void RecordWriter::Run() {
  platform::LowerThisThreadsPriority();  // the frames come first
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) {
      return;  // stopping, with nothing left to write
    }
    std::deque<Request> taken = std::exchange(queue_, {});
    busy_ = true;
    lock.unlock();

    auto lastSave = taken.end();
    for (auto it = taken.begin(); it != taken.end(); ++it) {
      if (it->save) {
        lastSave = it;
      }
    }
    std::string problem;
    for (auto it = taken.begin(); it != taken.end(); ++it) {
      if (!it->save) {
        ::RecordPlay(*record_, it->playNo, it->score);
      } else if (it == lastSave) {
        if (const int delay = saveDelayMs; delay > 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
        const SaveResult saved = SaveRecord(*record_, path_);
        if (!saved.saved) {
          problem = saved.problem;
        }
      }
    }

    // Locked again before problems_, busy_ and queue_ are touched; the wait at the top of the loop
    // needs it held too.
    lock.lock();
    if (!problem.empty()) {
      problems_.push_back(problem);
    }
    busy_ = false;
    if (queue_.empty()) {
      idle_.notify_all();
    }
  }
}
