/*
 * Adds a sprite in two passes: the multiplying and dividing is done once into a buffer, whose rows
 * are then added with nothing but capped byte sums, so both paths of the row loop must give the
 * same bytes.
 */
#include "kit/added_sprite.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PURUMOKKA_SSE2 1
#endif

namespace kit {

void FadeForAdding(const std::uint32_t* picture, int count, unsigned strength,
                   std::uint32_t* faded) {
  for (int i = 0; i < count; ++i) {
    const std::uint32_t p = picture[i];
    // Both divisions round down: alpha 128 at strength 100 gives 50, and a colour of 200 then adds
    // 39.
    const std::uint32_t alpha = (p >> 24) * strength / 255u;
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t c = p >> shift & 0xFF;
      // An opaque pixel keeps its colour as it is, as SDL's sums do.
      out |= (alpha < 255 ? c * alpha / 255u : c) << shift;
    }
    faded[i] = out;
  }
}

void AddRow(std::uint32_t* row, const std::uint32_t* faded, int count) {
  int i = 0;
#if PURUMOKKA_SSE2
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
  // Leaves up to three pixels to the plain loop below, which carries on from the same i.
  for (; i + 4 <= count; i += 4) {
    auto* at = reinterpret_cast<__m128i*>(row + i);
    const __m128i sum = _mm_adds_epu8(_mm_loadu_si128(at),
                                      _mm_loadu_si128(reinterpret_cast<const __m128i*>(faded + i)));
    // The byte sums include the fourth byte; the mask clears it, as the plain loop does by
    // stopping at shift 24.
    _mm_storeu_si128(at, _mm_and_si128(sum, colours));
  }
#endif
  for (; i < count; ++i) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
      const std::uint32_t sum = (row[i] >> shift & 0xFF) + (faded[i] >> shift & 0xFF);
      out |= (sum > 255 ? 255 : sum) << shift;
    }
    row[i] = out;
  }
}

}  // namespace kit
