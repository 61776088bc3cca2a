#include "kit/scaler.h"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PURUMOKKA_SSE2 1
#endif

namespace kit {

namespace {

constexpr std::uint32_t kWhole = 65536;  // weight of one whole pixel

// One channel: a x (1 - w) + b x w in 1/256ths of a level, each product cut
// to 16 bits, then rounded. The same sums as the SSE2 rows below, so that a
// pixel comes out alike whichever way it was blended; within one level of the
// exact blend.
inline std::uint32_t BlendChannel(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  const std::uint32_t sum = ((a << 8) * (kWhole - w) >> 16) + ((b << 8) * w >> 16);
  return (sum + 128) >> 8;
}

inline std::uint32_t BlendPixel(std::uint32_t a, std::uint32_t b, std::uint32_t w) {
  std::uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    out |= BlendChannel(a >> shift & 0xFF, b >> shift & 0xFF, w) << shift;
  }
  return out;
}

void BlendRows(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int count,
               std::uint32_t w) {
  int i = 0;
#if PURUMOKKA_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi16(static_cast<short>(kWhole - w));
  const __m128i take = _mm_set1_epi16(static_cast<short>(w));
  const __m128i half = _mm_set1_epi16(128);
  for (; i + 4 <= count; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Each byte into the top of a 16-bit lane: the level times 256.
    const __m128i low = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpacklo_epi8(zero, pa), keep),
                                      _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, pb), take));
    const __m128i high = _mm_add_epi16(_mm_mulhi_epu16(_mm_unpackhi_epi8(zero, pa), keep),
                                       _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, pb), take));
    const __m128i mixed = _mm_packus_epi16(_mm_srli_epi16(_mm_add_epi16(low, half), 8),
                                           _mm_srli_epi16(_mm_add_epi16(high, half), 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), mixed);
  }
#endif
  for (; i < count; ++i) {
    out[i] = BlendPixel(a[i], b[i], w);
  }
}

const std::uint32_t* RowOf(const PixelsIn& frame, int y) {
  return reinterpret_cast<const std::uint32_t*>(
      reinterpret_cast<const unsigned char*>(frame.pixels) +
      static_cast<std::ptrdiff_t>(y) * frame.pitch);
}

}  // namespace

// Shown pixel c samples the whole-multiple picture at (c + 1/2) x whole x
// frameSize / shownSize - 1/2, between two of its pixels; both inside one
// frame pixel make an exact copy. Kept as exact fractions: no drift across
// a line.
std::vector<FrameScaler::Tap> FrameScaler::Taps(int frameSize, int shownSize, int whole) {
  std::vector<Tap> taps(shownSize);
  const std::int64_t upSize = std::int64_t{whole} * frameSize;
  const std::int64_t den = 2 * std::int64_t{shownSize};
  for (int c = 0; c < shownSize; ++c) {
    const std::int64_t num = (2 * std::int64_t{c} + 1) * upSize - shownSize;
    const std::int64_t left = num / den;
    const std::int64_t rest = num % den;
    const int from = static_cast<int>(left / whole);
    taps[c].from = from;
    if (rest == 0 || left + 1 >= upSize || (left + 1) / whole == from) {
      continue;
    }
    const auto w = static_cast<std::uint32_t>((rest * kWhole + den / 2) / den);
    if (w == kWhole) {
      taps[c].from = from + 1;
    } else {
      taps[c].weight = w;
    }
  }
  return taps;
}

void FrameScaler::Plan(Size frame, Size shown) {
  if (frame == frame_ && shown == shown_) {
    return;
  }
  frame_ = frame;
  shown_ = shown;
  const int whole = PlanScale(frame, shown).whole;
  const std::vector<Tap> columns = Taps(frame.w, shown.w, whole);
  columnFrom_.resize(shown.w);
  blendedColumns_.clear();
  for (int x = 0; x < shown.w; ++x) {
    columnFrom_[x] = columns[x].from;
    if (columns[x].weight != 0) {
      blendedColumns_.push_back({x, columns[x]});
    }
  }
  rows_ = Taps(frame.h, shown.h, whole);
  for (auto& row : scaledRows_) {
    row.resize(shown.w);
  }
}

const std::uint32_t* FrameScaler::ScaledRow(const PixelsIn& frame, int y) {
  const int slot = y & 1;
  std::uint32_t* out = scaledRows_[slot].data();
  if (scaledRowFrom_[slot] == y) {
    return out;
  }
  scaledRowFrom_[slot] = y;
  const std::uint32_t* in = RowOf(frame, y);
  const int* from = columnFrom_.data();
  const int count = shown_.w;
  for (int x = 0; x < count; ++x) {
    out[x] = in[from[x]];
  }
  for (const BlendedColumn& c : blendedColumns_) {
    out[c.x] = BlendPixel(in[c.tap.from], in[c.tap.from + 1], c.tap.weight);
  }
  return out;
}

bool FrameScaler::Draw(const PixelsIn& frame, const PixelsOut& to, Box box) {
  if (frame.pixels == nullptr || frame.w <= 0 || frame.h <= 0 ||
      std::int64_t{frame.pitch} < std::int64_t{frame.w} * 4 || to.pixels == nullptr || box.w <= 0 ||
      box.h <= 0 || box.x < 0 || box.y < 0 || std::int64_t{box.x} + box.w > to.w ||
      std::int64_t{box.y} + box.h > to.h || std::int64_t{to.pitch} < std::int64_t{to.w} * 4) {
    return false;
  }
  Plan({frame.w, frame.h}, {box.w, box.h});
  scaledRowFrom_[0] = scaledRowFrom_[1] = -1;  // a new frame
  const std::size_t rowBytes = static_cast<std::size_t>(box.w) * 4;
  for (int y = 0; y < box.h; ++y) {
    auto* out =
        reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(to.pixels) +
                                         static_cast<std::ptrdiff_t>(box.y + y) * to.pitch) +
        box.x;
    const Tap& row = rows_[y];
    if (row.weight == 0) {
      std::memcpy(out, ScaledRow(frame, row.from), rowBytes);
    } else {
      const std::uint32_t* upper = ScaledRow(frame, row.from);
      const std::uint32_t* lower = ScaledRow(frame, row.from + 1);
      BlendRows(out, upper, lower, box.w, row.weight);
    }
  }
  return true;
}

}  // namespace kit
