// A filled box blended over pixels already drawn, with the very sums of SDL's
// software renderer: each byte becomes (byte × (255 − a)) / 255, rounded as
// SDL rounds it, plus the colour's own share. Plain arithmetic, no SDL, so
// that it is tested for every byte, strength and colour.
#pragma once

#include <cstdint>

namespace kit {

// One row of `pixels` four-byte pixels at `row`, on a little-endian host (the
// kit checks): each byte k of a pixel
// becomes MulDiv255(byte × keep) + add[k]. keep + the alpha it stands for
// make 255, and add[k] is the colour's byte × alpha / 255, so no sum passes
// 255. The fourth byte (unused, or alpha) is blended too.
void BlendRow(std::uint8_t* row, int pixels, unsigned keep, const std::uint8_t add[4]);

// The two ways BlendRow may do it, to the same byte: a byte at a time, which
// the desktop's compiler turns into vector instructions (0.4 ms for the whole
// field here), and two pixels per 64-bit word, for WebAssembly without them
// (1 ms there, against 3 to 5 a byte at a time). BlendRow takes the quicker.
void BlendRowBytes(std::uint8_t* row, int pixels, unsigned keep, const std::uint8_t add[4]);
void BlendRowWords(std::uint8_t* row, int pixels, unsigned keep, const std::uint8_t add[4]);

// (x × y) / 255 for bytes x and y, as SDL's blending sums round it.
inline std::uint8_t MulDiv255(unsigned xy) {
  return static_cast<std::uint8_t>((xy + 1 + (xy >> 8)) >> 8);
}

}  // namespace kit
