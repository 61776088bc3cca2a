// The game in a page. The page (src/web) loads the game's data into /DATA and
// the record's folder from the browser's storage into /SYSTEM, and learns
// whether another tab plays already, before this runs. The browser then calls
// BrowserFrame once a frame, which turns the game's loop once: the steps that
// frame owes, the same steps as the desktop's loop, 60 a second.
#include <emscripten.h>

#include <string>

#include "kit/kit.h"
#include "main/frame.h"
#include "main/one_copy.h"
#include "platform/complaints.h"
#include "platform/page.h"

namespace {

Game* game = nullptr;  // lives as long as the page

// The title runs on without focus, so that a page opened in the background
// shows it, as a window keeps what it shows; a play pauses. Said as soon as
// the phase is known, for the page's line under the field to tell.
void PauseWithoutFocusPastTheTitle() { PauseWithoutFocus(game->state.phase != Phase::Title); }

void BrowserFrame() {
  if (!LoopTurn(*game)) {
    emscripten_cancel_main_loop();
    EndGame(*game);
    page::GameSays("ended");
    return;
  }
  PauseWithoutFocusPastTheTitle();
}

}  // namespace

// What the page and its tests may ask of the running game.
extern "C" {
EMSCRIPTEN_KEEPALIVE int purumokka_paused() { return game != nullptr && GamePaused() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double purumokka_steps() {
  return game != nullptr ? static_cast<double>(game->steps) : 0;
}
EMSCRIPTEN_KEEPALIVE int purumokka_phase() {
  return game != nullptr ? static_cast<int>(game->state.phase) : -1;
}
EMSCRIPTEN_KEEPALIVE int purumokka_play_no() { return game != nullptr ? game->state.playNo : 0; }
EMSCRIPTEN_KEEPALIVE int purumokka_level() { return game != nullptr ? game->state.level : -1; }
EMSCRIPTEN_KEEPALIVE double purumokka_phase_changed_at() {
  return game != nullptr ? static_cast<double>(game->phaseChangedAt) : 0;
}
// Where the pudding is on the field, in field pixels.
EMSCRIPTEN_KEEPALIVE double purumokka_player_x() {
  return game != nullptr ? game->state.playerX : 0;
}
EMSCRIPTEN_KEEPALIVE double purumokka_player_y() {
  return game != nullptr ? game->state.playerY : 0;
}
}

int main() {
  if (TakeTheOneCopyLock("purumokka") == CopyOfTheGame::Second) {
    page::GameSays("second copy");
    return 0;
  }
  game = new Game;
  game->dataFolder = "/DATA";
  game->record.recordPath = std::filesystem::path("/SYSTEM") / game->record.recordPath.filename();
  if (const std::string unreadable = page::RecordUnreadable(); !unreadable.empty()) {
    // Saving would wipe the player's history: play on without it.
    game->record.keepRecord = false;
    platform::Complain(
        "the record cannot be read from this browser, so this run will not save it (" + unreadable +
        ")");
  }
  switch (SetUpGame(*game)) {
    case SetUpOutcome::SecondCopy:
      page::GameSays("second copy");
      return 0;
    case SetUpOutcome::Failed:
      EndGame(*game);
      page::GameSays("failed");
      return 1;
    case SetUpOutcome::Running:
      break;
  }
  PauseWithoutFocusPastTheTitle();
  page::GameSays("running");
  emscripten_set_main_loop(BrowserFrame, 0, false);
  return 0;
}
