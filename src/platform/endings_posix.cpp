// The signals that end the game on Linux (and other POSIX systems). The
// handlers do only what is safe in a signal handler: set a flag, write, raise.
#include <semaphore.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <iterator>
#include <thread>

#include "platform/complaints.h"
#include "platform/endings.h"

namespace platform {

namespace {

volatile sig_atomic_t endingCaught = 0;
sem_t endingCame;  // posted by each ending signal, for EndSoonAfterASignal's thread
std::atomic<bool> watching{false};

void NoteEnding(int) {
  endingCaught = 1;
  if (watching) {
    sem_post(&endingCame);
  }
}

// Long enough for a game whose display answers to leave its loop, and once
// more to close its window; short enough that a player who asked it to end
// sees it end.
constexpr auto kMomentToEnd = std::chrono::milliseconds(400);

// Who finishes the record: nobody yet, the game's own thread (once it has
// closed its window, or while it closes it), or the watch.
enum End : int { kNobody, kTheGameClosing, kTheGame, kTheWatch };
std::atomic<int> endTakenBy{kNobody};

// The game's thread moves the end on to `to`, never back, unless the watch
// has it: then it waits here while the watch ends the process.
void MoveTheEnd(int to) {
  int was = endTakenBy.load();
  while (was != kTheWatch) {
    if (was >= to || endTakenBy.compare_exchange_weak(was, to)) {
      return;
    }
  }
  for (;;) {
    pause();
  }
}

constexpr int kEndings[] = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};
struct sigaction before[std::size(kEndings)];
bool endingAtOnce = false;
volatile sig_atomic_t savesInFile = 0;
struct LastWords {
  char text[512];
  std::size_t length = 0;
};
LastWords notSavedWords;
LastWords savedWords;

void SetWords(LastWords& words, const char* line) {
  const int length = std::snprintf(words.text, sizeof words.text, "purumokka: %s\n", line);
  words.length = length < 0 ? 0 : std::min<std::size_t>(length, sizeof words.text - 1);
}

void EndNow(int signal) {
  const LastWords& words = savesInFile != 0 ? savedWords : notSavedWords;
  const ssize_t ignored = write(STDERR_FILENO, words.text, words.length);
  (void)ignored;
  struct sigaction plain {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
  raise(signal);  // delivered once this handler returns
}

}  // namespace

void CatchEndingSignals() {
  endingCaught = 0;
  struct sigaction action {};
  action.sa_handler = NoteEnding;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;  // the display library's reads go on undisturbed
  for (const int signal : kEndings) {
    sigaction(signal, &action, nullptr);
  }
  // A display connection the server closed must end in the display
  // library's I/O error, which finishes the record, not in SIGPIPE at the
  // next write, which would kill the game before it could.
  signal(SIGPIPE, SIG_IGN);
  // Under a file-size limit smaller than the record (`ulimit -f`) a save
  // must fail with EFBIG, as on a full disk, rather than kill the game.
  signal(SIGXFSZ, SIG_IGN);
}

bool TakeEndingSignal() {
  const bool caught = endingCaught != 0;
  endingCaught = 0;
  return caught;
}

void EndAtOnceOnSignal(const char* notSaved, const char* saved) {
  if (endingAtOnce) {
    return;
  }
  SetWords(notSavedWords, notSaved);
  SetWords(savedWords, saved);
  struct sigaction action {};
  action.sa_handler = EndNow;
  sigemptyset(&action.sa_mask);
  for (const int signal : kEndings) {
    sigaddset(&action.sa_mask, signal);  // one of them says the words, once
  }
  for (std::size_t i = 0; i < std::size(kEndings); ++i) {
    sigaction(kEndings[i], &action, &before[i]);
  }
  endingAtOnce = true;
}

void NoteSavesInFile(bool inFile) { savesInFile = inFile ? 1 : 0; }

void EndSoonAfterASignal(void (*lastWork)()) {
  static bool started = false;
  if (started) {
    return;
  }
  started = true;
  // Made before the handler may post to it: a signal in between would be
  // posted to a semaphore that sem_init then empties, and never watched.
  sem_init(&endingCame, 0, 0);
  watching = true;
  std::thread([lastWork] {
    while (sem_wait(&endingCame) != 0 && errno == EINTR) {
    }
    std::this_thread::sleep_for(kMomentToEnd);
    int was = kNobody;
    if (!endTakenBy.compare_exchange_strong(was, kTheWatch)) {
      if (was != kTheGameClosing) {
        return;  // the game is ending by itself
      }
      std::this_thread::sleep_for(kMomentToEnd);
      if (!endTakenBy.compare_exchange_strong(was, kTheWatch)) {
        return;  // its window closed meanwhile
      }
    }
    lastWork();
    Complain("the display did not answer, so the game ended without closing its window");
    _exit(0);
  }).detach();
}

void BeginTheEnd() { MoveTheEnd(kTheGameClosing); }

void TakeTheEnd() { MoveTheEnd(kTheGame); }

void StopEndingAtOnce() {
  if (!endingAtOnce) {
    return;
  }
  for (std::size_t i = 0; i < std::size(kEndings); ++i) {
    sigaction(kEndings[i], &before[i], nullptr);
  }
  endingAtOnce = false;
}

}  // namespace platform
