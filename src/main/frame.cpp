#include "main/frame.h"

#include <climits>

#include "game/player.h"
#include "game/result.h"
#include "game/title.h"
#include "kit/kit.h"

namespace {

constexpr const char* kFace = "正調祥南行書体P";

void DealLevel(GameState& g) {
  g.params = kLevelParams[g.level];
  DealDots(g.dots, g.params);
}

void PlayFrame(Game& game) {
  GameState& g = game.state;
  DifficultyKeys(g);
  PlayerStep(g);
  const PlayerTarget player = PlayerAsTarget(g);
  if (StepDots(g.dots, g.params, g.dotImage, &player)) {
    EndPlay(game);
  }
  if (g.phase == Phase::Play) {
    ScoreStep(g);
  } else if (ResultFrame(g)) {
    Retry(game);
  }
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
  SetScreenMode(800, 600, 32, 60);
  SetKitLogFile(false);
  SetWindowTitle("プルモッカ！");
  SetWindowIconResource(101);
  ChangeWindowMode(true);
  KitInit();
  SelectBackBuffer();
  g.dotImage = LoadSprite("DATA/image/赤点.png");
  g.playerImage = LoadSprite("DATA/image/プレイヤー.png");
  g.params = kAttractParams;
  DealDots(g.dots, g.params);
  g.Font[kTitleFont] = CreateFontToHandle(kFace, 80, 16, kit::kFontAntialiasedEdge);
  g.Font[kPromptFont] = CreateFontToHandle(kFace, 30, 10, kit::kFontAntialiasedEdge);
  g.Font[kMainFont] = CreateFontToHandle(kFace, 30, 2, kit::kFontAntialiasedEdge);
  g.Font[kSmallFont] = CreateFontToHandle(kFace, 20, 1, kit::kFontAntialiasedEdge);
  LoadRecord(*game.record, game.recordPath);
  g.best = RecordedBest(*game.record);
  g.playNo = NextPlayNo(*game.record);
  g.prevBest = g.best;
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
      PlayFrame(game);
      break;
    case Phase::Result:
      ResultPhaseFrame(game);
      break;
  }
}

int RunGame(Game& game) {
  SetUpGame(game);
  while (PresentFrame() == 0 && PumpWindowMessages() == 0 && ClearBackBuffer() == 0) {
    RunFrame(game);
  }
  KitEnd();
  return 0;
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
  RecordPlay(*game.record, g.playNo, g.score);
  SaveRecord(*game.record, game.recordPath);
  g.phase = Phase::Result;
}

void Retry(Game& game) {
  GameState& g = game.state;
  g.resultFade = 0;
  g.score = 0;
  if (g.playNo < INT_MAX) {
    g.playNo += 1;
  }
  SaveRecord(*game.record, game.recordPath);
  DealLevel(g);
  g.phase = Phase::Play;
}
