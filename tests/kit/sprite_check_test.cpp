/*
 * Checks which sprite files are refused before they are decoded, using PNG files built in memory.
 * The byte count of a picture's rows is first held against results worked out by hand; the data
 * tests then use that same count to build streams that inflate to exactly the limit or go past it.
 * The header tests cover files that are refused for their signature or size, whatever their data.
 */
#include "kit/sprite_check.h"

#include <gtest/gtest.h>

#include <string>

#include "support/png_files.h"

namespace {

using pngfiles::Bytes;
using pngfiles::DeflatedZeros;
using pngfiles::Png;

constexpr kit::Size kField{800, 600};

// Gives back the reason for refusing the file, with the field's size as the bound.
std::string Refused(const Bytes& png) { return kit::RefusedSprite(png.data(), png.size(), kField); }

struct ImageBytesCase {
  const char* name;
  std::uint32_t w;
  std::uint32_t h;
  int bitsPerPixel;
  bool interlaced;
  std::uint64_t expected;
};

class ImageBytesTest : public ::testing::TestWithParam<ImageBytesCase> {};

TEST_P(ImageBytesTest, RowsWithTheirFilterBytes) {
  const ImageBytesCase& c = GetParam();
  EXPECT_EQ(kit::PngImageBytes(c.w, c.h, c.bitsPerPixel, c.interlaced), c.expected);
}

// A row is its pixels' bits rounded up to whole bytes, plus one filter byte. Dot is 100 * (400 +
// 1) = 40100; OneBitRoundsUp needs 2 bytes for 9 bits, so 3. InterlacedEightByEight has 64 pixel
// bytes in 15 pass rows, 79 in all. A single interlaced pixel stays at 5, as passes without pixels
// add no filter bytes.
INSTANTIATE_TEST_SUITE_P(
    Pictures, ImageBytesTest,
    ::testing::Values(ImageBytesCase{"OnePixel", 1, 1, 32, false, 5},
                      ImageBytesCase{"Dot", 100, 100, 32, false, 40100},
                      ImageBytesCase{"SixteenBitRgba", 10, 2, 64, false, 162},
                      ImageBytesCase{"OneBitRoundsUp", 9, 1, 1, false, 3},
                      // Adam7: 1 + 1 + 2 + 2x2 + 4x2 + 4x4 + 8x4 pixels, a filter byte a row.
                      ImageBytesCase{"InterlacedEightByEight", 8, 8, 8, true, 79},
                      ImageBytesCase{"InterlacedOnePixel", 1, 1, 32, true, 5},
                      ImageBytesCase{"LargestSide", 800, 800, 64, false, 800 * 6401ull}),
    [](const auto& info) { return std::string(info.param.name); });

struct DataCase {
  const char* name;
  pngfiles::Picture picture;
  std::uint64_t extra;  // inflated bytes past what the picture holds
  bool stored;          // in stored blocks instead of the fixed codes
  std::size_t chunk;    // IDAT chunks of this many bytes
  bool refused;
};

class ImageDataTest : public ::testing::TestWithParam<DataCase> {};

TEST_P(ImageDataTest, DataMayInflateToWhatThePictureHoldsAndNoMore) {
  const DataCase& c = GetParam();
  const pngfiles::Picture& p = c.picture;
  // Samples per pixel by PNG colour type, times their depth: RGBA has 4, RGB 3, grey with alpha 2,
  // plain grey and palette 1.
  const int bits = (p.colour == 6 ? 4 : p.colour == 2 ? 3 : p.colour == 4 ? 2 : 1) * p.depth;
  const std::uint64_t holds = kit::PngImageBytes(p.w, p.h, bits, p.interlace != 0);
  const std::string said = Refused(Png(p, DeflatedZeros(holds + c.extra, c.stored), c.chunk));
  if (c.refused) {
    // Matches only part of the message, so a refusal for some other reason still fails the test.
    EXPECT_NE(said.find("inflates to more than its"), std::string::npos) << said;
  } else {
    EXPECT_EQ(said, "");
  }
}

const pngfiles::Picture kDot{100, 100, 8, 6, 0};
const pngfiles::Picture kInterlaced{100, 100, 8, 6, 1};
const pngfiles::Picture kDeep{30, 20, 16, 6, 0};
const pngfiles::Picture kPalette{33, 7, 1, 3, 0};

// A stored block holds at most 65535 bytes, so the 240100 of StoredOverManyBlocks take at least
// four, and the count has to carry on from block to block. The small chunk sizes require it to
// carry on across IDAT borders too.
INSTANTIATE_TEST_SUITE_P(
    Streams, ImageDataTest,
    ::testing::Values(DataCase{"Exact", kDot, 0, false, 1 << 20, false},
                      DataCase{"AByteMore", kDot, 1, false, 1 << 20, true},
                      DataCase{"FourMegabytesMore", kDot, 4 << 20, false, 1 << 20, true},
                      DataCase{"StoredExact", kDot, 0, true, 1 << 20, false},
                      DataCase{"StoredAByteMore", kDot, 1, true, 1 << 20, true},
                      DataCase{"StoredOverManyBlocks", kDot, 200000, true, 1 << 20, true},
                      // Chunks that cut the stream anywhere, even inside a code.
                      DataCase{"ByteChunksExact", kDot, 0, false, 1, false},
                      DataCase{"ByteChunksMore", kDot, 300, false, 1, true},
                      DataCase{"StoredOddChunks", kDot, 0, true, 7, false},
                      DataCase{"StoredOddChunksMore", kDot, 1, true, 7, true},
                      DataCase{"InterlacedExact", kInterlaced, 0, false, 1 << 20, false},
                      DataCase{"InterlacedMore", kInterlaced, 1, false, 1 << 20, true},
                      DataCase{"SixteenBitExact", kDeep, 0, false, 1 << 20, false},
                      DataCase{"SixteenBitMore", kDeep, 1, false, 1 << 20, true},
                      DataCase{"OneBitPaletteExact", kPalette, 0, false, 1 << 20, false},
                      DataCase{"OneBitPaletteMore", kPalette, 1, true, 1 << 20, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Data that ends early or breaks off is the decoder's to refuse; what it
// inflates to up to there is still counted.
TEST(ImageDataTest, CutOrDamagedDataIsLeftToTheDecoderUnlessItInflatesTooFar) {
  // 10000 bytes more than kDot holds, so the stream has to be read to near its end before it is
  // too long.
  const Bytes whole = DeflatedZeros(40100 + 10000);
  const Bytes cut(whole.begin(), whole.begin() + 20);
  EXPECT_EQ(Refused(Png(kDot, cut)), "") << "its first codes inflate to less than it holds";
  // The last four bytes are zlib's checksum, so this loses that and a little data, yet still
  // inflates past 40100.
  const Bytes cutLate(whole.begin(), whole.end() - 8);
  EXPECT_NE(Refused(Png(kDot, cutLate)), "");
  Bytes notZlib = whole;
  // The low four bits become 7, where zlib has 8 for deflate, so nothing can be inflated or
  // counted.
  notZlib[0] = 0x77;
  EXPECT_EQ(Refused(Png(kDot, notZlib)), "");
  EXPECT_EQ(Refused(Png(kDot, {})), "");
}

struct HeaderCase {
  const char* name;
  Bytes file;
  const char* why;
};

class HeaderTest : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderTest, RefusedFromTheHeader) {
  const HeaderCase& c = GetParam();
  EXPECT_EQ(Refused(c.file), c.why);
}

// Large carries no data, which alone is not refused, so its answer comes from the size. The 801 x
// 1 picture shows that the bound is on the side and not on the area.
INSTANTIATE_TEST_SUITE_P(
    Files, HeaderTest,
    ::testing::Values(
        HeaderCase{"Empty", {}, "the file is empty"},
        HeaderCase{"Text", {'n', 'o'}, "not a PNG picture"},
        HeaderCase{
            "SignatureOnly", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}, "not a PNG picture"},
        HeaderCase{"NoPixels", Png({0, 5}, {}), "not a PNG picture"},
        // The field's longer side bounds both: a square dot as wide as the field.
        HeaderCase{"AsWideAsTheField", Png({800, 800}, DeflatedZeros(800 * 3201)), ""},
        HeaderCase{"WiderThanTheField", Png({801, 1}, DeflatedZeros(3205)),
                   "801 x 1 pixels, more than the 800 x 600 field can show"},
        HeaderCase{"Large", Png({4096, 4096}, {}),
                   "4096 x 4096 pixels, more than the 800 x 600 field can show"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
