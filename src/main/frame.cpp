#include "main/frame.h"

#include <climits>

#include "game/player.h"
#include "game/result.h"
#include "game/title.h"
#include "kit/kit.h"
#include "main/font_plan.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/locks.h"
#include "platform/text.h"

namespace {

constexpr const char* kFace = "正調祥南行書体P";

// Each problem is told once a run, however often it happens.
void TellOnce(Game& game, const std::string& problem) {
  if (game.told.insert(problem).second) {
    platform::Complain(problem);
  }
}

void DealLevel(GameState& g) {
  g.params = kLevelParams[g.level];
  DealDots(g.dots, g.params);
}

// The save itself happens beside the frame loop; a save that fails loses
// that update only, and the next save tries again.
void SaveTheRecord(Game& game) {
  if (game.keepRecord) {
    game.saver.Save();
  }
}

// A record that is not being kept is also shown to the player, once a run:
// where the game runs without a console (Windows) nobody would see it
// otherwise. A record folder that was not there at the start is no news: the
// game keeps no record there on purpose.
void TellRecordProblem(Game& game, const std::string& problem) {
  if (!game.told.insert(problem).second) {
    return;
  }
  platform::Complain(problem);
  if (!game.shownRecordProblem && game.hadRecordFolder) {
    game.shownRecordProblem = true;
    ShowProblem(problem.c_str());
  }
}

void TellWhySavesFailed(Game& game) {
  for (const std::string& problem : game.saver.TakeProblems()) {
    TellRecordProblem(game, "the record was not saved: " + problem);
  }
}

void ReleaseLocks(Game& game) {
  platform::ReleaseFolderLock(game.recordFolderLock);
  if (game.holdsSingleCopyLock) {
    platform::ReleaseSingleCopyLock();
    game.holdsSingleCopyLock = false;
  }
}

// One copy per user, and one per record folder. A lock that cannot be made
// does not stop the game: it plays on and says so. A record folder that is
// not there has no record to share. One that someone else could plant files
// in is not used at all: a link named like the record would have the save
// overwrite whatever it leads to, and that user's lock there would keep the
// player from playing. The copy holding the folder clears what saves killed
// in the middle left there.
bool TakeLocks(Game& game) {
  std::string problem;
  if (!game.singleCopyLock.empty()) {
    switch (platform::TakeSingleCopyLock(game.singleCopyLock, problem)) {
      case platform::LockResult::Taken:
        game.holdsSingleCopyLock = true;
        break;
      case platform::LockResult::HeldByOther:
        return false;
      case platform::LockResult::Unavailable:
        TellOnce(game, problem + "; playing without the check for a second copy");
        break;
    }
  }
  const std::filesystem::path folder = game.recordPath.parent_path();
  std::error_code error;
  game.hadRecordFolder = std::filesystem::is_directory(folder.empty() ? "." : folder, error);
  if (!game.keepRecord || !game.hadRecordFolder) {
    return true;
  }
  problem.clear();
  std::filesystem::path realFolder;
  if (!platform::IsOwnFolder(folder, realFolder, problem)) {
    game.keepRecord = false;
    game.readRecord = false;
    TellOnce(game, problem + ", so the record is not kept");
    return true;
  }
  game.recordPath = realFolder / game.recordPath.filename();
  game.recordFolderLock = platform::LockFolder(realFolder, problem);
  switch (game.recordFolderLock.result) {
    case platform::LockResult::Taken:
      platform::RemoveLeftoverCopies(game.recordPath);
      return true;
    case platform::LockResult::HeldByOther:
      ReleaseLocks(game);
      return false;
    case platform::LockResult::Unavailable:
      TellOnce(game, problem + "; playing without the check for a second copy on this record");
      return true;
  }
  return true;
}

void PlayFrame(Game& game) {
  GameState& g = game.state;
  DifficultyKeys(g);
  PlayerStep(g);
  const PlayerTarget player = PlayerAsTarget(g);
  if (!StepDots(g.dots, g.params, g.dotImage, &player)) {
    ScoreStep(g);
    return;
  }
  EndPlay(game);
  // The result screen's first frame: no retry can be asked for in it.
  ResultFrame(g);
}

void ResultPhaseFrame(Game& game) {
  GameState& g = game.state;
  PlayerStep(g);
  StepDots(g.dots, g.params, g.dotImage, nullptr);
  if (ResultFrame(g)) {
    Retry(game);
  }
}

}  // namespace

Game::~Game() {
  saver.Stop();  // the writer may still be saving into the locked folder
  ReleaseLocks(*this);
}

SetUpOutcome SetUpGame(Game& game) {
  GameState& g = game.state;
  if (!TakeLocks(game)) {
    return SetUpOutcome::SecondCopy;
  }
  SetScreenMode(kFieldWidth, kFieldHeight, 32, 60);
  SetKitLogFile(false);
  SetWindowTitle("プルモッカ！");
  SetWindowIconResource(101);
  ChangeWindowMode(true);
  KitInit();
  if (KitFailed()) {
    return SetUpOutcome::Failed;
  }
  SelectBackBuffer();
  g.dotImage = LoadSprite(platform::Utf8Of(game.dataFolder / u8"image" / u8"赤点.png").c_str());
  if (KitFailed()) {
    return SetUpOutcome::Failed;  // one message: the other sprite is likely gone too
  }
  g.playerImage =
      LoadSprite(platform::Utf8Of(game.dataFolder / u8"image" / u8"プレイヤー.png").c_str());
  g.params = kAttractParams;
  DealDots(g.dots, g.params);
  SetFontPlan(GameFontPlan(game.dataFolder / u8"font"));
  g.Font[kTitleFont] = CreateFontToHandle(kFace, 80, 16, kit::kFontAntialiasedEdge);
  g.Font[kPromptFont] = CreateFontToHandle(kFace, 30, 10, kit::kFontAntialiasedEdge);
  g.Font[kMainFont] = CreateFontToHandle(kFace, 30, 2, kit::kFontAntialiasedEdge);
  g.Font[kSmallFont] = CreateFontToHandle(kFace, 20, 1, kit::kFontAntialiasedEdge);
  if (KitFailed()) {
    return SetUpOutcome::Failed;
  }
  PrepareResultTexts(g);
  auto record = std::make_unique<ScoreRecord>();
  const LoadResult loaded = game.readRecord ? LoadRecord(*record, game.recordPath)
                                            : LoadResult{RecordStatus::FirstRun, ""};
  if (loaded.status == RecordStatus::Unreadable) {
    game.keepRecord = false;
    TellRecordProblem(
        game, "the record cannot be read, so this run will not save it (" + loaded.problem + ")");
  }
  g.best = RecordedBest(*record);
  g.playNo = NextPlayNo(*record);
  g.prevBest = g.best;
  game.saver.Start(std::move(record), game.recordPath);
  return SetUpOutcome::Running;
}

void RunFrame(Game& game) {
  GameState& g = game.state;
  TellWhySavesFailed(game);
  switch (g.phase) {
    case Phase::Title:
      if (TitleFrame(g)) {
        StartFirstPlay(g);
      }
      break;
    case Phase::Play:
      PlayFrame(game);
      break;
    case Phase::Result:
      ResultPhaseFrame(game);
      break;
  }
}

int RunGame(Game& game) {
  const SetUpOutcome outcome = SetUpGame(game);
  if (outcome == SetUpOutcome::SecondCopy) {
    return 0;  // a second copy ends quietly, without a window
  }
  if (outcome == SetUpOutcome::Running) {
    while (PresentFrame() == 0 && PumpWindowMessages() == 0 && ClearBackBuffer() == 0) {
      RunFrame(game);
    }
  }
  // Closing right after a hit loses nothing: the last save is finished first.
  game.saver.Stop();
  TellWhySavesFailed(game);
  KitEnd();
  ReleaseLocks(game);
  return outcome == SetUpOutcome::Failed ? 1 : 0;
}

void StartFirstPlay(GameState& g) {
  g.resultFade = 0;
  g.score = 0;
  DealLevel(g);
  g.phase = Phase::Play;
}

void EndPlay(Game& game) {
  GameState& g = game.state;
  g.prevBest = g.best;
  if (g.score > g.best) {
    g.best = g.score;
  }
  game.saver.RecordPlay(g.playNo, g.score);
  SaveTheRecord(game);
  g.phase = Phase::Result;
}

void Retry(Game& game) {
  GameState& g = game.state;
  g.resultFade = 0;
  g.score = 0;
  if (g.playNo < INT_MAX) {
    g.playNo += 1;
  }
  SaveTheRecord(game);
  DealLevel(g);
  g.phase = Phase::Play;
}
