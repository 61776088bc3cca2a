#include <cstdlib>
#include <memory>

#include "kit/kit.h"
#include "main/frame.h"
#include "main/game_folders.h"
#include "main/one_copy.h"
#include "platform/complaints.h"
#include "platform/endings.h"
#include "platform/folders.h"
#include "platform/paths.h"

namespace fs = std::filesystem;

namespace {

// The display-loss handler takes no argument and dereferences this, so main sets it before
// registering the handler.
Game* running = nullptr;

// A display that goes away, or one that no longer answers when the game is
// asked to end, ends the process inside the display library: the play being
// saved is finished first.
void FinishTheRunningGamesRecord() { FinishTheRecord(*running); }

}  // namespace

int main() {
  platform::KeepStandardStreamsOpen();
  if (TakeTheOneCopyLock("purumokka") == CopyOfTheGame::Second) {
    return 0;  // a second copy ends without a window, having said why
  }
  auto game = std::make_unique<Game>();
  running = game.get();
  KitWhenDisplayIsLost(FinishTheRunningGamesRecord);
  platform::EndSoonAfterASignal(FinishTheRunningGamesRecord);
  const char* xdgDataHome = std::getenv("XDG_DATA_HOME");
  const Folders folders = ChooseFolders({
      [](const fs::path& folder) {
        std::error_code error;
        return fs::is_directory(folder, error);
      },
      platform::ExecutableFolder(),
      xdgDataHome != nullptr ? xdgDataHome : "",
      platform::Utf8Of(platform::HomeFolder()),
  });
  game->dataFolder = folders.data;
  if (folders.system.empty()) {
    game->record.keepRecord = false;
    platform::Complain("there is no home folder, so the record is not kept");
  } else {
    // The record keeps its name wherever it lives.
    game->record.recordPath = folders.system / game->record.recordPath.filename();
  }
  if (folders.makeSystem) {
    std::string problem;
    if (!platform::MakePrivateFolder(folders.system, problem)) {
      game->record.keepRecord = false;
      platform::Complain(problem + ", so the record is not kept");
    }
  }
  return RunGame(*game);
}
