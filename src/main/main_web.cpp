// The game in a page. The page (src/web) loads the game's data into /DATA and
// the record's folder from the browser's storage into /SYSTEM, and learns
// whether another tab plays already, before this runs. The browser then calls
// BrowserFrame once a frame, which runs the steps that frame owes: the same
// steps as the desktop's loop, 60 a second.
#include <emscripten.h>

#include <string>

#include "kit/sdl/browser.h"
#include "main/frame.h"
#include "platform/complaints.h"

namespace {

Game* game = nullptr;  // lives as long as the page
long long stepsRun = 0;
long long phaseChangedAt = 0;  // the step after which the phase last changed

EM_JS(void, TellThePage, (const char* what), { Module.gameSays(UTF8ToString(what)); });

// Why the page could not read the record's folder from the browser's
// storage (pre.js); empty when it could.
EM_JS(void, RecordUnreadable, (char* into, int size), {
  stringToUTF8(Module.recordUnreadable || "", into, size);
});

void BrowserFrame() {
  for (int steps = browser::StepsDue(); steps > 0; --steps) {
    const Phase before = game->state.phase;
    if (!GameStep(*game)) {
      emscripten_cancel_main_loop();
      EndGame(*game);
      TellThePage("ended");
      return;
    }
    ++stepsRun;
    if (game->state.phase != before) {
      phaseChangedAt = stepsRun;
    }
  }
}

}  // namespace

// What the page and its tests may ask of the running game.
extern "C" {
EMSCRIPTEN_KEEPALIVE double purumokka_steps() { return static_cast<double>(stepsRun); }
EMSCRIPTEN_KEEPALIVE int purumokka_phase() {
  return game != nullptr ? static_cast<int>(game->state.phase) : -1;
}
EMSCRIPTEN_KEEPALIVE int purumokka_play_no() { return game != nullptr ? game->state.playNo : 0; }
EMSCRIPTEN_KEEPALIVE int purumokka_level() { return game != nullptr ? game->state.level : -1; }
EMSCRIPTEN_KEEPALIVE double purumokka_phase_changed_at() {
  return static_cast<double>(phaseChangedAt);
}
// Where the pudding is on the field, in field pixels.
EMSCRIPTEN_KEEPALIVE double purumokka_player_x() { return game != nullptr ? game->state.playerX : 0; }
EMSCRIPTEN_KEEPALIVE double purumokka_player_y() { return game != nullptr ? game->state.playerY : 0; }
}

int main() {
  game = new Game;
  game->singleCopyLock = "purumokka";
  game->dataFolder = "/DATA";
  game->recordPath = std::filesystem::path("/SYSTEM") / game->recordPath.filename();
  char unreadable[256] = "";
  RecordUnreadable(unreadable, sizeof unreadable);
  if (unreadable[0] != '\0') {
    // Saving would wipe the player's history: play on without it.
    game->keepRecord = false;
    platform::Complain(std::string("the record cannot be read from this browser, so this run ") +
                       "will not save it (" + unreadable + ")");
  }
  browser::LetTheBrowserPace();
  switch (SetUpGame(*game)) {
    case SetUpOutcome::SecondCopy:
      TellThePage("second copy");
      return 0;
    case SetUpOutcome::Failed:
      EndGame(*game);
      TellThePage("failed");
      return 1;
    case SetUpOutcome::Running:
      break;
  }
  TellThePage("running");
  emscripten_set_main_loop(BrowserFrame, 0, false);
  return 0;
}
