/*
 * Draws the result screen from the scores in GameState, with resultFade as the one clock behind
 * the fade, the blinking lines and the moment a retry is accepted. PrepareResultTexts and
 * ResultFrame share the format strings: the first renders them ahead with sample numbers, the
 * second draws them with the real ones. ResultFrame changes nothing in the state but that counter,
 * so the scores and playNo must be settled before it runs.
 */
#include "game/result.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "kit/kit.h"

namespace {

// The result screen's lines, drawn and prepared alike.
constexpr const char kGameOver[] = "GAME OVER";
constexpr const char kScoreLine[] = "SCORE:%d";
constexpr const char kBestLine[] = "ベストスコア:%d:残り:%d";
constexpr const char kShareLine[] = "%d回目:%.2f％";
constexpr const char kHighScoreLine[] = "HighScore!! %dUP!! %d ⇒ %d";
constexpr const char kFirstPlayLine[] = "初プレイ！！おめでとう！";
constexpr const char kMilestoneLine[] = "%d回プレイ！！おめでとう！";
constexpr const char kRetryPrompt[] = "Enterでリトライ";

constexpr std::uint32_t kOrange = PackColor(255, 100, 0);
constexpr std::uint32_t kWhite = PackColor(255, 255, 255);
constexpr std::uint32_t kYellow = PackColor(255, 255, 0);
constexpr std::uint32_t kMagenta = PackColor(255, 0, 255);

void Prepare(std::uint32_t colour, int font, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
// PrepareText takes finished text, so the line is formatted here first; vsnprintf cuts one that
// would pass 255 bytes and still terminates it.
void Prepare(std::uint32_t colour, int font, const char* format, ...) {
  char line[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  PrepareText(colour, font, line);
}

// Blinking lines: the kit clamps the negative half of the wave to 0.
int Blink(int frame, double degreesPerFrame) {
  // At 10 degrees a frame the wave repeats every 36 frames: 255 at frame 36, down to 0 at 45, then
  // dark until 63.
  return static_cast<int>(std::cos(frame * kPi / 180 * degreesPerFrame) * 255);
}

}  // namespace

double ShareOfBest(int score, int best) {
  // The cast comes before the division, so 30 of 120 gives 0.25 and not 0.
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
      // None of the numbers listed above is a multiple of 25, so each needs its own case.
      return playNo % 25 == 0;
  }
}

// Every digit once in each line, so that their glyphs are ready too.
void PrepareResultTexts(const GameState& g) {
  // Still below the largest 32-bit int, 2147483647, so it can go through %d.
  constexpr int kDigits = 1234567890;
  Prepare(kOrange, g.Font[kMainFont], kGameOver);
  Prepare(kWhite, g.Font[kMainFont], kScoreLine, kDigits);
  Prepare(kWhite, g.Font[kSmallFont], kBestLine, kDigits, kDigits);
  Prepare(kWhite, g.Font[kSmallFont], kShareLine, kDigits, 12.34);
  Prepare(kYellow, g.Font[kSmallFont], kHighScoreLine, kDigits, kDigits, kDigits);
  Prepare(kMagenta, g.Font[kPromptFont], kFirstPlayLine);
  Prepare(kMagenta, g.Font[kPromptFont], kMilestoneLine, kDigits);
  Prepare(kWhite, g.Font[kPromptFont], kRetryPrompt);
}

bool ResultFrame(GameState& g) {
  const double w = g.screenW;
  const double h = g.screenH;
  const std::uint32_t white = kWhite;
  const int mainFont = g.Font[kMainFont];
  const int smallFont = g.Font[kSmallFont];
  const int promptFont = g.Font[kPromptFont];

  CountFrame(g.resultFade, kResultPeriod);

  // White thins out while the black below thickens: at frame 100 their strengths are 155 and 100.
  // From frame 255 on the black covers everything, and the kit clamps parameters outside 0..255.
  SetBlend(kit::kBlendAlpha, 255 - g.resultFade);
  DrawRectangle(0, 0, static_cast<int>(w), static_cast<int>(h), white, true);

  SetBlend(kit::kBlendAlpha, g.resultFade);
  DrawRectangle(0, 0, static_cast<int>(w), static_cast<int>(h), PackColor(0, 0, 0), true);

  DrawTextFormatted(static_cast<int>(w * 0.35), static_cast<int>(h * 0.23), kOrange, mainFont,
                    kGameOver);
  DrawTextFormatted(static_cast<int>(w * 0.37), static_cast<int>(h * 0.33), white, mainFont,
                    kScoreLine, g.score);
  DrawTextFormatted(static_cast<int>(w * 0.33), static_cast<int>(h * 0.45), white, smallFont,
                    kBestLine, g.best, g.best - g.score);

  SetBlend(kit::kBlendAlpha, g.resultFade);
  const int barLeft = static_cast<int>(w * 0.33);
  const int barRight = static_cast<int>(w * 0.66);
  const int barTop = static_cast<int>(h * 0.5);
  const int barBottom = static_cast<int>(h * 0.53);
  const double share = ShareOfBest(g.score, g.best);
  DrawRectangle(barLeft, barTop, barRight, barBottom, PackColor(200, 200, 200), true);
  // Drawn over the grey bar: were that to run from 200 to 400, a share of 0.25 would end the fill
  // at 250.
  DrawRectangle(barLeft, barTop, static_cast<int>(share * (barRight - barLeft) + barLeft),
                barBottom, PackColor(255, 150, 0), true);

  DrawTextFormatted(static_cast<int>(w * 0.35), static_cast<int>(h * 0.5), white, smallFont,
                    kShareLine, g.playNo, share * 100);

  // Relies on best already including this play's score. With prevBest 800 and a score of 1000 the
  // line shows 200UP and 800 ⇒ 1000.
  if (g.best == g.score) {
    SetBlend(kit::kBlendAlpha, Blink(g.resultFade, 10));
    DrawTextFormatted(static_cast<int>(w * 0.33), static_cast<int>(h * 0.47), kYellow, smallFont,
                      kHighScoreLine, std::abs(g.prevBest - g.score), g.prevBest, g.score);
  }

  // 11 and 360 share no factor, so this wave needs all 360 frames to repeat; a shorter
  // kResultPeriod would make it jump when the counter steps back.
  SetBlend(kit::kBlendAlpha, Blink(g.resultFade, 11));
  const std::uint32_t magenta = kMagenta;
  if (g.playNo == 1) {
    DrawTextFormatted(static_cast<int>(w * 0.28), static_cast<int>(h * 0.2), magenta, promptFont,
                      kFirstPlayLine);
  }
  if (IsMilestonePlay(g.playNo)) {
    DrawTextFormatted(static_cast<int>(w * 0.28), static_cast<int>(h * 0.5), magenta, promptFont,
                      kMilestoneLine, g.playNo);
  }
  SetBlend(kit::kBlendNone, 0);

  // The black is full at 255; until the frame after that, Return is not even read.
  if (g.resultFade > 255) {
    SetBlend(kit::kBlendAlpha, Blink(g.resultFade, 5));
    DrawTextFormatted(static_cast<int>(w * 0.37), static_cast<int>(h * 0.8), white, promptFont,
                      kRetryPrompt);
    SetBlend(kit::kBlendNone, 0);
    return IsKeyDown(kit::kKeyReturn) != 0;
  }
  return false;
}
