#include "kit/blend.h"

#include <cstring>

namespace kit {

namespace {

constexpr std::uint64_t kLanes = 0x00FF00FF00FF00FFull;  // every other byte, as 16-bit lanes
constexpr std::uint64_t kOnes = 0x0001000100010001ull;

// MulDiv255(lane × keep) in each 16-bit lane at once: a lane holds a byte,
// its product with keep stays below 65,026 and the rounding sum below
// 65,281, so nothing carries into the next lane.
inline std::uint64_t ScaleLanes(std::uint64_t lanes, unsigned keep) {
  const std::uint64_t xy = lanes * keep;
  return ((xy + kOnes + ((xy >> 8) & kLanes)) >> 8) & kLanes;
}

}  // namespace

void BlendRow(std::uint8_t* row, int pixels, unsigned keep, const std::uint8_t add[4]) {
#if defined(__wasm__)
  BlendRowWords(row, pixels, keep, add);
#else
  BlendRowBytes(row, pixels, keep, add);
#endif
}

void BlendRowBytes(std::uint8_t* row, int pixels, unsigned keep, const std::uint8_t add[4]) {
  // Bounds in locals: the bytes written could otherwise be taken for them.
  const int bytes = 4 * pixels;
  for (int k = 0; k < bytes; k += 4) {
    row[k] = static_cast<std::uint8_t>(MulDiv255(row[k] * keep) + add[0]);
    row[k + 1] = static_cast<std::uint8_t>(MulDiv255(row[k + 1] * keep) + add[1]);
    row[k + 2] = static_cast<std::uint8_t>(MulDiv255(row[k + 2] * keep) + add[2]);
    row[k + 3] = static_cast<std::uint8_t>(MulDiv255(row[k + 3] * keep) + add[3]);
  }
}

void BlendRowWords(std::uint8_t* row, int pixels, unsigned keep, const std::uint8_t add[4]) {
  std::uint64_t addEven = 0;  // bytes 0 and 2 of each pixel
  std::uint64_t addOdd = 0;   // bytes 1 and 3
  for (int pixel = 0; pixel < 2; ++pixel) {
    addEven |= (std::uint64_t{add[0]} | std::uint64_t{add[2]} << 16) << (32 * pixel);
    addOdd |= (std::uint64_t{add[1]} | std::uint64_t{add[3]} << 16) << (32 * pixel);
  }
  int i = 0;
  for (; i + 2 <= pixels; i += 2) {
    std::uint64_t two;
    std::memcpy(&two, row + 4 * i, 8);
    const std::uint64_t even = ScaleLanes(two & kLanes, keep) + addEven;
    const std::uint64_t odd = ScaleLanes((two >> 8) & kLanes, keep) + addOdd;
    two = even | odd << 8;
    std::memcpy(row + 4 * i, &two, 8);
  }
  BlendRowBytes(row + 4 * i, pixels - i, keep, add);
}

}  // namespace kit
