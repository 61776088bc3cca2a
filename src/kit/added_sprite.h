// A sprite added onto pixels already drawn at a strength, with the very sums
// of SDL's blitter for an added, faded copy: the picture's alpha scaled by
// the strength, each colour by that alpha, then added to what lies beneath,
// at most 255, the fourth byte of the result 0. Plain arithmetic, no SDL, so
// that it is tested for every strength and alpha against SDL's own blit.
// Four-byte pixels on a little-endian host (the kit checks): bytes 0 to 2 the
// colours, in the canvas's order, byte 3 the picture's alpha.
#pragma once

#include <cstdint>

namespace kit {

// The picture's `count` pixels as they are added at `strength` (0 to 255):
// each colour's share, the fourth byte 0. Made once for a strength; the
// title's dots settle at one.
void FadeForAdding(const std::uint32_t* picture, int count, unsigned strength,
                   std::uint32_t* faded);

// One row of `count` pixels of `faded` added onto `row`.
void AddRow(std::uint32_t* row, const std::uint32_t* faded, int count);

}  // namespace kit
