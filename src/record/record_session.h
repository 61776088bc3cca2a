// The record over one run of the game: where it lives and whether it is
// kept, the lock that keeps a second copy off it, the writer that saves it,
// and what the player is told when it cannot be kept. Each problem is told
// once a run.
#pragma once

#include <filesystem>
#include <mutex>
#include <set>
#include <string>

#include "platform/locks.h"
#include "record/record_writer.h"

// How a problem with the record reaches a player who may have no console.
using ShowProblemToPlayer = void (*)(const std::string& problem);

struct RecordSession {
  RecordSession() = default;
  RecordSession(const RecordSession&) = delete;
  RecordSession& operator=(const RecordSession&) = delete;
  ~RecordSession();  // the writer finishes, then the folder's lock is let go

  // Set before OpenRecord.
  std::filesystem::path recordPath = u8"SYSTEM/SCORE.プルモッカ！";
  // False when a record is there but could not be read: saving would wipe
  // the player's history, so this run plays on without saving.
  bool keepRecord = true;

  // Holds the record once it is loaded, and saves it beside the frame loop.
  RecordWriter saver;

  // Kept by the calls below.
  std::set<std::string> told;       // problems already told on stderr
  bool hadRecordFolder = false;     // the record's folder was there at the start
  bool shownRecordProblem = false;  // a problem with the record was shown to the player
  ShowProblemToPlayer show = nullptr;
  bool awaitingAnswer = false;  // a save was asked for, and the writer has not answered yet
  // Two copies must never share one record, whatever session each runs in.
  platform::FolderLock recordFolderLock;
  // Held by each call below: FinishRecord may come from another thread (the
  // ending watch's, platform/endings.h) while the frame code is still in one.
  std::mutex inUse;
};

enum class RecordOpening {
  Open,
  SecondCopy,  // another copy has the record folder: it was said, nothing is held
};

// Takes the lock that keeps one copy on a record folder. A lock that cannot
// be made does not stop the game: it plays on and says so. A record
// folder that others can change is neither read nor saved to. The leftovers
// of saves cut short by a kill are removed. `show` is kept for the problems
// told later.
RecordOpening OpenRecord(RecordSession& session, ShowProblemToPlayer show);

// What the game starts from.
struct RecordStart {
  int best = 0;
  int playNo = 0;
};

// Loads the record, when it is kept, and hands it to the writer. One that
// cannot be read is told, and not saved over.
RecordStart StartRecord(RecordSession& session);

// A play's end: its score in its slot, the play count and the best score.
// Kept for the next save.
void RecordPlay(RecordSession& session, int playNo, int score);

// Asks for a save, when the record is kept. The save happens beside the
// frame loop; one that fails loses that update only, and the next save tries
// again.
void SaveIfKept(RecordSession& session);

// Once the writer has answered the saves asked for, tells why any failed (or
// may not last). Until then, and when none was asked for, it does nothing:
// cheap enough for every frame, and the problem is told on the frame after
// the answer.
void TellSaveProblemsOnceAnswered(RecordSession& session);

// Waits for the saves asked for and tells why any failed. From the moment it
// is called a second request to end cuts the wait short: a disk that holds
// the save up must not hold the game too. `meanwhile`, when given, runs
// first (the window closes there, so that it does not stay frozen on its
// last frame while the disk takes its time), with the session free for
// another thread's FinishRecord.
void FinishRecord(RecordSession& session, void (*meanwhile)());

// FinishRecord, then the folder's lock is let go.
void CloseRecord(RecordSession& session, void (*meanwhile)());
