// One copy of the game at a time for each user: the lock is taken first,
// before the game opens anything, and held until the process ends.
#pragma once

#include <string>

enum class CopyOfTheGame {
  Only,
  Second,  // another copy runs (or finishes its last save): it was said, this one ends
};

// `lockName` names the lock: plain letters, digits and dashes. A lock that
// cannot be made does not stop the game: it plays on and says so.
CopyOfTheGame TakeTheOneCopyLock(const std::string& lockName);
void LetGoOfTheOneCopyLock();
