// The faces a font draws with: the game's face, the brush face and the faces
// shipped in DATA/font standing in for it, and the faces found for
// characters a face leaves blank.
#include <SDL.h>
#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_fixture.h"
#include "kit/sdl/test_hooks.h"
#include "main/font_plan.h"
#include "platform/fonts.h"
#include "support/test_files.h"

namespace {

using namespace kittest;

namespace fs = std::filesystem;

class FaceTest : public KitTest {};

TEST_F(FaceTest, TextTakesItsColourAndAMissingFaceStillDrawsJapanese) {
  const int font = CreateFontToHandle("No Such Face At All", 30, 1, kit::kFontAntialiased);
  ASSERT_GE(font, 0);
  EXPECT_FALSE(KitFontFile(font).empty());
  ASSERT_EQ(DrawTextFormatted(10, 10, PackColor(255, 0, 255), font, "プルモッカ！"), 0);
  int magenta = 0;
  std::set<Uint32> colours;
  for (const Uint32 p : Screen()) {
    const int r = p >> 16 & 0xFF, g = p >> 8 & 0xFF, b = p & 0xFF;
    if (r > 200 && b > 200 && g < 30) ++magenta;
  }
  EXPECT_GT(magenta, 50);
}

// The brush face lists ⇒ but leaves it blank: another face draws it.
TEST_F(FaceTest, ACharacterTheFaceLeavesBlankIsDrawnFromAnother) {
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 1, kit::kFontAntialiasedEdge);
  Background(128, 128, 128);
  ASSERT_EQ(DrawTextFormatted(100, 100, PackColor(255, 255, 0), font, "⇒"), 0);
  int yellow = 0;
  for (const Uint32 p : Screen()) {
    if ((p >> 16 & 0xFF) > 240 && (p >> 8 & 0xFF) > 240 && (p & 0xFF) < 40) ++yellow;
  }
  EXPECT_GT(yellow, 20);

  // Mixed in a line, the runs of each face stand side by side.
  Background(128, 128, 128);
  ASSERT_EQ(DrawTextFormatted(100, 200, PackColor(255, 255, 0), font, "1 ⇒ 2"), 0);
  int leftmost = 800;
  int rightmost = 0;
  const auto screen = Screen();
  for (int y = 190; y < 260; ++y) {
    for (int x = 0; x < 800; ++x) {
      if ((screen[y * 800 + x] & 0xFFFFFF) != 0x808080) {
        leftmost = std::min(leftmost, x);
        rightmost = std::max(rightmost, x);
      }
    }
  }
  EXPECT_GT(rightmost - leftmost, 60);
}

TEST_F(FaceTest, TheBrushFaceStandsInForTheGamesFace) {
  if (!fs::exists("/usr/share/fonts/truetype/kouzan-mouhitsu/kouzan-mouhitsu-gyosho.ttf")) {
    GTEST_SKIP() << "fonts-kouzan-mouhitsu is not installed";
  }
  const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  EXPECT_NE(KitFontFile(font).find("kouzan-mouhitsu-gyosho"), std::string::npos)
      << KitFontFile(font);
}

// The faces the game ships, as the tests find them from the repository's root.
const fs::path kShippedFolder = "DATA/font";
const fs::path kShippedFace = kShippedFolder / "kouzan-gyosho-subset.ttf";
const fs::path kShippedArrow = kShippedFolder / "dejavu-sans-subset.ttf";
const char* const kHighScoreLine = "HighScore!! 5UP!! 1 ⇒ 6";
const char* const kBeforeTheArrow = "HighScore!! 5UP!! 1 ";

// While it lives, fontconfig knows no face at all.
class NoSystemFaces {
 public:
  NoSystemFaces() : saved_(FcConfigReference(nullptr)) {
    FcConfig* empty = FcConfigCreate();
    FcConfigSetCurrent(empty);
    FcConfigDestroy(empty);
  }
  ~NoSystemFaces() {
    FcConfigSetCurrent(saved_);
    FcConfigDestroy(saved_);
  }
  NoSystemFaces(const NoSystemFaces&) = delete;
  NoSystemFaces& operator=(const NoSystemFaces&) = delete;

 private:
  FcConfig* saved_;
};

// A line drawn alone at (100, 300) over grey: how many pixels it inks right
// of column `from`, and the rightmost column it inks.
struct Ink {
  int pixels = 0;
  int right = 0;
};

Ink InkOf(int font, const char* line, int from = 0) {
  SetBlend(kit::kBlendNone, 0);
  DrawRectangle(0, 0, 800, 600, PackColor(128, 128, 128), true);
  DrawTextFormatted(100, 300, PackColor(255, 255, 0), font, "%s", line);
  Ink ink;
  const auto screen = Screen();
  for (int y = 250; y < 400; ++y) {
    for (int x = 0; x < 800; ++x) {
      if ((screen[y * 800 + x] & 0xFFFFFF) != 0x808080) {
        ink.pixels += x > from ? 1 : 0;
        ink.right = std::max(ink.right, x);
      }
    }
  }
  return ink;
}

// What the high-score line inks right of the run before its arrow, less what
// the 6 after the arrow inks alone: the arrow's own ink, 0 when it is blank.
int ArrowInk(int font) {
  const int runEnd = InkOf(font, kBeforeTheArrow).right;
  return InkOf(font, kHighScoreLine, runEnd).pixels - InkOf(font, "6").pixels;
}

TEST_F(FaceTest, TheShippedBrushFaceComesBeforeTheSystemsFaces) {
  if (platform::FindFont("正調祥南行書体P", 400, platform::FontNeed::Family).Found()) {
    GTEST_SKIP() << "the game's own face is installed here, and comes first";
  }
  SetFontPlan(GameFontPlan(kShippedFolder));
  const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
  ASSERT_GE(font, 0);
  EXPECT_EQ(KitFontFile(font), kShippedFace.string());
  EXPECT_GT(InkOf(font, "プルモッカ！").pixels, 200);
}

// The high-score line is whole wherever the game runs: the arrow the brush
// face leaves blank comes from the face shipped beside it, asked before the
// system, and also where the system has no face with it.
TEST_F(FaceTest, TheHighScoreLineDrawsItsArrowFromTheShippedFace) {
  for (const bool systemFaces : {true, false}) {
    SCOPED_TRACE(systemFaces ? "with the system's faces" : "without any system face");
    std::optional<NoSystemFaces> none;
    if (!systemFaces) none.emplace();
    SetFontPlan(GameFontPlan(kShippedFolder));
    const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
    ASSERT_GE(font, 0);
    EXPECT_EQ(KitFontFile(font), kShippedFace.string());
    EXPECT_GT(ArrowInk(font), 50);
    EXPECT_EQ(KitFallbackFiles(font), std::vector<std::string>{kShippedArrow.string()});
  }
}

// What stands in the shipped faces' place must not stop the game: it draws
// with the system's faces as it did before it shipped any, and says what it
// could not use.
TEST_F(FaceTest, MissingOrDamagedShippedFacesLeaveTheSystemsFaces) {
  const auto copy = [](const fs::path& from, const fs::path& to, std::size_t length) {
    testfiles::Bytes bytes = testfiles::ReadBytes(from);
    bytes.resize(std::min(bytes.size(), length));
    testfiles::WriteBytes(to, bytes);
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path& face, const fs::path& arrow)> make;
    bool said;  // a word on stderr
  };
  const Case cases[] = {
      {"NoFolder", [](const fs::path&, const fs::path&) {}, false},
      {"EmptyFolder",
       [](const fs::path& face, const fs::path&) { fs::create_directory(face.parent_path()); },
       false},
      {"EmptyFiles",
       [](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         testfiles::WriteBytes(face, {});
         testfiles::WriteBytes(arrow, {});
       },
       true},
      {"NotFonts",
       [](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         testfiles::WriteBytes(face, testfiles::Bytes(5000, 'x'));
         testfiles::WriteBytes(arrow, testfiles::Bytes(5000, 'x'));
       },
       true},
      {"CutShort",
       [&](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         copy(kShippedFace, face, 2000);
         copy(kShippedArrow, arrow, 2000);
       },
       true},
      {"EachTheOther",  // whole faces, but neither draws what it is there for
       [&](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         copy(kShippedArrow, face, SIZE_MAX);
         copy(kShippedFace, arrow, SIZE_MAX);
       },
       true},
      {"Fifos",
       [](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         ASSERT_EQ(mkfifo(face.c_str(), 0600), 0);
         ASSERT_EQ(mkfifo(arrow.c_str(), 0600), 0);
       },
       true},
      {"Folders",
       [](const fs::path& face, const fs::path& arrow) {
         fs::create_directories(face);
         fs::create_directories(arrow);
       },
       true},
      // A face that still opens and draws most of its characters: a stretch
      // in the middle of its glyphs is overwritten.
      {"GlyphsDamaged",
       [&](const fs::path& face, const fs::path& arrow) {
         fs::create_directory(face.parent_path());
         testfiles::Bytes bytes = testfiles::ReadBytes(kShippedFace);
         std::fill_n(bytes.begin() + bytes.size() / 2, 512, 0xFF);
         testfiles::WriteBytes(face, bytes);
         copy(kShippedArrow, arrow, 2000);
       },
       true},
  };
  const bool kouzan =
      fs::exists("/usr/share/fonts/truetype/kouzan-mouhitsu/kouzan-mouhitsu-gyosho.ttf");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path fonts = folder / c.name / "font";
    fs::create_directory(folder / c.name);
    c.make(fonts / kShippedFace.filename(), fonts / kShippedArrow.filename());
    ::testing::internal::CaptureStderr();
    SetFontPlan(GameFontPlan(fonts));
    const int font = CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge);
    ASSERT_GE(font, 0);
    const std::string file = KitFontFile(font);
    EXPECT_EQ(file.find(fonts.string()), std::string::npos) << file;
    if (kouzan) {
      EXPECT_NE(file.find("kouzan-mouhitsu-gyosho"), std::string::npos) << file;
    }
    EXPECT_GT(ArrowInk(font), 50) << "the system's faces still have the arrow";
    for (const std::string& fallback : KitFallbackFiles(font)) {
      EXPECT_EQ(fallback.find(fonts.string()), std::string::npos) << fallback;
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find(fonts / kShippedFace.filename()) != std::string::npos, c.said) << said;
    EXPECT_EQ(said.find(fonts / kShippedArrow.filename()) != std::string::npos, c.said) << said;
  }
}

// With no face anywhere the game cannot show a word: it says so and ends,
// as for a missing sprite.
TEST_F(FaceTest, NoFaceAtAllFailsTheStart) {
  const NoSystemFaces none;
  const fs::path empty = folder / "no-fonts";
  ::testing::internal::CaptureStderr();
  SetFontPlan(GameFontPlan(empty));
  EXPECT_EQ(CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge), -1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(KitFailed());
  EXPECT_NE(said.find("cannot find a font face"), std::string::npos) << said;
}

}  // namespace
