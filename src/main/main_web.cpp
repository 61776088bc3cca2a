// The game in a page. The page (src/web) loads the game's data into /DATA and
// the record's folder from the browser's storage into /SYSTEM, and learns
// whether another tab plays already, before this runs. The browser then calls
// BrowserFrame once a frame, which runs the steps that frame owes: the same
// steps as the desktop's loop, 60 a second.
#include <emscripten.h>

#include "kit/sdl/browser.h"
#include "main/frame.h"

namespace {

Game* game = nullptr;  // lives as long as the page
long long stepsRun = 0;

EM_JS(void, TellThePage, (const char* what), { Module.gameSays(UTF8ToString(what)); });

void BrowserFrame() {
  for (int steps = browser::StepsDue(); steps > 0; --steps) {
    if (!GameStep(*game)) {
      emscripten_cancel_main_loop();
      EndGame(*game);
      TellThePage("ended");
      return;
    }
    ++stepsRun;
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
}

int main() {
  game = new Game;
  game->singleCopyLock = "purumokka";
  game->dataFolder = "/DATA";
  game->recordPath = std::filesystem::path("/SYSTEM") / game->recordPath.filename();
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
