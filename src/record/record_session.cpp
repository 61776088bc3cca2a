#include "record/record_session.h"

#include <memory>
#include <mutex>
#include <system_error>

#include "platform/complaints.h"
#include "platform/endings.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/paths.h"
#include "record/score_record.h"

namespace {

// Each problem is told once a run, however often it happens.
void TellOnce(RecordSession& session, const std::string& problem) {
  if (session.told.insert(problem).second) {
    platform::Complain(problem);
  }
}

// A record that is not being kept is also shown to the player, once a run:
// where the game runs without a console (Windows) nobody would see it
// otherwise. A record folder that was not there at the start is no news: the
// game keeps no record there on purpose.
void TellRecordProblem(RecordSession& session, const std::string& problem) {
  if (!session.told.insert(problem).second) {
    return;
  }
  platform::Complain(problem);
  if (!session.shownRecordProblem && session.hadRecordFolder) {
    session.shownRecordProblem = true;
    if (session.show != nullptr) {
      session.show(problem);
    }
  }
}

// While the last save is finished, a second request to end is not made to
// wait for a disk that may hold it for long: it ends the game at once.
class SecondEndingEndsAtOnce {
 public:
  explicit SecondEndingEndsAtOnce(RecordWriter& saver) : on_(saver.Busy()) {
    if (on_) {
      platform::EndAtOnceOnSignal(
          "the last play was not saved (ended while it was being written)",
          "the last play was saved (ended while the disk was still syncing its folder)");
    }
  }
  ~SecondEndingEndsAtOnce() {
    if (on_) {
      platform::StopEndingAtOnce();
    }
  }
  SecondEndingEndsAtOnce(const SecondEndingEndsAtOnce&) = delete;
  SecondEndingEndsAtOnce& operator=(const SecondEndingEndsAtOnce&) = delete;

 private:
  const bool on_;
};

void ReleaseLocks(RecordSession& session) { platform::ReleaseFolderLock(session.recordFolderLock); }

void TellSaveProblems(RecordSession& session) {
  for (const std::string& problem : session.saver.TakeProblems()) {
    TellRecordProblem(session, problem);
  }
}

}  // namespace

RecordSession::~RecordSession() {
  saver.Stop();  // the writer may still be saving into the locked folder
  ReleaseLocks(*this);
}

RecordOpening OpenRecord(RecordSession& session, ShowProblemToPlayer show) {
  const std::lock_guard held(session.inUse);
  session.show = show;
  std::string problem;
  const std::filesystem::path folder = session.recordPath.parent_path();
  std::error_code error;
  session.hadRecordFolder = std::filesystem::is_directory(folder.empty() ? "." : folder, error);
  if (!session.keepRecord || !session.hadRecordFolder) {
    return RecordOpening::Open;
  }
  // In a folder someone else can change, a link planted under the record's
  // name would have the save overwrite whatever it points at. The folder's
  // real path is used from here on: a link on the way could change.
  std::filesystem::path realFolder;
  if (!platform::IsFolderOnlyThisUserControls(folder, problem, &realFolder)) {
    session.keepRecord = false;
    TellOnce(session, problem + ", so this run neither reads nor saves the record there");
    return RecordOpening::Open;
  }
  session.recordPath = realFolder / session.recordPath.filename();
  problem.clear();
  session.recordFolderLock = platform::LockFolder(realFolder, problem);
  switch (session.recordFolderLock.result) {
    case platform::LockResult::Taken:
      platform::RemoveLeftoverTemporaries(session.recordPath);  // of saves cut short by a kill
      return RecordOpening::Open;
    case platform::LockResult::HeldByOther:
      // Whoever holds it may be no copy of the game at all: any program
      // (a backup, a scanner, another user) can hold the folder open.
      TellOnce(session,
               "another copy of the game (or another program) is using the record folder " +
                   platform::Utf8Of(realFolder) + ", so this one ends");
      ReleaseLocks(session);
      return RecordOpening::SecondCopy;
    case platform::LockResult::Unavailable:
      TellOnce(session, problem + "; playing without the check for a second copy on this record");
      return RecordOpening::Open;
  }
  return RecordOpening::Open;
}

RecordStart StartRecord(RecordSession& session) {
  const std::lock_guard held(session.inUse);
  auto record = std::make_unique<ScoreRecord>();
  const LoadResult loaded =
      session.keepRecord ? LoadRecord(*record, session.recordPath) : LoadResult{};
  if (loaded.status == RecordStatus::Unreadable) {
    session.keepRecord = false;
    TellRecordProblem(session, "the record cannot be read, so this run will not save it (" +
                                   loaded.problem + ")");
  }
  RecordStart start;
  start.best = RecordedBest(*record);
  start.playNo = NextPlayNo(*record);
  session.saver.Start(std::move(record), session.recordPath);
  return start;
}

void RecordPlay(RecordSession& session, int playNo, int score) {
  const std::lock_guard held(session.inUse);
  session.saver.RecordPlay(playNo, score);
}

void SaveIfKept(RecordSession& session) {
  const std::lock_guard held(session.inUse);
  if (session.keepRecord) {
    session.saver.Save();
    session.awaitingAnswer = true;
  }
}

void TellSaveProblemsOnceAnswered(RecordSession& session) {
  const std::lock_guard held(session.inUse);
  if (!session.awaitingAnswer || session.saver.Busy()) {
    return;
  }
  session.awaitingAnswer = false;
  TellSaveProblems(session);
}

void FinishRecord(RecordSession& session, void (*meanwhile)()) {
  std::unique_lock held(session.inUse);
  {
    const SecondEndingEndsAtOnce whileSaving(session.saver);
    if (meanwhile != nullptr) {
      held.unlock();
      meanwhile();
      held.lock();
    }
    session.saver.Stop();
  }
  session.awaitingAnswer = false;
  TellSaveProblems(session);
}

void CloseRecord(RecordSession& session, void (*meanwhile)()) {
  FinishRecord(session, meanwhile);
  ReleaseLocks(session);
}
