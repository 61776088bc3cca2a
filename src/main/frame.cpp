#include "main/frame.h"

#include <climits>

#include "game/player.h"
#include "game/result.h"
#include "game/title.h"
#include "kit/kit.h"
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

void TellWhySavesFailed(Game& game) {
  for (const std::string& problem : game.saver.TakeProblems()) {
    TellOnce(game, "the record was not saved: " + problem);
  }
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

void SetUpGame(Game& game) {
  GameState& g = game.state;
  SetScreenMode(kFieldWidth, kFieldHeight, 32, 60);
  SetKitLogFile(false);
  SetWindowTitle("プルモッカ！");
  SetWindowIconResource(101);
  ChangeWindowMode(true);
  KitInit();
  SelectBackBuffer();
  g.dotImage = LoadSprite(platform::Utf8Of(game.dataFolder / u8"image" / u8"赤点.png").c_str());
  g.playerImage =
      LoadSprite(platform::Utf8Of(game.dataFolder / u8"image" / u8"プレイヤー.png").c_str());
  g.params = kAttractParams;
  DealDots(g.dots, g.params);
  SetFontFolder(platform::Utf8Of(game.dataFolder / u8"font").c_str());
  g.Font[kTitleFont] = CreateFontToHandle(kFace, 80, 16, kit::kFontAntialiasedEdge);
  g.Font[kPromptFont] = CreateFontToHandle(kFace, 30, 10, kit::kFontAntialiasedEdge);
  g.Font[kMainFont] = CreateFontToHandle(kFace, 30, 2, kit::kFontAntialiasedEdge);
  g.Font[kSmallFont] = CreateFontToHandle(kFace, 20, 1, kit::kFontAntialiasedEdge);
  auto record = std::make_unique<ScoreRecord>();
  const LoadResult loaded = LoadRecord(*record, game.recordPath);
  if (loaded.status == RecordStatus::Unreadable) {
    game.keepRecord = false;
    TellOnce(game,
             "the record cannot be read, so this run will not save it (" + loaded.problem + ")");
  }
  g.best = RecordedBest(*record);
  g.playNo = NextPlayNo(*record);
  g.prevBest = g.best;
  game.saver.Start(std::move(record), game.recordPath);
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
  // Two copies must never share one record, whatever session each runs in:
  // the record's folder is locked for the whole run. (Without a folder there
  // is no record to share.)
  std::string problem;
  platform::FolderLock lock = platform::LockFolder(game.recordPath.parent_path(), problem);
  if (lock.result == platform::LockResult::HeldByOther) {
    return 0;  // a second copy ends quietly, without a window
  }
  SetUpGame(game);
  while (!KitFailed() && PresentFrame() == 0 && PumpWindowMessages() == 0 &&
         ClearBackBuffer() == 0) {
    RunFrame(game);
  }
  // Closing right after a hit loses nothing: the last save is finished first.
  game.saver.Stop();
  TellWhySavesFailed(game);
  const bool failed = KitFailed();
  KitEnd();
  platform::ReleaseFolderLock(lock);
  return failed ? 1 : 0;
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
