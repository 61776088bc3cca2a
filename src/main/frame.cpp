#include "main/frame.h"

#include <climits>
#include <string>

#include "game/play.h"
#include "game/player.h"
#include "game/result.h"
#include "game/title.h"
#include "kit/kit.h"
#include "main/font_plan.h"
#include "platform/endings.h"
#include "platform/paths.h"

namespace {

constexpr const char* kFace = "正調祥南行書体P";

void DealLevel(GameState& g) {
  g.params = kLevelParams[g.level];
  DealDots(g.dots, g.params);
}

// The record's problems reach the player through the kit, which the record
// does not see: a message box where the game has no console (Windows).
void ShowRecordProblem(const std::string& problem) { ShowProblem(problem.c_str()); }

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
  RecordPlay(game.record, g.playNo, g.score);
  SaveIfKept(game.record);
  g.phase = Phase::Result;
}

void Retry(Game& game) {
  GameState& g = game.state;
  g.resultFade = 0;
  g.score = 0;
  if (g.playNo < INT_MAX) {
    g.playNo += 1;
  }
  SaveIfKept(game.record);
  DealLevel(g);
  g.phase = Phase::Play;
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

SetUpOutcome SetUpGame(Game& game) {
  GameState& g = game.state;
  if (OpenRecord(game.record, ShowRecordProblem) == RecordOpening::SecondCopy) {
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
  const RecordStart start = StartRecord(game.record);
  g.best = start.best;
  g.playNo = start.playNo;
  g.prevBest = g.best;
  return SetUpOutcome::Running;
}

void RunFrame(Game& game) {
  GameState& g = game.state;
  switch (g.phase) {
    case Phase::Title:
      if (TitleFrame(g)) {
        StartFirstPlay(g);
      }
      break;
    case Phase::Play:
      if (PlayFrame(g)) {
        EndPlay(game);
        // The result screen's first frame: no retry can be asked for in it.
        ResultFrame(g);
      }
      break;
    case Phase::Result:
      ResultPhaseFrame(game);
      break;
  }
}

bool GameStep(Game& game) {
  if (PumpWindowMessages() != 0 || ClearBackBuffer() != 0) {
    return false;
  }
  const Phase before = game.state.phase;
  RunFrame(game);
  ++game.steps;
  if (game.state.phase != before) {
    game.phaseChangedAt = game.steps;
  }
  const bool shown = PresentFrame() == 0;
  TellSaveProblemsOnceAnswered(game.record);
  return shown;
}

bool LoopTurn(Game& game) {
  for (int steps = StepsDue(); steps != 0; --steps) {
    if (steps < 0 || !GameStep(game)) {
      return false;
    }
  }
  return true;
}

int RunGame(Game& game) {
  const SetUpOutcome outcome = SetUpGame(game);
  if (outcome == SetUpOutcome::SecondCopy) {
    return 0;  // a second copy ends without a window, having said why
  }
  if (outcome == SetUpOutcome::Running) {
    while (LoopTurn(game)) {
    }
  }
  EndGame(game);
  return outcome == SetUpOutcome::Failed ? 1 : 0;
}

void EndGame(Game& game) {
  TellSaveProblemsOnceAnswered(game.record);  // while the window can still show it
  // Closing right after a hit loses nothing: the last save is finished, but
  // with the window already gone, so that a disk holding the save does not
  // leave it frozen on its last frame.
  CloseRecord(game.record, [] {
    platform::BeginTheEnd();
    KitEnd();
    platform::TakeTheEnd();
  });
}

void FinishTheRecord(Game& game) { FinishRecord(game.record, nullptr); }
