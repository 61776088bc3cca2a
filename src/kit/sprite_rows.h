// Rows of a sprite or a line of text drawn unscaled onto pixels already
// drawn, with the very sums of SDL's blitters for them, but many pixels at a
// time (SDL's go a pixel at a time, its faded and added ones through every
// blend mode's test for each). Plain arithmetic, no SDL, so that each is
// tested against SDL's own blit for every strength and alpha. Four-byte
// pixels on a little-endian host (the kit checks): bytes 0 to 2 the colours
// in the canvas's order, byte 3 the picture's alpha; the canvas's fourth byte
// is unused.
#pragma once

#include <cstdint>

namespace kit {

// Added at `strength` (0 to 255): the picture's alpha scaled by the strength,
// each colour by that alpha, then added to what lies beneath, at most 255;
// the canvas's fourth byte 0. FadeForAdding makes the picture's share once
// for a strength (the title's dots settle at one), AddRow adds it.
void FadeForAdding(const std::uint32_t* picture, int count, unsigned strength,
                   std::uint32_t* faded);
void AddRow(std::uint32_t* row, const std::uint32_t* faded, int count);

// Blended by its own alpha, at full strength: SDL's sums for that on x86
// (its MMX blitter, which rounds down by 1/256ths and copies opaque pixels
// whole, their alpha byte too). Elsewhere SDL sums otherwise:
// OverRowIsSdls() says whether these are its sums here.
void OverRow(std::uint32_t* row, const std::uint32_t* picture, int count);
bool OverRowIsSdls();

// Blended by its own alpha scaled by `strength` (below 255), as SDL's
// blitter for a faded blend sums it: exact divisions by 255; the canvas's
// fourth byte 0.
void FadedOverRow(std::uint32_t* row, const std::uint32_t* picture, int count, unsigned strength);

// Where a row of a picture shows anything: outside [begin, end) it is clear,
// and [solidBegin, solidEnd) is its widest run of opaque pixels. A dot is
// clear at its corners and opaque in its middle, so that blending it is
// mostly copying and skipping.
struct RowSpan {
  int begin = 0;
  int end = 0;
  int solidBegin = 0;
  int solidEnd = 0;
};
RowSpan FindRowSpan(const std::uint32_t* picture, int w);

// Blended by its own alpha, at full strength, as SDL blends a picture whose
// red and blue lie the other way round from the canvas's (its plain blitter
// for that, which sums two colours in one word): `picture` given in the
// canvas's order. SDL's scaled copy of a sprite cut by the canvas's edge is
// blended so, in the sprite's texture's order.
void OverRowOtherOrder(std::uint32_t* row, const std::uint32_t* picture, int count);

// OverRow (or `mixed`, OverRowOtherOrder) of the picture's pixels
// [from, from + count) onto `row` (where pixel `from` goes), `picture` the
// whole row and `span` its FindRowSpan: the same bytes, the clear pixels left
// and the opaque ones copied.
void OverRowSpan(std::uint32_t* row, const std::uint32_t* picture, int from, int count,
                 const RowSpan& span,
                 void (*mixed)(std::uint32_t*, const std::uint32_t*, int) = OverRow);

}  // namespace kit
