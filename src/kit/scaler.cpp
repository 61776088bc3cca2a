#include "kit/scaler.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define PURUMOKKA_SSE2 1
#endif
#if PURUMOKKA_SSE2 && defined(__GNUC__)
#include <immintrin.h>
#define PURUMOKKA_AVX2 1
#endif

namespace kit {

namespace {

constexpr std::uint32_t kWhole = 65536;  // weight of one whole pixel

// One channel: a x (1 - w) + b x w in 1/256ths of a level (the top 16 bits
// of each product), then rounded. The same sums as the SSE2 rows below, so that a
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

#if PURUMOKKA_SSE2
// Eight channels, each level already times 256 in its 16-bit lane.
inline __m128i Mix(__m128i a, __m128i b, __m128i keep, __m128i take) {
  const __m128i sum = _mm_add_epi16(_mm_mulhi_epu16(a, keep), _mm_mulhi_epu16(b, take));
  return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(128)), 8);
}
#endif

#if PURUMOKKA_AVX2
// Sixteen channels at a time, on a processor that has AVX2: the same sums.
__attribute__((target("avx2"))) int BlendRowsAvx2(std::uint32_t* out, const std::uint32_t* a,
                                                  const std::uint32_t* b, int count,
                                                  std::uint32_t w) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i keep = _mm256_set1_epi16(static_cast<short>(kWhole - w));
  const __m256i take = _mm256_set1_epi16(static_cast<short>(w));
  const __m256i half = _mm256_set1_epi16(128);
  int i = 0;
  for (; i + 8 <= count; i += 8) {
    const __m256i pa = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + i));
    const __m256i pb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + i));
    __m256i mixed[2];
    for (int part = 0; part < 2; ++part) {
      const __m256i x = part == 0 ? _mm256_unpacklo_epi8(zero, pa) : _mm256_unpackhi_epi8(zero, pa);
      const __m256i y = part == 0 ? _mm256_unpacklo_epi8(zero, pb) : _mm256_unpackhi_epi8(zero, pb);
      const __m256i sum =
          _mm256_add_epi16(_mm256_mulhi_epu16(x, keep), _mm256_mulhi_epu16(y, take));
      mixed[part] = _mm256_srli_epi16(_mm256_add_epi16(sum, half), 8);
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i),
                        _mm256_packus_epi16(mixed[0], mixed[1]));
  }
  return i;
}

const bool hasAvx2 = __builtin_cpu_supports("avx2");
#endif

void BlendRows(std::uint32_t* out, const std::uint32_t* a, const std::uint32_t* b, int count,
               std::uint32_t w) {
  int i = 0;
#if PURUMOKKA_AVX2
  if (hasAvx2) {
    i = BlendRowsAvx2(out, a, b, count, w);
  }
#endif
#if PURUMOKKA_SSE2
  const __m128i zero = _mm_setzero_si128();
  const __m128i keep = _mm_set1_epi16(static_cast<short>(kWhole - w));
  const __m128i take = _mm_set1_epi16(static_cast<short>(w));
  for (; i + 4 <= count; i += 4) {
    const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    // Each byte into the top of a 16-bit lane.
    const __m128i low = Mix(_mm_unpacklo_epi8(zero, pa), _mm_unpacklo_epi8(zero, pb), keep, take);
    const __m128i high = Mix(_mm_unpackhi_epi8(zero, pa), _mm_unpackhi_epi8(zero, pb), keep, take);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
  }
#endif
  for (; i < count; ++i) {
    out[i] = BlendPixel(a[i], b[i], w);
  }
}

// Each frame column's own run of a row scaled across. Left to right, so that
// what a store writes past a run is written again by the next run or blend.
void FillRuns(std::uint32_t* out, const std::uint32_t* in, const int* start, const int* end,
              int count) {
  for (int k = 0; k < count; ++k) {
#if PURUMOKKA_SSE2
    const __m128i v = _mm_set1_epi32(static_cast<int>(in[k]));
    for (int x = start[k]; x < end[k]; x += 4) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), v);
    }
#else
    std::fill(out + start[k], out + end[k], in[k]);
#endif
  }
}

// The blended columns of a row scaled across, two at a time.
void BlendColumns(std::uint32_t* out, const std::uint32_t* in, const int* x, const int* from,
                  [[maybe_unused]] const std::uint64_t* keep, const std::uint64_t* take,
                  int count) {
  int j = 0;
#if PURUMOKKA_SSE2
  const __m128i zero = _mm_setzero_si128();
  const auto pair = [](std::uint32_t p, std::uint32_t q) {
    return _mm_unpacklo_epi32(_mm_cvtsi32_si128(static_cast<int>(p)),
                              _mm_cvtsi32_si128(static_cast<int>(q)));
  };
  for (; j + 2 <= count; j += 2) {
    const __m128i a = pair(in[from[j]], in[from[j + 1]]);
    const __m128i b = pair(in[from[j] + 1], in[from[j + 1] + 1]);
    const __m128i mixed =
        _mm_packus_epi16(Mix(_mm_unpacklo_epi8(zero, a), _mm_unpacklo_epi8(zero, b),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(keep + j)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(take + j))),
                         zero);
    out[x[j]] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(mixed));
    out[x[j + 1]] = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_srli_si128(mixed, 4)));
  }
#endif
  for (; j < count; ++j) {
    out[x[j]] =
        BlendPixel(in[from[j]], in[from[j] + 1], static_cast<std::uint32_t>(take[j] & 0xFFFF));
  }
}

// Whether `count` pixels differ anywhere.
bool Differ(const std::uint32_t* a, const std::uint32_t* b, int count) {
  int i = 0;
#if PURUMOKKA_SSE2
  for (; i + 16 <= count; i += 16) {
    __m128i any = _mm_setzero_si128();
    for (int part = 0; part < 16; part += 4) {
      any = _mm_or_si128(
          any, _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i + part)),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i + part))));
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(any, _mm_setzero_si128())) != 0xFFFF) {
      return true;
    }
  }
#endif
  for (; i < count; ++i) {
    if (a[i] != b[i]) {
      return true;
    }
  }
  return false;
}

// Each run of set bits of `bits`, as [first, past the last).
template <typename F>
void ForEachRun(std::uint64_t bits, F&& f) {
  while (bits != 0) {
    const int first = std::countr_zero(bits);
    const std::uint64_t rest = bits >> first;
    const int length = rest == ~std::uint64_t{0} ? 64 - first : std::countr_zero(~rest);
    f(first, first + length);
    if (first + length >= 64) {
      return;
    }
    bits &= ~std::uint64_t{0} << (first + length);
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
  runStart_.assign(frame.w, 0);
  runEnd_.assign(frame.w, 0);
  blended_ = {};
  pieceWidth_ = std::max(16, (frame.w + 63) / 64);
  pieces_ = (frame.w + pieceWidth_ - 1) / pieceWidth_;
  // The shown columns each piece's frame columns reach, a blend's two included.
  std::vector<int> first(pieces_, INT_MAX);
  std::vector<int> last(pieces_, INT_MIN);
  const auto reaches = [&](int from, int x) {
    const int piece = from / pieceWidth_;
    first[piece] = std::min(first[piece], x);
    last[piece] = std::max(last[piece], x + 1);
  };
  blendedBefore_.assign(shown.w + 1, 0);
  constexpr std::uint64_t kFourTimes = 0x0001000100010001;
  for (int x = 0; x < shown.w; ++x) {
    const Tap& tap = columns[x];
    blendedBefore_[x] = static_cast<int>(blended_.x.size());
    reaches(tap.from, x);
    if (tap.weight == 0) {
      if (runEnd_[tap.from] <= runStart_[tap.from]) {
        runStart_[tap.from] = x;
      }
      runEnd_[tap.from] = x + 1;
    } else {
      reaches(tap.from + 1, x);
      blended_.x.push_back(x);
      blended_.from.push_back(tap.from);
      blended_.keep.push_back((kWhole - tap.weight) * kFourTimes);
      blended_.take.push_back(tap.weight * kFourTimes);
    }
  }
  blendedBefore_[shown.w] = static_cast<int>(blended_.x.size());
  // A run of pieces reaches from the first of its pieces that reaches any
  // column to the last: the columns go left to right with the frame's.
  pieceStart_.assign(pieces_, INT_MAX);
  pieceEnd_.assign(pieces_, INT_MIN);
  for (int p = pieces_ - 1; p >= 0; --p) {
    pieceStart_[p] = first[p] != INT_MAX || p == pieces_ - 1 ? first[p] : pieceStart_[p + 1];
  }
  for (int p = 0; p < pieces_; ++p) {
    pieceEnd_[p] = last[p] != INT_MIN || p == 0 ? last[p] : pieceEnd_[p - 1];
  }
  rows_ = Taps(frame.h, shown.h, whole);
  for (auto& row : scaledRows_) {
    row.resize(shown.w + 3);
  }
}

void FrameScaler::FindChanges(const PixelsIn& frame, Kept* kept, bool known) {
  const std::uint64_t every = pieces_ == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << pieces_) - 1;
  const std::size_t w = static_cast<std::size_t>(frame_.w);
  if (!known) {
    changed_.assign(frame_.h, every);
    if (kept != nullptr) {
      kept->last.resize(w * frame_.h);
      for (int y = 0; y < frame_.h; ++y) {
        std::memcpy(kept->last.data() + y * w, RowOf(frame, y), w * 4);
      }
    }
    return;
  }
  changed_.assign(frame_.h, 0);
  for (int y = 0; y < frame_.h; ++y) {
    const std::uint32_t* now = RowOf(frame, y);
    std::uint32_t* before = kept->last.data() + y * w;
    if (std::memcmp(now, before, w * 4) == 0) {
      continue;
    }
    std::uint64_t bits = 0;
    for (int p = 0; p < pieces_; ++p) {
      const int x = p * pieceWidth_;
      const int count = std::min(pieceWidth_, frame_.w - x);
      if (Differ(now + x, before + x, count)) {
        bits |= std::uint64_t{1} << p;
        std::memcpy(before + x, now + x, static_cast<std::size_t>(count) * 4);
      }
    }
    changed_[y] = bits;
  }
}

// Only the pieces that the shown rows drawn from row `y` need.
const std::uint32_t* FrameScaler::ScaledRow(const PixelsIn& frame, int y) {
  const int slot = y & 1;
  std::uint32_t* out = scaledRows_[slot].data();
  if (scaledRowFrom_[slot] == y) {
    return out;
  }
  scaledRowFrom_[slot] = y;
  const std::uint32_t* in = RowOf(frame, y);
  ForEachRun(needed_[y], [&](int p0, int p1) {
    const int k0 = p0 * pieceWidth_;
    const int k1 = std::min(p1 * pieceWidth_, frame_.w);
    FillRuns(out, in + k0, runStart_.data() + k0, runEnd_.data() + k0, k1 - k0);
    const int x0 = pieceStart_[p0];
    const int x1 = pieceEnd_[p1 - 1];
    if (x0 < x1) {
      const int j0 = blendedBefore_[x0];
      BlendColumns(out, in, blended_.x.data() + j0, blended_.from.data() + j0,
                   blended_.keep.data() + j0, blended_.take.data() + j0, blendedBefore_[x1] - j0);
    }
  });
  return out;
}

bool FrameScaler::Draw(const PixelsIn& frame, const PixelsOut& to, Box box, Reuse reuse) {
  if (frame.pixels == nullptr || frame.w <= 0 || frame.h <= 0 ||
      std::int64_t{frame.pitch} < std::int64_t{frame.w} * 4 || to.pixels == nullptr || box.w <= 0 ||
      box.h <= 0 || box.x < 0 || box.y < 0 || std::int64_t{box.x} + box.w > to.w ||
      std::int64_t{box.y} + box.h > to.h || std::int64_t{to.pitch} < std::int64_t{to.w} * 4) {
    return false;
  }
  const auto rowOut = [&](int y) {
    return reinterpret_cast<std::uint32_t*>(reinterpret_cast<unsigned char*>(to.pixels) +
                                            static_cast<std::ptrdiff_t>(box.y + y) * to.pitch) +
           box.x;
  };
  // The destination's kept draw, or the slot it takes if it keeps this one.
  Kept* kept = nullptr;
  for (Kept& k : kept_) {
    kept = k.to == to.pixels ? &k : kept;
  }
  if (kept != nullptr && (reuse == Reuse::kNone || (box.w == frame.w && box.h == frame.h))) {
    kept->to = nullptr;
  }
  // At its own size the frame is copied row by row, not through a row of runs.
  if (box.w == frame.w && box.h == frame.h) {
    for (int y = 0; y < box.h; ++y) {
      std::memcpy(rowOut(y), RowOf(frame, y), static_cast<std::size_t>(box.w) * 4);
    }
    return true;
  }
  const bool known = reuse == Reuse::kLast && kept != nullptr && kept->to != nullptr &&
                     kept->frame == Size{frame.w, frame.h} && kept->pitch == to.pitch &&
                     kept->box == box;
  if (reuse != Reuse::kNone && kept == nullptr) {
    kept = &*std::min_element(std::begin(kept_), std::end(kept_),
                              [](const Kept& a, const Kept& b) { return a.used < b.used; });
  }
  Plan({frame.w, frame.h}, {box.w, box.h});
  FindChanges(frame, reuse != Reuse::kNone ? kept : nullptr, known);
  if (reuse != Reuse::kNone) {
    *kept = Kept{to.pixels, to.pitch, box, {frame.w, frame.h}, ++draws_, std::move(kept->last)};
  }
  // A shown row changed where either frame row it is drawn from did.
  const auto changedIn = [&](const Tap& row) {
    return changed_[row.from] | (row.weight != 0 ? changed_[row.from + 1] : 0);
  };
  needed_.assign(frame.h, 0);
  for (const Tap& row : rows_) {
    needed_[row.from] |= changedIn(row);
    if (row.weight != 0) {
      needed_[row.from + 1] |= changedIn(row);
    }
  }
  scaledRowFrom_[0] = scaledRowFrom_[1] = -1;  // a new frame
  for (int y = 0; y < box.h; ++y) {
    const Tap& row = rows_[y];
    const std::uint64_t changed = changedIn(row);
    if (changed == 0) {
      continue;
    }
    std::uint32_t* out = rowOut(y);
    const std::uint32_t* upper = ScaledRow(frame, row.from);
    const std::uint32_t* lower = row.weight != 0 ? ScaledRow(frame, row.from + 1) : nullptr;
    ForEachRun(changed, [&](int p0, int p1) {
      const int x0 = pieceStart_[p0];
      const int x1 = pieceEnd_[p1 - 1];
      if (x0 >= x1) {
        return;
      }
      if (lower == nullptr) {
        std::memcpy(out + x0, upper + x0, static_cast<std::size_t>(x1 - x0) * 4);
      } else {
        BlendRows(out + x0, upper + x0, lower + x0, x1 - x0, row.weight);
      }
    });
  }
  return true;
}

}  // namespace kit
