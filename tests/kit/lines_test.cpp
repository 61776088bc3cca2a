// Lines of text: their black edge, overlong lines cut, and lines cached and
// cut into runs that draw the very pixels SDL_ttf draws of the whole line.
#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_fixture.h"
#include "kit/sdl/test_hooks.h"

namespace {

using namespace kittest;

// Draws lines of text with the kit and judges them by the pixels read back from the screen, by
// return codes or by counters of work done. The caching tests share one set of sample lines: it is
// drawn with the cache on and off for the same picture, then repeated with one number changing to
// bound new renders and textures. The last test composes a reference picture directly with SDL_ttf
// and expects the kit's own drawing to equal it pixel for pixel.
class LinesTest : public KitTest {};

// A line of text: white fill, a black edge around it, over grey.
TEST_F(LinesTest, TextIsDrawnWithABlackEdge) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  ASSERT_GE(font, 0);
  Background(128, 128, 128);
  ASSERT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 255), font, "SCORE:%d", 123), 0);
  int white = 0;
  int black = 0;
  for (const Uint32 p : Screen()) {
    // Red alone is enough to tell the parts apart, because fill, edge and background are all
    // neutral greys; the background's 128 falls in neither count.
    const int r = p >> 16 & 0xFF;
    if (r > 240) ++white;
    if (r < 15) ++black;
  }
  EXPECT_GT(white, 50);
  EXPECT_GT(black, 50);
  // With text at x = 100 a one-pixel edge starts at 99, so column 97 must still show plain
  // background.
  EXPECT_EQ(Pixel(99 - 2, 100), (Rgb{128, 128, 128}));
}

TEST_F(LinesTest, OverlongLinesAreCutAtAWholeCharacter) {
  const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  std::string longLine;
  for (int i = 0; i < 700; ++i) longLine += "あ";  // 2,100 bytes
  EXPECT_EQ(DrawTextFormatted(0, 0, PackColor(255, 255, 255), font, "%s", longLine.c_str()), 0);
  // An empty line counts as success too, not as an error.
  EXPECT_EQ(DrawTextFormatted(0, 0, PackColor(255, 255, 255), font, "%s", ""), 0);
}

// What the result screen draws, line by line.
void DrawResultLines(int font, int small, int frame) {
  const std::uint32_t white = PackColor(255, 255, 255);
  // Blend mode and strength change between the lines, so the same text path is exercised with
  // alpha 200, alpha 120, additive 90 and no blending.
  SetBlend(kit::kBlendAlpha, 200);
  DrawTextFormatted(280, 138, PackColor(255, 100, 0), font, "GAME OVER");
  DrawTextFormatted(296, 198, white, font, "SCORE:%d", 4321);
  DrawTextFormatted(264, 270, white, small, "ベストスコア:%d:残り:%d", 4321, 0);
  DrawTextFormatted(280, 300, white, small, "%d回目:%.2f％", 25, 100.0);
  SetBlend(kit::kBlendAlpha, 120);
  DrawTextFormatted(264, 282, PackColor(255, 255, 0), small, "HighScore!! %dUP!! %d ⇒ %d", 21, 4300,
                    4321);
  DrawTextFormatted(224, 300, PackColor(255, 0, 255), font, "%d回プレイ！！おめでとう！", 25);
  SetBlend(kit::kBlendAdditive, 90);
  DrawTextFormatted(296, 480, white, font, "Enterでリトライ");
  SetBlend(kit::kBlendNone, 0);
  // Only this line depends on `frame`; the counter test relies on every other line staying the
  // same from call to call.
  DrawTextFormatted(0, 0, white, font, "プルモッカ！:SCORE:%d(+%d/秒)    難度:%d", frame, 60, 0);
}

TEST_F(LinesTest, CachedTextIsPixelIdenticalToFreshlyRenderedText) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  const int small = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  Background(40, 80, 120);
  DrawResultLines(font, small, 7);
  DrawResultLines(font, small, 7);  // the second time from the cache
  const auto cached = Screen();

  KitSetTextCache(false);
  Background(40, 80, 120);
  DrawResultLines(font, small, 7);
  // Drawn twice here as well, because the translucent lines build up where they are drawn over
  // themselves; a single pass would differ from the cached picture.
  DrawResultLines(font, small, 7);
  EXPECT_EQ(Screen(), cached);
}

TEST_F(LinesTest, ASteadyScreenRendersNoTextAndAChangingLineOnlyItself) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  const int small = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  // Frame 0 is drawn before counting starts, so that first renders of the unchanging text do not
  // count against the limit in the loop.
  DrawResultLines(font, small, 0);
  for (int frame = 1; frame <= 300; ++frame) {  // the score line changes every frame
    const KitCounters before = KitCountersNow();
    DrawResultLines(font, small, frame);
    const KitCounters after = KitCountersNow();
    // Going from frame 9 to 10 changes just the score's digits, which may cost one render; the
    // text around them must be reused.
    ASSERT_LE(after.textRenders - before.textRenders, 1u) << "frame " << frame;
    ASSERT_LE(after.textureCreations - before.textureCreations, 1u) << "frame " << frame;
  }
  // Frame 300 was the loop's last, so this call repeats every line exactly.
  const KitCounters before = KitCountersNow();
  DrawResultLines(font, small, 300);
  EXPECT_EQ(KitCountersNow().textRenders, before.textRenders) << "nothing new to render";
}

// The score line, new every frame, is the last one with only its changed
// numbers' columns put together again: frame after frame, through scores that
// grow a digit, a level that changes and other lines drawn between, it is
// what a line rendered afresh draws.
TEST_F(LinesTest, AScoreLineRedrawnWhereItsNumbersChangedIsTheLineRenderedAfresh) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  const int small = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  ASSERT_GE(font, 0);
  ASSERT_GE(small, 0);
  struct Frame {
    int score;
    int points;
    int level;
    bool between;  // another line of the same font and colour drawn before it
  };
  std::vector<Frame> frames;
  for (int score = 0; score <= 130; ++score) frames.push_back({score, 60, 0, false});
  for (int score = 990; score <= 1030; score += 10) frames.push_back({score, 600, 5, false});
  for (int score = 99980; score <= 100040; score += 10) frames.push_back({score, 600, 5, false});
  for (int score = 9999980; score <= 10000020; score += 10)
    frames.push_back({score, 600, 5, false});
  frames.push_back({123456, 1560, 12, false});
  frames.push_back({123466, 1560, 12, true});
  frames.push_back({123476, 1560, 12, false});
  frames.push_back({INT_MAX - 10, 1560, 12, false});
  frames.push_back({INT_MAX, 1560, 12, false});
  const std::uint32_t white = PackColor(255, 255, 255);
  const auto draw = [&](const Frame& f) {
    Background(40, 80, 120);
    if (f.between) {
      DrawTextFormatted(296, 300, white, font, "SCORE:%d", f.score);
    }
    DrawTextFormatted(264, 400, PackColor(255, 255, 0), small, "%d ⇒ %d", f.score, f.level);
    DrawTextFormatted(0, 0, white, font, "プルモッカ！:SCORE:%d(+%d/秒)    難度:%d", f.score,
                      f.points, f.level);
    return Screen();
  };
  std::vector<std::vector<Uint32>> cached;
  for (const Frame& f : frames) cached.push_back(draw(f));
  KitSetTextCache(false);
  for (std::size_t i = 0; i < frames.size(); ++i) {
    ASSERT_EQ(draw(frames[i]), cached[i])
        << "score " << frames[i].score << ", level " << frames[i].level;
  }
}

// Lines are drawn from runs cut around their numbers; side by side those
// make the very picture SDL_ttf makes of the whole line.
TEST_F(LinesTest, ALineCutAroundItsNumbersIsTheLineSdlTtfDrawsWhole) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  // The reference has to come from the very file the kit draws with, and at the same size, 30, or
  // the pixels could not agree.
  const std::string file = KitFontFile(font);
  if (file.find("kouzan-mouhitsu-gyosho") == std::string::npos) {
    GTEST_SKIP() << "drawn from " << file << ", not the brush face this is checked with";
  }
  TTF_Font* fill = TTF_OpenFont(file.c_str(), 30);
  TTF_Font* edge = TTF_OpenFont(file.c_str(), 30);
  ASSERT_NE(fill, nullptr);
  ASSERT_NE(edge, nullptr);
  TTF_SetFontOutline(edge, 1);
  const SDL_Color white{255, 255, 255, 255};
  for (const char* line :
       {"プルモッカ！:SCORE:0(+60/秒)    難度:0", "プルモッカ！:SCORE:9876543(+1560/秒)    難度:5",
        "SCORE:123456", "ベストスコア:40000:残り:1234", "25回目:98.76％",
        "HighScore!! 21UP!! 4300"}) {
    SDL_Surface* e = TTF_RenderUTF8_Blended(edge, line, SDL_Color{0, 0, 0, 255});
    SDL_Surface* f = TTF_RenderUTF8_Blended(fill, line, white);
    // The outline adds one pixel on each side, hence 2 more than the fill in width and height.
    SDL_Surface* whole =
        SDL_CreateRGBSurfaceWithFormat(0, f->w + 2, f->h + 2, 32, SDL_PIXELFORMAT_ARGB8888);
    SDL_Rect at{0, 0, 0, 0};
    SDL_SetSurfaceBlendMode(e, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(e, nullptr, whole, &at);
    // The fill goes on after the edge, moved by the outline's one pixel. The position is set
    // afresh because SDL_BlitSurface writes the clipped rectangle back into it.
    at = {1, 1, 0, 0};
    SDL_SetSurfaceBlendMode(f, SDL_BLENDMODE_BLEND);
    SDL_BlitSurface(f, nullptr, whole, &at);
    SDL_Texture* texture = SDL_CreateTextureFromSurface(KitRenderer(), whole);
    // Starting at 99 puts the fill, one pixel further in, at 100, where the kit is asked to draw.
    const SDL_Rect to{99, 99, whole->w, whole->h};

    Background(40, 80, 120);
    SDL_RenderCopy(KitRenderer(), texture, nullptr, &to);
    const auto expected = Screen();
    Background(40, 80, 120);
    // The finished line is passed through a single "%s", so the format string does not show where
    // its numbers are.
    ASSERT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 255), font, "%s", line), 0);
    EXPECT_EQ(Screen(), expected) << line;

    SDL_DestroyTexture(texture);
    SDL_FreeSurface(whole);
    SDL_FreeSurface(f);
    SDL_FreeSurface(e);
  }
  TTF_CloseFont(fill);
  TTF_CloseFont(edge);
}

}  // namespace
