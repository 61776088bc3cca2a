#include "kit/sprite_rows.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PURUMOKKA_SSE2 1
#endif

namespace kit {

namespace {

constexpr std::uint32_t kColours = 0x00FFFFFF;

inline std::uint32_t Byte(std::uint32_t p, int shift) { return p >> shift & 0xFF; }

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
    const std::uint32_t take = shift == 24 ? 255 : a;
    out |= ((Byte(p, shift) * take >> 8) + (Byte(d, shift) * (255 - a) >> 8)) << shift;
  }
  return out;
}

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
  return _mm_srli_epi16(_mm_mulhi_epu16(x, _mm_set1_epi16(static_cast<short>(0x8081))), 7);
}

// Each pixel's alpha (byte 3) in all four of its 16-bit lanes.
inline __m128i SpreadAlpha(__m128i lanes) {
  return _mm_shufflehi_epi16(_mm_shufflelo_epi16(lanes, 0xFF), 0xFF);
}

// `step` over a row four pixels at a time, `row` then holding what it gives
// for (picture, row); the last one to three through a copy, not a pixel at a
// time: the dots are 10 to 60 pixels wide.
template <typename Step>
inline void InFours(std::uint32_t* row, const std::uint32_t* in, int count, Step step) {
  int i = 0;
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(row + i);
    _mm_storeu_si128(
        at, step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i)), _mm_loadu_si128(at)));
  }
  if (i < count) {
    std::uint32_t p[4] = {};
    std::uint32_t d[4] = {};
    for (int k = 0; k < count - i; ++k) {
      p[k] = in[i + k];
      d[k] = row[i + k];
    }
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d),
                     step(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(d))));
    for (int k = 0; k < count - i; ++k) {
      row[i + k] = d[k];
    }
  }
}
#endif

}  // namespace

void FadeForAdding(const std::uint32_t* picture, int count, unsigned strength,
                   std::uint32_t* faded) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = picture[i];
    const std::uint32_t alpha = (p >> 24) * strength / 255u;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      // An opaque pixel keeps its colour as it is, as SDL's sums do.
      out |= (alpha < 255 ? Byte(p, shift) * alpha / 255u : Byte(p, shift)) << shift;
    }
    faded[i] = out;
  }
}

void AddRow(std::uint32_t* row, const std::uint32_t* faded, int count) {
#if PURUMOKKA_SSE2
  const __m128i colours = _mm_set1_epi32(kColours);
  InFours(row, faded, count,
          [&](__m128i p, __m128i d) { return _mm_and_si128(_mm_adds_epu8(d, p), colours); });
#else
  for (int i = 0; i < count; ++i) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t sum = Byte(row[i], shift) + Byte(faded[i], shift);
      out |= (sum > 255 ? 255 : sum) << shift;
    }
    row[i] = out;
  }
#endif
}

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
  const __m128i alphaLanes = _mm_set_epi16(0xFF, 0, 0, 0, 0xFF, 0, 0, 0);
  const __m128i ones = _mm_set1_epi16(0xFF);
  const __m128i opaque = _mm_set1_epi32(255);
  const auto mix = [&](__m128i p, __m128i d) {
    const __m128i a = SpreadAlpha(p);
    const __m128i take = _mm_or_si128(a, alphaLanes);
    const __m128i keep = _mm_xor_si128(a, ones);
    return _mm_add_epi16(_mm_srli_epi16(_mm_mullo_epi16(p, take), 8),
                         _mm_srli_epi16(_mm_mullo_epi16(d, keep), 8));
  };
  InFours(row, picture, count, [&](__m128i p, __m128i d) {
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
    return _mm_or_si128(_mm_or_si128(_mm_and_si128(clear, d), _mm_and_si128(solid, p)),
                        _mm_andnot_si128(_mm_or_si128(clear, solid), mixed));
  });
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
  const auto mix = [&](__m128i p, __m128i d) {
    const __m128i a = Div255(_mm_mullo_epi16(SpreadAlpha(p), by));
    const __m128i taken = Div255(_mm_mullo_epi16(p, a));
    const __m128i kept = Div255(_mm_mullo_epi16(d, _mm_xor_si128(a, ones)));
    return _mm_add_epi16(taken, kept);
  };
  InFours(row, picture, count, [&](__m128i p, __m128i d) {
    const __m128i mixed =
        _mm_packus_epi16(mix(_mm_unpacklo_epi8(p, zero), _mm_unpacklo_epi8(d, zero)),
                         mix(_mm_unpackhi_epi8(p, zero), _mm_unpackhi_epi8(d, zero)));
    return _mm_and_si128(mixed, colours);
  });
#else
  for (int i = 0; i < count; ++i) {
    row[i] = FadedOverPixel(row[i], picture[i], strength);
  }
#endif
}

}  // namespace kit
