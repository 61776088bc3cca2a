// Numbers put together from glyphs rendered once against SDL_ttf's own
// rendering of the whole run: the same box, the same bytes, in every font
// the game draws numbers with, fill and edge, for every number up to 10,000,
// every pair of digits, leading zeros and a spread of large scores.
#include "kit/sdl/digit_runs.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "kit/sdl/faces.h"
#include "kit/sdl/lines.h"
#include "kit/sdl/sdl_owned.h"
#include "main/font_plan.h"

namespace {

constexpr const char* kFace = "正調祥南行書体P";

struct Font {
  const char* name;
  int size;
  int thickness;
};
// The game's four fonts.
constexpr Font kFonts[] = {
    {"title", 80, 16}, {"prompt", 30, 10}, {"main", 30, 2}, {"small", 20, 1}};

// Builds 11,025 runs: 10,000 counted up from 0, 20 led by zeros, 5 chosen long ones and 1,000 from
// a fixed generator, so the strings are the same each time.
std::vector<std::string> Numbers() {
  std::vector<std::string> numbers;
  for (int n = 0; n < 10000; ++n) {
    numbers.push_back(std::to_string(n));
  }
  for (int pair = 0; pair < 10; ++pair) {  // the pairs led by 0 and leading zeros
    numbers.push_back("0" + std::to_string(pair));
    numbers.push_back("00" + std::to_string(pair));
  }
  // Kept as strings, since 9999999999 does not fit an int and 0000000000 would shrink to one
  // digit.
  for (const char* n : {"1234567", "2147483647", "0000000000", "9999999999", "1111111111"}) {
    numbers.push_back(n);
  }
  std::uint32_t chance = 12345;
  for (int i = 0; i < 1000; ++i) {
    // Relies on unsigned arithmetic wrapping modulo 2^32. The remainder below then keeps each
    // value between 0 and INT_MAX - 1.
    chance = chance * 1103515245u + 12345u;
    numbers.push_back(std::to_string(chance % INT_MAX));
  }
  return numbers;
}

// Where the two differ, or "" when they are the same.
std::string Difference(const SDL_Surface* whole, const SDL_Surface* put) {
  // When both surfaces are missing, SDL_ttf's failure is the one reported.
  if (whole == nullptr || put == nullptr) {
    return whole == nullptr ? "SDL_ttf rendered nothing" : "nothing put together";
  }
  if (whole->w != put->w || whole->h != put->h) {
    return "box " + std::to_string(put->w) + "x" + std::to_string(put->h) + " instead of " +
           std::to_string(whole->w) + "x" + std::to_string(whole->h);
  }
  // Box and format must agree before the loop reads both surfaces with the same bounds and as
  // 32-bit pixels.
  if (whole->format->format != put->format->format) {
    return "another pixel format";
  }
  // Each surface's rows are found through its own pitch, so padding after the last pixel of a row
  // is neither compared nor required to match.
  for (int y = 0; y < whole->h; ++y) {
    const auto* a = reinterpret_cast<const std::uint32_t*>(
        static_cast<const Uint8*>(whole->pixels) + y * whole->pitch);
    const auto* b = reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(put->pixels) +
                                                           y * put->pitch);
    for (int x = 0; x < whole->w; ++x) {
      if (a[x] != b[x]) {
        char at[96];
        std::snprintf(at, sizeof at, "(%d, %d) is %08x instead of %08x", x, y, b[x], a[x]);
        return at;
      }
    }
  }
  return "";
}

// SDL_ttf must be running and the font plan set before a test opens a font. On the way out the
// fonts are closed first, because they must not outlive TTF_Quit.
class DigitRunsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(TTF_Init(), 0) << TTF_GetError();
    text::SetPlan(GameFontPlan("DATA/font"));
  }
  void TearDown() override {
    text::CloseAll();
    TTF_Quit();
  }
};

TEST_F(DigitRunsTest, NumbersAreTheVeryPixelsSdlTtfRendersOfTheWholeRun) {
  const std::vector<std::string> numbers = Numbers();
  const SDL_Color colours[] = {{255, 255, 255, 255}, {255, 100, 0, 255}, {255, 0, 255, 255}};
  for (const Font& f : kFonts) {
    const int handle = text::OpenFont(kFace, f.size, f.thickness, true);
    ASSERT_GE(handle, 0);
    text::LoadedFont* font = text::FindFont(handle);
    const text::Face& face = text::FaceFor(*font, '0');
    ASSERT_NE(face.edge, nullptr);
    int shown = 0;
    int drawnInto = 0;
    for (TTF_Font* ttf : {face.fill.get(), face.edge.get()}) {
      const bool edge = ttf == face.edge.get();
      // Begins empty for each face, so a number is never drawn into pixels made with the other
      // one.
      Owned<SDL_Surface> last;
      for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Neighbouring numbers get different fill colours, so a pixel left over from the last one
        // would show when its surface is used again.
        const SDL_Color colour = edge ? SDL_Color{0, 0, 0, 255} : colours[i % 3];
        const Owned<SDL_Surface> put = text::RenderDigits(ttf, numbers[i], colour);
        ASSERT_NE(put, nullptr) << f.name << (edge ? " edge" : " fill")
                                << ": the game's face was not put together from its glyphs";
        const Owned<SDL_Surface> whole(TTF_RenderUTF8_Blended(ttf, numbers[i].c_str(), colour));
        std::string difference = Difference(whole.get(), put.get());
        // Drawn again into the last number's pixels, where its box is the same.
        if (difference.empty() && last != nullptr &&
            text::RenderDigitsInto(ttf, numbers[i], colour, last.get())) {
          // The reused surface must now hold exactly the new number, with nothing left of the old
          // one.
          difference = Difference(whole.get(), last.get());
          ++drawnInto;
        }
        EXPECT_EQ(difference, "") << f.name << (edge ? " edge, " : " fill, ") << numbers[i];
        shown += difference.empty();
        if (!difference.empty()) {
          // One report is enough for a face; otherwise thousands of numbers could fail for the
          // same reason. The total checked after the loops then falls short as well.
          break;
        }
        // Rendered afresh because put is const and cannot be moved into last.
        last = text::RenderDigits(ttf, numbers[i], colour);
      }
    }
    // Fill and edge each go through the 11,025 numbers, so a font passes with 22,050.
    EXPECT_EQ(shown, 2 * static_cast<int>(numbers.size())) << f.name;
    // Drawing into the old surface is skipped when the boxes differ, so this makes sure it
    // happened at least once.
    EXPECT_GT(drawnInto, 0) << f.name;
  }
}

// A face whose digits do not lie at whole pixels (subpixel positions, no
// hinting) or that SDL_ttf has no plain sum for is left to SDL_ttf: whatever
// comes back is never other pixels than its own.
TEST_F(DigitRunsTest, AFaceThatCannotBePutTogetherExactlyIsLeftToSdlTtf) {
  const std::vector<std::string> numbers = Numbers();
  const int hintings[] = {TTF_HINTING_NORMAL, TTF_HINTING_LIGHT, TTF_HINTING_MONO, TTF_HINTING_NONE,
                          TTF_HINTING_LIGHT_SUBPIXEL};
  int leftToSdlTtf = 0;
  for (const int hinting : hintings) {
    for (const Font& f : kFonts) {
      // One size above the game's, so 81, 31, 31 and 21: sizes the test before does not cover.
      const int handle = text::OpenFont(kFace, f.size + 1, f.thickness, true);
      ASSERT_GE(handle, 0);
      const text::Face& face = text::FaceFor(*text::FindFont(handle), '0');
      for (TTF_Font* ttf : {face.fill.get(), face.edge.get()}) {
        TTF_SetFontHinting(ttf, hinting);
        const SDL_Color white{255, 255, 255, 255};
        // Every seventh number, at most 1,575 of them, for each of the 40 combinations of hinting,
        // font and face.
        for (std::size_t i = 0; i < numbers.size(); i += 7) {
          const Owned<SDL_Surface> put = text::RenderDigits(ttf, numbers[i], white);
          // A null result hands the face to SDL_ttf and is a valid answer, so the next face
          // follows. A surface, once returned, has to match pixel for pixel.
          if (put == nullptr) {
            ++leftToSdlTtf;
            break;
          }
          const Owned<SDL_Surface> whole(TTF_RenderUTF8_Blended(ttf, numbers[i].c_str(), white));
          ASSERT_EQ(Difference(whole.get(), put.get()), "")
              << f.name << " hinting " << hinting << ", " << numbers[i];
        }
      }
    }
  }
  EXPECT_GT(leftToSdlTtf, 0) << "no face was left to SDL_ttf: the check is not checking";
}

TEST_F(DigitRunsTest, OnlyRunsOfDigitsInAnOpaqueColourArePutTogetherAndInTheirOwnBox) {
  const int handle = text::OpenFont(kFace, 30, 2, true);
  ASSERT_GE(handle, 0);
  TTF_Font* ttf = text::FaceFor(*text::FindFont(handle), '0').fill.get();
  // The accepted case comes first: it shows that this face can be put together, so the nulls that
  // follow come from the changed text, alpha or font.
  EXPECT_NE(text::RenderDigits(ttf, "42", SDL_Color{255, 255, 255, 255}), nullptr);
  EXPECT_EQ(text::RenderDigits(ttf, "", SDL_Color{255, 255, 255, 255}), nullptr);
  EXPECT_EQ(text::RenderDigits(ttf, "4 2", SDL_Color{255, 255, 255, 255}), nullptr);
  EXPECT_EQ(text::RenderDigits(ttf, "-42", SDL_Color{255, 255, 255, 255}), nullptr);
  EXPECT_EQ(text::RenderDigits(ttf, "42", SDL_Color{255, 255, 255, 128}), nullptr);
  EXPECT_EQ(text::RenderDigits(nullptr, "42", SDL_Color{255, 255, 255, 255}), nullptr);
  // Into another box, nothing is drawn.
  const Owned<SDL_Surface> four = text::RenderDigits(ttf, "4", SDL_Color{255, 255, 255, 255});
  ASSERT_NE(four, nullptr);
  // Copies the whole buffer, h rows of pitch bytes, so that any write by the refused calls below
  // would be noticed.
  const std::vector<Uint8> before(static_cast<Uint8*>(four->pixels),
                                  static_cast<Uint8*>(four->pixels) + four->h * four->pitch);
  // Four digits need a wider box than the surface made for one.
  EXPECT_FALSE(text::RenderDigitsInto(ttf, "4444", SDL_Color{255, 255, 255, 255}, four.get()));
  // The run and its box fit here, so the refusal comes from the alpha of 128 alone.
  EXPECT_FALSE(text::RenderDigitsInto(ttf, "4", SDL_Color{255, 255, 255, 128}, four.get()));
  EXPECT_EQ(std::vector<Uint8>(static_cast<Uint8*>(four->pixels),
                               static_cast<Uint8*>(four->pixels) + four->h * four->pitch),
            before);
}

}  // namespace
