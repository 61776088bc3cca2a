/*
 * Sums for rows of 32-bit pixels with alpha in the top byte: added, blended, or blended at a
 * strength. With SSE2 most rows go four pixels at a time, and what is left over goes through the
 * one-pixel functions, which must round exactly alike. FadeForAdding prepares the pixels AddRow
 * adds, and FindRowSpan prepares the columns by which OverRowSpan skips clear edges and copies a
 * solid middle.
 */
#include "kit/sprite_rows.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PURUMOKKA_SSE2 1
#endif

namespace kit {

namespace {

// Clears the top byte: the added and the strength-blended rows leave it zero in what they write.
constexpr std::uint32_t kColours = 0x00FFFFFF;

inline std::uint32_t Byte(std::uint32_t p, int shift) { return p >> shift & 0xFF; }

// Shifting by 8 divides by 256, not 255: colour 200 at alpha 128 over 100 gives 100 + 49 = 149.
// Hence the two early returns: at alpha 255 the sums would turn 200 into 199, and at alpha 0 they
// would darken the row.
inline std::uint32_t OverPixel(std::uint32_t d, std::uint32_t p) {
  const std::uint32_t a = p >> 24;
  if (a == 0) {
    return d;
  }
  if (a == 255) {
    return p;
  }
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The picture's alpha byte is not multiplied by itself: it is taken at 255, while the row's
    // alpha is still scaled by 255 - a.
    const std::uint32_t take = shift == 24 ? 255 : a;
    out |= ((Byte(p, shift) * take >> 8) + (Byte(d, shift) * (255 - a) >> 8)) << shift;
  }
  return out;
}

// Each colour stops at 255, so 200 + 100 cannot carry into its neighbour.
inline std::uint32_t AddPixel(std::uint32_t d, std::uint32_t p) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    const std::uint32_t sum = Byte(d, shift) + Byte(p, shift);
    out |= (sum > 255 ? 255 : sum) << shift;
  }
  return out;
}

// The strength scales the alpha first, rounded down, and the result scales the colours: alpha 128
// at strength 128 gives 64, and colour 200 becomes 50.
inline std::uint32_t FadePixel(std::uint32_t p, unsigned strength) {
  const std::uint32_t alpha = (p >> 24) * strength / 255u;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // An opaque pixel keeps its colour as it is, as SDL's sums do (c * 255 / 255 is c).
    out |= Byte(p, shift) * alpha / 255u << shift;
  }
  return out;
}

// Both shares are rounded down on their own before they are added: with alpha 64 after fading, 200
// over 100 gives 50 + 74 = 124.
inline std::uint32_t FadedOverPixel(std::uint32_t d, std::uint32_t p, unsigned strength) {
  const std::uint32_t a = (p >> 24) * strength / 255u;
  std::uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= (Byte(p, shift) * a / 255u + (255 - a) * Byte(d, shift) / 255u) << shift;
  }
  return out;
}

#if PURUMOKKA_SSE2
// x / 255 in each 16-bit lane, exact for every x below 65,536.
inline __m128i Div255(__m128i x) {
  // Multiplies by 0x8081 and shifts right by 23 in all: 65025 gives 255, 65024 gives 254. The high
  // half must be the unsigned one, as 0x8081 has its top bit set.
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Each pixel's alpha (byte 3) in all four of its 16-bit lanes.
inline __m128i SpreadAlpha(__m128i lanes) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0xFF), 0xFF);
}

// `step` over a row four pixels at a time, `row` then holding what it gives
// for (picture, row); the last one to three through `pixel` (row, picture),
// the same sums a pixel at a time. Through a copy of four instead, the loads
// waited on the copy's stores: a quarter of the title's dots.
template <typename Step, typename Pixel>
inline void InFours(std::uint32_t* row, const std::uint32_t* in, int count, Step step,
                    Pixel pixel) {
  // A row of 10 takes two steps of four and two single pixels. Clipping moves the point where the
  // singles begin, so any difference between `step` and `pixel` would show at a picture's edge.
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(row + i);
    _mm_storeu_si128(
        at, step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), _mm_loadu_si128(at)));
  }
  for (; i < count; ++i) {
    row[i] = pixel(row[i], in[i]);
  }
}
#endif

}  // namespace

void FadeForAdding(const std::uint32_t* picture, int count, unsigned strength,
                   std::uint32_t* faded) {
  int i = 0;
#if PURUMOKKA_SSE2
  const __m128i zero = _mm_setzero_si128();
  // Strength must not pass 255: alpha times strength then stays within 65,025 and fits an unsigned
  // 16-bit lane.
  const __m128i by = _mm_set1_epi16(static_cast<short>(strength));
  const __m128i colours = _mm_set1_epi32(kColours);
  const auto fade = [&](__m128i p) {
    return Div255(_mm_mullo_epi16(p, Div255(_mm_mullo_epi16(SpreadAlpha(p), by))));
  };
  for (; i + 4 <= count; i += 4) {
    const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(picture + i));
    const __m128i out =
        _mm_packus_epi16(fade(_mm_unpacklo_epi8(p, zero)), fade(_mm_unpackhi_epi8(p, zero)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(faded + i), _mm_and_si128(out, colours));
  }
#endif
  for (; i < count; ++i) {
    faded[i] = FadePixel(picture[i], strength);
  }
}

void AddRow(std::uint32_t* row, const std::uint32_t* faded, int count) {
#if PURUMOKKA_SSE2
  const __m128i colours = _mm_set1_epi32(kColours);
  // The bytes add with saturation, which is AddPixel's stop at 255; `faded` must already hold the
  // alpha's share, since none is applied here.
  InFours(
      row, faded, count,
      [&](__m128i p, __m128i d) { return _mm_and_si128(_mm_adds_epu8(d, p), colours); }, AddPixel);
#else
  for (int i = 0; i < count; ++i) {
    row[i] = AddPixel(row[i], faded[i]);
  }
#endif
}

// Settled when compiling, not by asking the processor. It bears on the full-strength blend alone;
// the added and strength-blended rows are used whatever it says.
bool OverRowIsSdls() {
#if defined(__MMX__) || defined(_M_X64)
  return true;
#else
  return false;
#endif
}

void OverRow(std::uint32_t* row, const std::uint32_t* picture, int count) {
#if PURUMOKKA_SSE2
  const __m128i zero = _mm_setzero_si128();
  // Sets the two alpha lanes of `take` to 255, as OverPixel does for shift 24.
  const __m128i alphaLanes = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
  const __m128i ones = _mm_set1_epi16(0xFF);
  const __m128i opaque = _mm_set1_epi32(255);
  const auto mix = [&](__m128i p, __m128i d) {
    const __m128i a = SpreadAlpha(p);
    const __m128i take = _mm_or_si128(a, alphaLanes);
    // For a byte, flipping all eight bits is 255 - a.
    const __m128i keep = _mm_xor_si128(a, ones);
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(p, take), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d, keep), 8));
  };
  InFours(
      row, picture, count,
      [&](__m128i p, __m128i d) {
        const __m128i a = _mm_srli_epi32(p, 24);
        const __m128i clear = _mm_cmpeq_epi32(a, zero);
        const __m128i solid = _mm_cmpeq_epi32(a, opaque);
        // A dot's corners are clear, its middle solid: four at once.
        if (_mm_movemask_epi8(clear) == 0xFFFF) {
          return d;
        }
        if (_mm_movemask_epi8(solid) == 0xFFFF) {
          return p;
        }
        const __m128i mixed =
            _mm_packus_epi16(mix(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(d, zero)),
                             mix(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(d, zero)));
        // Picks for each pixel: the row where clear, the picture where solid, the sums elsewhere.
        // Without the masks a group of mixed kinds would darken its clear and solid pixels, as the
        // shift by 8 loses up to one.
        return _mm_or_si128(_mm_or_si128(_mm_and_si128(clear, d), _mm_and_si128(solid, p)),
                            _mm_andnot_si128(_mm_or_si128(clear, solid), mixed));
      },
      OverPixel);
#else
  for (int i = 0; i < count; ++i) {
    row[i] = OverPixel(row[i], picture[i]);
  }
#endif
}

void FadedOverRow(std::uint32_t* row, const std::uint32_t* picture, int count, unsigned strength) {
#if PURUMOKKA_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i ones = _mm_set1_epi16(0xFF);
  const __m128i by = _mm_set1_epi16(static_cast<short>(strength));
  const __m128i colours = _mm_set1_epi32(kColours);
  // Needs no masks for clear or solid pixels, as OverRow does: dividing by 255 exactly gives 255 *
  // c / 255 = c.
  const auto mix = [&](__m128i p, __m128i d) {
    const __m128i a = Div255(_mm_mullo_epi16(SpreadAlpha(p), by));
    const __m128i taken = Div255(_mm_mullo_epi16(p, a));
    const __m128i kept = Div255(_mm_mullo_epi16(d, _mm_xor_si128(a, ones)));
    return _mm_add_epi16(taken, kept);
  };
  InFours(
      row, picture, count,
      [&](__m128i p, __m128i d) {
        const __m128i mixed =
            _mm_packus_epi16(mix(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(d, zero)),
                             mix(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(d, zero)));
        return _mm_and_si128(mixed, colours);
      },
      [&](std::uint32_t d, std::uint32_t p) { return FadedOverPixel(d, p, strength); });
#else
  for (int i = 0; i < count; ++i) {
    row[i] = FadedOverPixel(row[i], picture[i], strength);
  }
#endif
}

// Alphas 0, 0, 90, 255, 255, 40, 255, 0 give begin 2, end 7 and the solid run 3 to 5, ends
// excluded. The longest run wins, the first among equals; a wholly clear row has begin and end
// both at w.
RowSpan FindRowSpan(const std::uint32_t* picture, int w) {
  RowSpan span;
  int begin = 0;
  while (begin < w && picture[begin] >> 24 == 0) {
    ++begin;
  }
  int end = w;
  while (end > begin && picture[end - 1] >> 24 == 0) {
    --end;
  }
  span.begin = span.solidBegin = span.solidEnd = begin;
  span.end = end;
  for (int i = begin; i < end;) {
    if (picture[i] >> 24 != 255) {
      ++i;
      continue;
    }
    int j = i;
    while (j < end && picture[j] >> 24 == 255) {
      ++j;
    }
    if (j - i > span.solidEnd - span.solidBegin) {
      span.solidBegin = i;
      span.solidEnd = j;
    }
    i = j;
  }
  return span;
}

void OverRowOtherOrder(std::uint32_t* row, const std::uint32_t* picture, int count) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = picture[i];
    const std::uint32_t alpha = p >> 24;
    if (alpha == 0 || alpha == 255) {
      row[i] = alpha == 0 ? row[i] : p;
      continue;
    }
    // SDL's words, its borrows from one colour into the next included.
    const std::uint32_t d = row[i];
    const std::uint32_t outer = p & 0xFF00FF;
    const std::uint32_t middle = p & 0xFF00;
    std::uint32_t d1 = d & 0xFF00FF;
    // Two colours share the word, and differences below zero wrap: for 100 over 200 at alpha 128
    // the shifted product is 0x00FFFFCE, adding 200 gives 0x01000096, and the mask leaves 150.
    d1 = (d1 + ((outer - d1) * alpha >> 8)) & 0xFF00FF;
    std::uint32_t d2 = d & 0xFF00;
    d2 = (d2 + ((middle - d2) * alpha >> 8)) & 0xFF00;
    const std::uint32_t dAlpha = alpha + ((d >> 24) * (alpha ^ 0xFF) >> 8);
    row[i] = d1 | d2 | dAlpha << 24;
  }
}

// `picture` points at the picture's column 0, but `row` at the place of column `from`. `mixed`
// must leave clear pixels alone and copy solid ones whole, since the clear edges are skipped and
// the solid run is copied without it.
void OverRowSpan(std::uint32_t* row, const std::uint32_t* picture, int from, int count,
                 const RowSpan& span, void (*mixed)(std::uint32_t*, const std::uint32_t*, int)) {
  const int lo = std::max(from, span.begin);
  const int hi = std::min(from + count, span.end);
  if (lo >= hi) {
    return;
  }
  const int solidLo = std::clamp(span.solidBegin, lo, hi);
  // Clamped from solidLo up, so no count is negative when the clip misses the solid run: span 2 to
  // 7, solid 3 to 5, drawn from 5 for 2 pixels, copies none and mixes both.
  const int solidHi = std::clamp(span.solidEnd, solidLo, hi);
  // Both pointers are now indexed by the picture's columns.
  row -= from;
  mixed(row + lo, picture + lo, solidLo - lo);
  std::memcpy(row + solidLo, picture + solidLo,
              static_cast<std::size_t>(solidHi - solidLo) * sizeof *row);
  mixed(row + solidHi, picture + solidHi, hi - solidHi);
}

}  // namespace kit
