// Sprites loaded from PNG files: the game's own, and files that must fail
// the start with a word on what and why.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

#include "kit/kit.h"
#include "kit/kit_fixture.h"
#include "kit/screen_fit.h"
#include "support/png_files.h"
#include "support/test_files.h"

namespace {

using namespace kittest;

namespace fs = std::filesystem;

class SpriteTest : public KitTest {};

TEST_F(SpriteTest, TheGamesSpritesLoadWithTheirSizes) {
  const int dot = LoadSprite("DATA/image/赤点.png");
  const int player = LoadSprite("DATA/image/プレイヤー.png");
  ASSERT_GE(dot, 0);
  ASSERT_GE(player, 0);
  DrawSpriteRotated(400, 300, 1.0, 0, dot, true, false);  // a red disc 100 across
  const Rgb centre = Pixel(400, 300);
  EXPECT_GT(centre.r, 150);
  EXPECT_LT(centre.g, 100);
  EXPECT_EQ(Pixel(400, 248), (Rgb{0, 0, 0}));
  EXPECT_EQ(Pixel(351, 251), (Rgb{0, 0, 0})) << "the disc's corners are transparent";
}

// The start of a PNG file that declares a w x h picture, with an IDAT
// chunk of zeros after it.
testfiles::Bytes PngHeader(std::uint32_t w, std::uint32_t h) {
  testfiles::Bytes bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n',
                            0,    0,   0,   13,  'I',  'H',  'D',  'R'};
  for (std::uint32_t value : {w, h}) {
    for (int shift = 24; shift >= 0; shift -= 8) {
      bytes.push_back(static_cast<unsigned char>(value >> shift));
    }
  }
  for (unsigned char b : {8, 6, 0, 0, 0, 0, 0, 0, 0}) {  // 8-bit RGBA, then a CRC
    bytes.push_back(b);
  }
  const testfiles::Bytes idat = {0, 0, 0, 150, 'I', 'D', 'A', 'T'};
  bytes.insert(bytes.end(), idat.begin(), idat.end());
  bytes.resize(bytes.size() + 150 + 4);
  return bytes;
}

// A PNG of 100 x 400 pixels of noise, saved by SDL_image, whose header then
// says 100 x 100.
testfiles::Bytes TallerData() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 100, 400, 32, SDL_PIXELFORMAT_ARGB8888);
  std::mt19937 noise(7);
  auto* pixels = static_cast<Uint32*>(s->pixels);
  for (int i = 0; i < 100 * 400; ++i) {
    pixels[i] = static_cast<Uint32>(noise()) & 0xFF0F0F0F;
  }
  const testfiles::TempFolder scratch;
  const fs::path path = scratch / "tall.png";
  IMG_SavePNG(s, path.c_str());
  SDL_FreeSurface(s);
  testfiles::Bytes png = testfiles::ReadBytes(path);
  png[22] = 0;  // 400 = 0x190 to 100 = 0x64
  png[23] = 100;
  const std::uint32_t crc = pngfiles::Crc32(png.data() + 12, 17);
  for (int k = 0; k < 4; ++k) {
    png[29 + k] = static_cast<unsigned char>(crc >> (24 - 8 * k));
  }
  return png;
}

// A sprite that cannot be loaded ends the start with a word on what and why,
// at once: a FIFO must not block the loader.
TEST_F(SpriteTest, ASpriteThatCannotBeLoadedFailsTheStartAndSaysWhich) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* why;
  };
  const Case cases[] = {
      {"missing.png", [](const fs::path&) {}, "missing"},
      {"fifo.png", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); },
       "not a regular file"},
      {"folder.png", [](const fs::path& p) { fs::create_directory(p); }, "not a regular file"},
      {"text.png",
       [](const fs::path& p) {
         testfiles::WriteBytes(p, {'n', 'o'});
       },
       "picture"},
      {"empty.png", [](const fs::path& p) { testfiles::WriteBytes(p, {}); }, "empty"},
      {"bitmap.png",
       [](const fs::path& p) {
         SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_ARGB8888);
         SDL_SaveBMP(s, p.c_str());
         SDL_FreeSurface(s);
       },
       "not a PNG picture"},
      // Small files that declare huge pictures: refused from their header,
      // before the decoder asks for gigabytes.
      {"huge.png", [](const fs::path& p) { testfiles::WriteBytes(p, PngHeader(30000, 30000)); },
       "30000 x 30000 pixels"},
      {"wide.png", [](const fs::path& p) { testfiles::WriteBytes(p, PngHeader(16384, 16)); },
       "16384 x 16 pixels"},
      // Far larger than the field shows: slow to load, and to draw every frame.
      {"large.png",
       [](const fs::path& p) { testfiles::WriteBytes(p, pngfiles::ZerosPng(1024, 1024)); },
       "1024 x 1024 pixels"},
      // 100 x 100 pixels whose data inflates to 4 MB more than they hold: at
      // 60 GB the decoder ran on for as long as anyone waited.
      {"bomb.png",
       [](const fs::path& p) { testfiles::WriteBytes(p, pngfiles::ZerosPng(100, 100, 4 << 20)); },
       "inflates to more"},
      // A real encoder's data for 100 x 400 pixels of noise, declared 100 x 100.
      {"taller_data.png", [](const fs::path& p) { testfiles::WriteBytes(p, TallerData()); },
       "inflates to more"},
  };
  for (const Case& c : cases) {
    const fs::path path = folder / c.name;
    c.make(path);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(LoadSprite(path.c_str()), -1) << c.name;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(KitFailed()) << c.name;
    EXPECT_NE(said.find(path.string()), std::string::npos) << said;
    EXPECT_NE(said.find(c.why), std::string::npos) << said;
  }
}

// The picture library's own line (libpng's "IHDR: CRC error") came before
// the game's message, as if it were the first thing to know: it comes after.
TEST_F(SpriteTest, ThePictureLibrarysOwnWordsComeAfterTheGamesMessage) {
  const fs::path path = folder / "damaged.png";
  testfiles::WriteBytes(path, PngHeader(8, 8));  // its header's CRC is 0
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(LoadSprite(path.c_str()), -1);
  const std::string said = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(said.rfind("purumokka: cannot load " + path.string(), 0), 0u) << said;
  EXPECT_NE(said.find("CRC"), std::string::npos) << "libpng's words are kept: " << said;
}

// Data that inflates to exactly what the picture holds is no bomb, up to a
// picture as large as the field's longer side.
TEST_F(SpriteTest, APictureWhoseDataFillsItExactlyLoads) {
  for (const kit::Size size : {kit::Size{1, 1}, kit::Size{100, 100}, kit::Size{800, 800}}) {
    const fs::path path = folder / "exact.png";
    testfiles::WriteBytes(path, pngfiles::ZerosPng(size.w, size.h));
    EXPECT_GE(LoadSprite(path.c_str()), 0) << size.w << " x " << size.h;
    EXPECT_FALSE(KitFailed()) << size.w << " x " << size.h;
  }
}

}  // namespace
