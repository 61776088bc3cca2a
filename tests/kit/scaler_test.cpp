#include "kit/scaler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "kit/screen_fit.h"

namespace {

using kit::Box;
using kit::Size;

struct Image {
  int w = 0;
  int h = 0;
  std::vector<std::uint32_t> px;
  std::uint32_t At(int x, int y) const { return px[static_cast<std::size_t>(y) * w + x]; }
};

Image RandomFrame(Size size, unsigned seed) {
  std::mt19937 random(seed);
  Image frame{size.w, size.h,
              std::vector<std::uint32_t>(static_cast<std::size_t>(size.w) * size.h)};
  for (std::uint32_t& p : frame.px) {
    p = random();
  }
  return frame;
}

int Channel(std::uint32_t p, int c) { return static_cast<int>(p >> (8 * c) & 0xFF); }

int MostChannelDifference(std::uint32_t a, std::uint32_t b) {
  int most = 0;
  for (int c = 0; c < 4; ++c) {
    most = std::max(most, std::abs(Channel(a, c) - Channel(b, c)));
  }
  return most;
}

constexpr std::uint32_t kUntouched = 0x5A3C1E0Fu;

// A destination that keeps what is drawn in it from frame to frame, as the
// window system's memory does on X11, padded around the box and past its rows.
struct Kept {
  Size shown;
  Box box{5, 3, shown.w, shown.h};
  int canvasW = shown.w + 13;
  int canvasH = shown.h + 7;
  int stride = canvasW + 3;
  std::vector<std::uint32_t> canvas =
      std::vector<std::uint32_t>(static_cast<std::size_t>(stride) * canvasH, kUntouched);

  kit::PixelsOut Out() { return {canvas.data(), canvasW, canvasH, stride * 4}; }

  Image Draw(kit::FrameScaler& scaler, const Image& frame, kit::Reuse reuse) {
    EXPECT_TRUE(scaler.Draw({frame.px.data(), frame.w, frame.h, frame.w * 4}, Out(), box, reuse));
    return Read();
  }

  Image Read() const {
    Image out{shown.w, shown.h,
              std::vector<std::uint32_t>(static_cast<std::size_t>(shown.w) * shown.h)};
    std::size_t changedOutside = 0;
    for (int y = 0; y < canvasH; ++y) {
      for (int x = 0; x < stride; ++x) {
        const std::uint32_t p = canvas[static_cast<std::size_t>(y) * stride + x];
        if (x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h) {
          out.px[static_cast<std::size_t>(y - box.y) * shown.w + x - box.x] = p;
        } else if (p != kUntouched) {
          ++changedOutside;
        }
      }
    }
    EXPECT_EQ(changedOutside, 0u) << "pixels written outside the box";
    return out;
  }

  // What an earlier picture left would show through where a draw trusted it.
  void Spoil() {
    canvas.assign(static_cast<std::size_t>(stride) * canvasH, kUntouched);
    for (int y = box.y; y < box.y + box.h; ++y) {
      std::fill_n(canvas.begin() + static_cast<std::ptrdiff_t>(y) * stride + box.x, box.w,
                  0x01020304u);
    }
  }
};

// Draws `frame` at `shown` into a box of a larger destination whose rows are
// padded, and returns the box. Nothing outside the box may change.
Image Scale(kit::FrameScaler& scaler, const Image& frame, Size shown) {
  Kept to{shown};
  return to.Draw(scaler, frame, kit::Reuse::kNone);
}

Image Scale(const Image& frame, Size shown) {
  kit::FrameScaler scaler;
  return Scale(scaler, frame, shown);
}

// Sharp bilinear the long way: the frame nearest-neighbour to the next whole
// multiple of its size, then bilinear (pixel centres, edges clamped) to the
// shown size, in doubles.
Image Reference(const Image& frame, Size shown) {
  const int whole =
      std::max({1, (shown.w + frame.w - 1) / frame.w, (shown.h + frame.h - 1) / frame.h});
  const int upW = frame.w * whole;
  const int upH = frame.h * whole;
  Image up{upW, upH, std::vector<std::uint32_t>(static_cast<std::size_t>(upW) * upH)};
  for (int y = 0; y < upH; ++y) {
    for (int x = 0; x < upW; ++x) {
      up.px[static_cast<std::size_t>(y) * upW + x] = frame.At(x / whole, y / whole);
    }
  }
  Image out{shown.w, shown.h,
            std::vector<std::uint32_t>(static_cast<std::size_t>(shown.w) * shown.h)};
  for (int y = 0; y < shown.h; ++y) {
    const double v = std::clamp((y + 0.5) * upH / shown.h - 0.5, 0.0, upH - 1.0);
    const int y0 = static_cast<int>(v);
    const int y1 = std::min(y0 + 1, upH - 1);
    const double fy = v - y0;
    for (int x = 0; x < shown.w; ++x) {
      const double u = std::clamp((x + 0.5) * upW / shown.w - 0.5, 0.0, upW - 1.0);
      const int x0 = static_cast<int>(u);
      const int x1 = std::min(x0 + 1, upW - 1);
      const double fx = u - x0;
      std::uint32_t p = 0;
      for (int c = 0; c < 4; ++c) {
        const double top = (1 - fx) * Channel(up.At(x0, y0), c) + fx * Channel(up.At(x1, y0), c);
        const double bottom = (1 - fx) * Channel(up.At(x0, y1), c) + fx * Channel(up.At(x1, y1), c);
        p |= static_cast<std::uint32_t>(std::lround((1 - fy) * top + fy * bottom)) << (8 * c);
      }
      out.px[static_cast<std::size_t>(y) * shown.w + x] = p;
    }
  }
  return out;
}

TEST(ScalerTest, WholeNumberScalesMakeEvenBlocksAndScale1IsTheFrame) {
  struct {
    Size frame;
    int s;
  } const cases[] = {{{800, 600}, 1}, {{800, 600}, 2}, {{800, 600}, 3}, {{7, 5}, 5}, {{7, 5}, 6}};
  for (const auto& c : cases) {
    const Image frame = RandomFrame(c.frame, 1);
    const Image out = Scale(frame, {frame.w * c.s, frame.h * c.s});
    std::size_t wrong = 0;
    for (int y = 0; y < out.h; ++y) {
      for (int x = 0; x < out.w; ++x) {
        wrong += out.At(x, y) != frame.At(x / c.s, y / c.s);
      }
    }
    EXPECT_EQ(wrong, 0u) << "scale " << c.s << " of " << frame.w << "x" << frame.h;
  }
}

struct SizeCase {
  const char* name;
  Size frame;
  Size shown;
};

class SharpBilinearTest : public ::testing::TestWithParam<SizeCase> {};

TEST_P(SharpBilinearTest, IsNearestUpThenBilinearDownWithinOneLevel) {
  const SizeCase& c = GetParam();
  const Image frame = RandomFrame(c.frame, 7);
  const Image out = Scale(frame, c.shown);
  const Image expected = Reference(frame, c.shown);
  int most = 0;
  std::size_t off = 0;
  for (std::size_t i = 0; i < out.px.size(); ++i) {
    const int d = MostChannelDifference(out.px[i], expected.px[i]);
    most = std::max(most, d);
    off += d > 1;
  }
  EXPECT_LE(most, 1) << off << " pixels more than one level off";
}

INSTANTIATE_TEST_SUITE_P(Sizes, SharpBilinearTest,
                         ::testing::Values(SizeCase{"At125", {800, 600}, {1000, 750}},
                                           SizeCase{"Hd", {800, 600}, {1024, 768}},
                                           SizeCase{"FourThirds", {800, 600}, {1067, 800}},
                                           SizeCase{"FullHd", {800, 600}, {1440, 1080}},
                                           SizeCase{"APixelShortOfTwice", {800, 600}, {1600, 1199}},
                                           SizeCase{"Uhd", {800, 600}, {2880, 2160}},
                                           SizeCase{"Smaller", {800, 600}, {768, 576}},
                                           SizeCase{"Half", {800, 600}, {400, 300}},
                                           SizeCase{"TinyUp", {7, 5}, {17, 12}},
                                           SizeCase{"TinyFarUp", {7, 5}, {40, 29}},
                                           SizeCase{"TinyAlmostAsIs", {7, 5}, {8, 6}},
                                           SizeCase{"TinyDown", {7, 5}, {5, 3}},
                                           SizeCase{"WholeAcrossSmoothDown", {7, 5}, {21, 5}},
                                           SizeCase{"OnePixel", {1, 1}, {5, 4}}),
                         [](const auto& info) { return std::string(info.param.name); });

// A line of field pixels told apart by colour: red alternates strongly, so
// that a blend shows how much of each neighbour it holds; green and blue
// number the pixel.
std::uint32_t Stripe(int k) {
  const std::uint32_t red = k % 2 == 1 ? 40 : 215;
  return 0xFF000000u | red << 16 | static_cast<std::uint32_t>(k & 0xFF) << 8 |
         static_cast<std::uint32_t>((k >> 8) * 60 + 10);
}

// What a shown pixel holds: field pixel k, with `t` of field pixel k + 1.
struct Shown {
  int k = 0;
  double t = 0;
};

bool IsBlend(std::uint32_t v, int k, double& t) {
  const std::uint32_t a = Stripe(k);
  const std::uint32_t b = Stripe(k + 1);
  t = static_cast<double>(Channel(v, 2) - Channel(a, 2)) / (Channel(b, 2) - Channel(a, 2));
  if (t <= 0 || t >= 1) {
    return false;
  }
  for (int c = 0; c < 4; ++c) {
    if (std::abs(Channel(v, c) - (Channel(a, c) + t * (Channel(b, c) - Channel(a, c)))) > 1.5) {
      return false;
    }
  }
  return true;
}

// Reads a shown line of stripes from left to right. Every pixel must be a
// field pixel's own colour or a blend of two neighbours; the field pixels come
// in order, none left out, at most one blended pixel between two.
std::vector<Shown> ReadLine(const std::vector<std::uint32_t>& line, int fieldSize) {
  std::vector<Shown> read;
  int k = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const std::uint32_t v = line[i];
    double t = 0;
    if (v == Stripe(k)) {
      read.push_back({k, 0});
    } else if (k + 1 < fieldSize && v == Stripe(k + 1)) {
      read.push_back({++k, 0});
    } else if (k + 1 < fieldSize && IsBlend(v, k, t)) {
      read.push_back({k++, t});
    } else {
      ADD_FAILURE() << "shown pixel " << i << " is neither field pixel " << k
                    << " nor its next, nor a blend of the two";
      return {};
    }
  }
  EXPECT_EQ(k, fieldSize - 1) << "the line ends before the field's last pixel";
  return read;
}

enum class Side { Across, Down };

// A frame of stripes across one side; the shown picture must be uniform along
// the other, and its line of stripes is read.
std::vector<Shown> ShownStripes(Size field, Size shown, Side side) {
  Image frame{field.w, field.h,
              std::vector<std::uint32_t>(static_cast<std::size_t>(field.w) * field.h)};
  for (int y = 0; y < field.h; ++y) {
    for (int x = 0; x < field.w; ++x) {
      frame.px[static_cast<std::size_t>(y) * field.w + x] = Stripe(side == Side::Across ? x : y);
    }
  }
  const Image out = Scale(frame, shown);
  std::vector<std::uint32_t> line;
  std::size_t uneven = 0;
  if (side == Side::Across) {
    line.assign(out.px.begin(), out.px.begin() + shown.w);
    for (int y = 0; y < shown.h; ++y) {
      for (int x = 0; x < shown.w; ++x) {
        uneven += out.At(x, y) != line[x];
      }
    }
  } else {
    for (int y = 0; y < shown.h; ++y) {
      line.push_back(out.At(0, y));
      for (int x = 0; x < shown.w; ++x) {
        uneven += out.At(x, y) != line[y];
      }
    }
  }
  EXPECT_EQ(uneven, 0u) << "stripes blended along themselves";
  return ReadLine(line, side == Side::Across ? field.w : field.h);
}

constexpr Size kField{800, 600};

class SharpEdgesTest : public ::testing::TestWithParam<Size> {};

// On top of ReadLine's order: every field pixel covers as much of the line as
// the scale says, to within 1 / (whole + 1) of a pixel (nearest-neighbour
// alone is out by at least half a pixel at such scales).
TEST_P(SharpEdgesTest, OneBlendedPixelAtMostBetweenNeighboursAndEqualWidths) {
  const Size shown = GetParam();
  const int whole = kit::PlanScale(kField, shown).whole;
  for (const Side side : {Side::Across, Side::Down}) {
    const int fieldSize = side == Side::Across ? kField.w : kField.h;
    const double scale = (side == Side::Across ? shown.w : shown.h) / double(fieldSize);
    const std::vector<Shown> read = ShownStripes(kField, shown, side);
    ASSERT_FALSE(read.empty());
    std::vector<double> width(fieldSize);
    for (const Shown& s : read) {
      width[s.k] += 1 - s.t;
      if (s.t > 0) {
        width[s.k + 1] += s.t;
      }
    }
    for (int k = 0; k < fieldSize; ++k) {
      ASSERT_NEAR(width[k], scale, 1.0 / (whole + 1) + 0.01)
          << "field pixel " << k << (side == Side::Across ? " across" : " down");
    }
  }
}

// The field pixel the cursor is mapped to is the one mostly shown under it,
// so that the player's sprite sits under the cursor's hotspot.
TEST_P(SharpEdgesTest, TheCursorsFieldPixelIsTheOneMostlyShownUnderIt) {
  const Size shown = GetParam();
  const Box at{0, 0, shown.w, shown.h};
  for (const Side side : {Side::Across, Side::Down}) {
    const std::vector<Shown> read = ShownStripes(kField, shown, side);
    ASSERT_FALSE(read.empty());
    for (int i = 0; i < static_cast<int>(read.size()); ++i) {
      const kit::Point field = kit::WindowToField({i, i}, at, kField);
      const int cursor = side == Side::Across ? field.x : field.y;
      const Shown& s = read[i];
      if (std::abs(s.t - 0.5) < 0.01) {
        EXPECT_TRUE(cursor == s.k || cursor == s.k + 1) << "shown pixel " << i;
      } else {
        EXPECT_EQ(cursor, s.t < 0.5 ? s.k : s.k + 1) << "shown pixel " << i;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, SharpEdgesTest,
                         ::testing::Values(Size{1000, 750}, Size{1024, 768}, Size{1067, 800},
                                           Size{1200, 900}, Size{1440, 1080}, Size{1801, 1351},
                                           Size{2000, 1500}, Size{2880, 2160}),
                         [](const auto& info) {
                           return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

// The scaler keeps its tables from frame to frame: a new frame, and then a
// new size, must still come out as a fresh scaler draws them.
TEST(ScalerTest, ANewFrameOrSizeIsDrawnAsAFreshScalerDrawsIt) {
  const Image first = RandomFrame({800, 600}, 11);
  const Image second = RandomFrame({800, 600}, 12);
  kit::FrameScaler kept;
  Scale(kept, first, {1440, 1080});
  EXPECT_TRUE(Scale(kept, second, {1440, 1080}).px == Scale(second, {1440, 1080}).px);
  EXPECT_TRUE(Scale(kept, first, {1000, 750}).px == Scale(first, {1000, 750}).px);
  EXPECT_TRUE(Scale(kept, second, {1600, 1200}).px == Scale(second, {1600, 1200}).px);
  // Two rows: the next frame begins with the rows the last one ended with.
  const Image low = RandomFrame({8, 2}, 13);
  const Image lower = RandomFrame({8, 2}, 14);
  Scale(kept, low, {13, 3});
  EXPECT_TRUE(Scale(kept, lower, {13, 3}).px == Scale(lower, {13, 3}).px);
}

std::size_t PixelsApart(const Image& a, const Image& b) {
  std::size_t apart = 0;
  for (std::size_t i = 0; i < a.px.size(); ++i) {
    apart += a.px[i] != b.px[i];
  }
  return apart;
}

// The next frame of a play: a few changes of every kind the field sees, and
// some that only a piece's edge or a frame's edge would catch.
void Change(Image& frame, int step, std::mt19937& random) {
  const auto paint = [&](int x0, int y0, int w, int h) {
    const std::uint32_t colour = random();
    for (int y = std::max(0, y0); y < std::min(frame.h, y0 + h); ++y) {
      for (int x = std::max(0, x0); x < std::min(frame.w, x0 + w); ++x) {
        frame.px[static_cast<std::size_t>(y) * frame.w + x] = colour;
      }
    }
  };
  const auto at = [&](int size) {
    return static_cast<int>(random() % static_cast<unsigned>(size));
  };
  switch (step % 6) {
    case 0:  // nothing changed
      break;
    case 1:  // dots, small and large
      for (int i = 0; i < 12; ++i) {
        paint(at(frame.w), at(frame.h), 1 + at(40), 1 + at(40));
      }
      break;
    case 2:  // single pixels either side of the pieces' edges and at the frame's
      for (const int x : {0, 15, 16, 31, 32, 47, 48, frame.w - 17, frame.w - 16, frame.w - 1}) {
        paint(x, at(frame.h), 1, 1);
      }
      paint(at(frame.w), 0, 1, 1);
      paint(at(frame.w), frame.h - 1, 1, 1);
      break;
    case 3:  // a whole row and a whole column
      paint(0, at(frame.h), frame.w, 1);
      paint(at(frame.w), 0, 1, frame.h);
      break;
    case 4:  // one pixel alone
      paint(at(frame.w), at(frame.h), 1, 1);
      break;
    default:  // all of it
      frame = RandomFrame({frame.w, frame.h}, random());
  }
}

class KeptPictureTest : public ::testing::TestWithParam<SizeCase> {};

// Frame after frame into a picture that keeps the last, only what changed
// drawn again: each must come out as a fresh scaler draws it whole.
TEST_P(KeptPictureTest, EachFrameIsWhatAFreshScalerDrawsWhole) {
  const SizeCase& c = GetParam();
  std::mt19937 random(21);
  Image frame = RandomFrame(c.frame, 5);
  kit::FrameScaler scaler;
  Kept kept{c.shown};
  kept.Draw(scaler, frame, kit::Reuse::kNext);
  for (int step = 0; step < 24; ++step) {
    Change(frame, step, random);
    const Image out = kept.Draw(scaler, frame, kit::Reuse::kLast);
    ASSERT_EQ(PixelsApart(out, Scale(frame, c.shown)), 0u) << "frame " << step;
  }
}

// Every size the game shows the field at: windows at the desktop's scales,
// full screens of the common sizes, odd sizes, smaller, and frames too wide
// for pieces of 16 pixels.
INSTANTIATE_TEST_SUITE_P(
    Sizes, KeptPictureTest,
    ::testing::Values(
        SizeCase{"At125", {800, 600}, {1000, 750}}, SizeCase{"At150", {800, 600}, {1200, 900}},
        SizeCase{"At175", {800, 600}, {1400, 1050}}, SizeCase{"At2", {800, 600}, {1600, 1200}},
        SizeCase{"At225", {800, 600}, {1800, 1350}}, SizeCase{"At3", {800, 600}, {2400, 1800}},
        SizeCase{"Screen1366x768", {800, 600}, {1024, 768}},
        SizeCase{"Screen1280x1024", {800, 600}, {1280, 960}},
        SizeCase{"Screen1920x1080", {800, 600}, {1440, 1080}},
        SizeCase{"Screen2560x1440", {800, 600}, {1920, 1440}},
        SizeCase{"Screen3840x2160", {800, 600}, {2880, 2160}},
        SizeCase{"FourThirds", {800, 600}, {1067, 800}},
        SizeCase{"APixelShortOfTwice", {800, 600}, {1600, 1199}},
        SizeCase{"Odd", {800, 600}, {1801, 1351}}, SizeCase{"Smaller", {800, 600}, {768, 576}},
        SizeCase{"Half", {800, 600}, {400, 300}}, SizeCase{"TinyUp", {7, 5}, {17, 12}},
        SizeCase{"TinyFarUp", {7, 5}, {40, 29}}, SizeCase{"TinyDown", {7, 5}, {5, 3}},
        SizeCase{"WholeAcrossSmoothDown", {7, 5}, {21, 5}}, SizeCase{"OnePixel", {1, 1}, {5, 4}},
        SizeCase{"WideOdd", {1500, 4}, {2251, 7}}, SizeCase{"WidestPieces", {1025, 3}, {2050, 6}},
        SizeCase{"Narrow", {33, 40}, {50, 60}}),
    [](const auto& info) { return std::string(info.param.name); });

// The picture is trusted only where the last draw was the same size into the
// same box of the same memory, with the rows as far apart, and was kept.
TEST(ScalerTest, AKeptPictureIsDrawnWholeWhereTheLastDrawWasElsewhere) {
  const Size shown{1440, 1080};
  std::mt19937 random(3);
  Image frame = RandomFrame({800, 600}, 9);
  const auto next = [&] {
    Change(frame, 1, random);
    return Scale(frame, shown);
  };
  struct Case {
    const char* name;
    kit::Reuse before;  // how the last frame was drawn into `kept`
    int elsewhere;      // then frames drawn into other pictures, each its own
    bool forgotten;     // by then `kept`'s draw is not known: it is spoilt, and drawn whole
  };
  const Case cases[] = {{"the last draw not kept", kit::Reuse::kNone, 0, true},
                        {"another picture between", kit::Reuse::kNext, 1, false},
                        {"two other pictures between", kit::Reuse::kNext, 2, false},
                        {"more pictures between than are told apart", kit::Reuse::kNext, 3, true}};
  for (const Case& c : cases) {
    kit::FrameScaler scaler;
    Kept kept{shown};
    kept.Draw(scaler, frame, c.before);
    std::vector<Kept> others(c.elsewhere, Kept{shown});
    for (Kept& other : others) {
      next();
      other.Draw(scaler, frame, kit::Reuse::kNext);
    }
    if (c.forgotten) {
      kept.Spoil();
    }
    const Image expected = next();
    EXPECT_EQ(PixelsApart(kept.Draw(scaler, frame, kit::Reuse::kLast), expected), 0u) << c.name;
  }
  // The same memory with the box moved, the rows further apart, or the field
  // shown at another size or at its own.
  kit::FrameScaler scaler;
  Kept kept{shown};
  Image expected;
  kept.Draw(scaler, frame, kit::Reuse::kNext);
  kept.box.x += 1;
  kept.Spoil();
  expected = next();
  EXPECT_EQ(PixelsApart(kept.Draw(scaler, frame, kit::Reuse::kLast), expected), 0u) << "moved";
  kept.stride += 1;
  kept.Spoil();
  kept.Draw(scaler, frame, kit::Reuse::kNext);
  kept.stride -= 1;
  kept.Spoil();
  expected = next();
  EXPECT_EQ(PixelsApart(kept.Draw(scaler, frame, kit::Reuse::kLast), expected), 0u) << "pitch";
  const Image small = RandomFrame({400, 300}, 4);
  kept.Draw(scaler, small, kit::Reuse::kNext);
  kept.Spoil();
  expected = next();
  EXPECT_EQ(PixelsApart(kept.Draw(scaler, frame, kit::Reuse::kLast), expected), 0u) << "frame size";
  Kept own{{800, 600}};
  own.box = {0, 0, 800, 600};
  own.Draw(scaler, frame, kit::Reuse::kNext);
  own.box = {5, 3, 800, 600};
  own.shown = {800, 600};
  own.Spoil();
  EXPECT_TRUE(own.Draw(scaler, frame, kit::Reuse::kLast).px == frame.px) << "own size";
}

TEST(ScalerTest, ABoxNotInsideTheDestinationDrawsNothing) {
  const Image frame = RandomFrame({8, 6}, 3);
  std::vector<std::uint32_t> canvas(20 * 10, kUntouched);
  const kit::PixelsIn in{frame.px.data(), 8, 6, 8 * 4};
  const kit::PixelsOut out{canvas.data(), 20, 10, 20 * 4};
  kit::FrameScaler scaler;
  for (const Box box :
       {Box{-1, 0, 16, 10}, Box{0, -1, 16, 10}, Box{5, 0, 16, 10}, Box{0, 1, 16, 10},
        Box{0, 0, 0, 10}, Box{0, 0, 16, -2}, Box{2147483000, 0, 1000, 6}}) {
    EXPECT_FALSE(scaler.Draw(in, out, box))
        << box.x << ", " << box.y << " " << box.w << "x" << box.h;
  }
  EXPECT_FALSE(scaler.Draw({nullptr, 8, 6, 32}, out, {0, 0, 16, 10}));
  EXPECT_FALSE(scaler.Draw({frame.px.data(), 8, 6, 16}, out, {0, 0, 16, 10}));  // rows overlap
  EXPECT_FALSE(scaler.Draw(in, {canvas.data(), 20, 10, 40}, {0, 0, 16, 10}));
  EXPECT_TRUE(
      std::all_of(canvas.begin(), canvas.end(), [](std::uint32_t p) { return p == kUntouched; }));
  EXPECT_TRUE(scaler.Draw(in, out, {4, 0, 16, 10}));
}

}  // namespace
