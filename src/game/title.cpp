/*
 * Draws the title screen from two values kept in GameState: titleGlow, whose decay brightens the
 * dots, and titleFrame, which times the title's fade and the prompt.
 */
#include "game/title.h"

#include <cmath>

#include "kit/kit.h"

bool TitleFrame(GameState& g) {
  const std::uint32_t white = PackColor(255, 255, 255);
  CountFrame(g.titleFrame, kTitlePeriod);
  // Integer decay: the glow climbs by 2 a frame, then by 1, and is full at frame 125.
  g.titleGlow = static_cast<int>(g.titleGlow * 0.99);
  SetBlend(kit::kBlendAdditive, 150 - g.titleGlow);
  // With no player passed there is nothing to hit, so the result is ignored.
  StepDots(g.dots, g.params, g.dotImage, nullptr);
  SetBlend(kit::kBlendAlpha, g.titleFrame);
  DrawTextFormatted(static_cast<int>(g.screenW / 2 - 300), static_cast<int>(g.screenH / 2 - 50),
                    white, g.Font[kTitleFont], "プルモッカ！");
  // Peaks at frame 18, then the negative half, clamped to 0, hides the prompt from 36 to 72.
  SetBlend(kit::kBlendAlpha, static_cast<int>(std::sin(g.titleFrame * kPi / 180 * 5) * 255));
  DrawTextFormatted(static_cast<int>(g.screenW * 0.37), static_cast<int>(g.screenH * 0.8), white,
                    g.Font[kPromptFont], "Enterでスタート");
  SetBlend(kit::kBlendNone, 0);
  return IsKeyDown(kit::kKeyReturn) != 0;
}
