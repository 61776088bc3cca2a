#include "game/result.h"

#include <cmath>
#include <cstdlib>

#include "kit/kit.h"

namespace {

// Blinking lines: the kit clamps the negative half of the wave to 0.
int Blink(int frame, double degreesPerFrame) {
  return static_cast<int>(std::cos(frame * kPi / 180 * degreesPerFrame) * 255);
}

}  // namespace

double ShareOfBest(int score, int best) {
  return best > 0 ? static_cast<double>(score) / best : 0.0;
}

bool IsMilestonePlay(int playNo) {
  switch (playNo) {
    case 10:
    case 77:
    case 777:
    case 7777:
    case 77777:
      return true;
    default:
      return playNo % 25 == 0;
  }
}

bool ResultFrame(GameState& g) {
  const double w = g.screenW;
  const double h = g.screenH;
  const std::uint32_t white = PackColor(255, 255, 255);
  const int mainFont = g.Font[kMainFont];
  const int smallFont = g.Font[kSmallFont];
  const int promptFont = g.Font[kPromptFont];

  CountFrame(g.resultFade, kResultPeriod);

  SetBlend(kit::kBlendAlpha, 255 - g.resultFade);
  DrawRectangle(0, 0, static_cast<int>(w), static_cast<int>(h), white, true);

  SetBlend(kit::kBlendAlpha, g.resultFade);
  DrawRectangle(0, 0, static_cast<int>(w), static_cast<int>(h), PackColor(0, 0, 0), true);

  DrawTextFormatted(static_cast<int>(w * 0.35), static_cast<int>(h * 0.23), PackColor(255, 100, 0),
                    mainFont, "GAME OVER");
  DrawTextFormatted(static_cast<int>(w * 0.37), static_cast<int>(h * 0.33), white, mainFont,
                    "SCORE:%d", g.score);
  DrawTextFormatted(static_cast<int>(w * 0.33), static_cast<int>(h * 0.45), white, smallFont,
                    "ベストスコア:%d:残り:%d", g.best, g.best - g.score);

  SetBlend(kit::kBlendAlpha, g.resultFade);
  const int barLeft = static_cast<int>(w * 0.33);
  const int barRight = static_cast<int>(w * 0.66);
  const int barTop = static_cast<int>(h * 0.5);
  const int barBottom = static_cast<int>(h * 0.53);
  const double share = ShareOfBest(g.score, g.best);
  DrawRectangle(barLeft, barTop, barRight, barBottom, PackColor(200, 200, 200), true);
  DrawRectangle(barLeft, barTop, static_cast<int>(share * (barRight - barLeft) + barLeft),
                barBottom, PackColor(255, 150, 0), true);

  DrawTextFormatted(static_cast<int>(w * 0.35), static_cast<int>(h * 0.5), white, smallFont,
                    "%d回目:%.2f％", g.playNo, share * 100);

  if (g.best == g.score) {
    SetBlend(kit::kBlendAlpha, Blink(g.resultFade, 10));
    DrawTextFormatted(static_cast<int>(w * 0.33), static_cast<int>(h * 0.47),
                      PackColor(255, 255, 0), smallFont, "HighScore!! %dUP!! %d ⇒ %d",
                      std::abs(g.prevBest - g.score), g.prevBest, g.score);
  }

  SetBlend(kit::kBlendAlpha, Blink(g.resultFade, 11));
  const std::uint32_t magenta = PackColor(255, 0, 255);
  if (g.playNo == 1) {
    DrawTextFormatted(static_cast<int>(w * 0.28), static_cast<int>(h * 0.2), magenta, promptFont,
                      "初プレイ！！おめでとう！");
  }
  if (IsMilestonePlay(g.playNo)) {
    DrawTextFormatted(static_cast<int>(w * 0.28), static_cast<int>(h * 0.5), magenta, promptFont,
                      "%d回プレイ！！おめでとう！", g.playNo);
  }
  SetBlend(kit::kBlendNone, 0);

  if (g.resultFade > 255) {
    SetBlend(kit::kBlendAlpha, Blink(g.resultFade, 5));
    DrawTextFormatted(static_cast<int>(w * 0.37), static_cast<int>(h * 0.8), white, promptFont,
                      "Enterでリトライ");
    SetBlend(kit::kBlendNone, 0);
    return IsKeyDown(kit::kKeyReturn) != 0;
  }
  return false;
}
