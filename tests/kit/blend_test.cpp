/*
 * Compares three row-blending functions byte by byte with a plain reference sum. One parameterised
 * test runs for each function, rebuilding the row before every call because blending overwrites it
 * in place.
 */
#include "kit/blend.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using Blend = void (*)(std::uint8_t*, int, unsigned, const std::uint8_t*);

class BlendTest : public testing::TestWithParam<Blend> {};

// Every byte value in every byte of a pixel, over a row of an odd number of
// pixels (the last one blended alone), for every strength and colour: each
// byte as SDL's software renderer sums it.
TEST_P(BlendTest, EveryByteStrengthAndColourSumsAsSdlDoes) {
  constexpr int kPixels = 257;
  std::vector<std::uint8_t> before(4 * kPixels);
  for (int i = 0; i < kPixels; ++i) {
    const int v = i % 256;
    before[4 * i] = static_cast<std::uint8_t>(v);
    before[4 * i + 1] = static_cast<std::uint8_t>(255 - v);
    before[4 * i + 2] = static_cast<std::uint8_t>(v ^ 0x55);
    // Multiplying by the odd number 7 modulo 256 still reaches every byte value, as the complement
    // and the XOR above do.
    before[4 * i + 3] = static_cast<std::uint8_t>(v * 7);
  }
  std::vector<std::uint8_t> row(before.size());
  int wrong = 0;
  for (unsigned a = 0; a < 256; ++a) {
    const unsigned keep = 255 - a;
    for (unsigned c = 0; c < 256; ++c) {
      const std::array<unsigned, 4> colour{c, c ^ 0xFFu, (c * 3) & 0xFFu, 255};
      std::uint8_t add[4];
      for (int k = 0; k < 4; ++k) {
        // The colour's share is worked out once per strength and rounded down: colour 200 at alpha
        // 128 gives 25600 / 255, so 100. The fourth byte is 255, so its share is the alpha itself.
        add[k] = static_cast<std::uint8_t>(colour[k] * a / 255);
      }
      row = before;
      GetParam()(row.data(), kPixels, keep, add);
      for (std::size_t b = 0; b < row.size(); ++b) {
        const auto want = static_cast<std::uint8_t>(kit::MulDiv255(before[b] * keep) + add[b % 4]);
        // Every mismatch is counted, but only the first five are reported, which keeps a broken
        // blend from flooding the output.
        if (row[b] != want && ++wrong <= 5) {
          ADD_FAILURE() << "alpha " << a << ", colour " << c << ", byte " << b << ": "
                        << int{row[b]} << " where SDL makes " << int{want};
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0);
}

std::string WayName(const testing::TestParamInfo<Blend>& info) {
  // Picked by index, so the order has to match the functions listed in the instantiation below.
  static const char* const kNames[] = {"Chosen", "Bytes", "Words"};
  return kNames[info.index];
}

INSTANTIATE_TEST_SUITE_P(Ways, BlendTest,
                         testing::Values(&kit::BlendRow, &kit::BlendRowBytes, &kit::BlendRowWords),
                         WayName);

}  // namespace
