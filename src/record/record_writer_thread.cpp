#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/endings.h"
#include "record/record_writer.h"

namespace {

std::atomic<int> saveDelayMs{0};
std::atomic<int> folderSyncDelayMs{0};

}  // namespace

void SetSaveDelayForBenchmarks(int milliseconds) { saveDelayMs = milliseconds; }
void SetFolderSyncDelayForTests(int milliseconds) { folderSyncDelayMs = milliseconds; }

struct RecordWriter::Impl {
  void Start(std::unique_ptr<ScoreRecord> record, std::filesystem::path path);
  bool Busy();
  void Flush();
  void Stop();
  std::vector<std::string> TakeProblems();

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

RecordWriter::RecordWriter() : impl_(std::make_unique<Impl>()) {}

// The thread works on Impl's members, so it has to be joined before impl_ is destroyed.
RecordWriter::~RecordWriter() { Stop(); }

void RecordWriter::Start(std::unique_ptr<ScoreRecord> record, std::filesystem::path path) {
  impl_->Start(std::move(record), std::move(path));
}
void RecordWriter::RecordPlay(int playNo, int score) { impl_->Queue({false, playNo, score}); }
void RecordWriter::Save() { impl_->Queue({true, 0, 0}); }
bool RecordWriter::Busy() { return impl_->Busy(); }
void RecordWriter::Flush() { impl_->Flush(); }
void RecordWriter::Stop() { impl_->Stop(); }
std::vector<std::string> RecordWriter::TakeProblems() { return impl_->TakeProblems(); }
// Takes no lock: Run changes the record with the mutex released, so holding it here would protect
// nothing.
const ScoreRecord* RecordWriter::Record() const { return impl_->record_.get(); }

void RecordWriter::Impl::Start(std::unique_ptr<ScoreRecord> record, std::filesystem::path path) {
  Stop();
  record_ = std::move(record);
  path_ = std::move(path);
  stopping_ = false;
  thread_ = std::thread([this] { Run(); });
}

void RecordWriter::Impl::Queue(Request request) {
  {
    std::lock_guard lock(mutex_);
    // With no thread to empty the queue, a request kept here would leave a later Flush waiting for
    // ever.
    if (!thread_.joinable() || stopping_) {
      return;
    }
    queue_.push_back(request);
    if (request.save) {
      // Noted under the same mutex as the push. Otherwise the thread's note of true for an older
      // save could land after this one and hide that a newer save is waiting.
      platform::NoteSavesInFile(false);
    }
  }
  wake_.notify_one();
}

bool RecordWriter::Impl::Busy() {
  std::lock_guard lock(mutex_);
  return !queue_.empty() || busy_;
}

void RecordWriter::Impl::Flush() {
  std::unique_lock lock(mutex_);
  // Returns at once when the writer was never started or has stopped. Requests queued during the
  // wait are waited for as well.
  idle_.wait(lock, [this] { return queue_.empty() && !busy_; });
}

void RecordWriter::Impl::Stop() {
  // Makes a second Stop harmless: Start and the destructor both call it whether or not a thread
  // runs.
  if (!thread_.joinable()) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

std::vector<std::string> RecordWriter::Impl::TakeProblems() {
  std::lock_guard lock(mutex_);
  return std::exchange(problems_, {});
}

// Takes everything queued at once. Of several saves among it only the last
// is written: the earlier ones had not started, and it has their content.
void RecordWriter::Impl::Run() {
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
        const SaveResult saved = SaveRecord(*record_, path_, [this] {
          {
            std::lock_guard inFile(mutex_);
            if (std::none_of(queue_.begin(), queue_.end(), [](auto& r) { return r.save; })) {
              platform::NoteSavesInFile(true);
            }
          }
          if (const int delay = folderSyncDelayMs; delay > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
          }
        });
        if (!saved.saved) {
          problem = "the record was not saved: " + saved.problem;
        } else if (!saved.problem.empty()) {
          // The file holds the play; a power cut before the disk writes the
          // folder out may still bring back the one before.
          problem = "the record was saved, but it may not last through a power cut (" +
                    saved.problem + ")";
        } else {
          problem.clear();
        }
      }
    }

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
