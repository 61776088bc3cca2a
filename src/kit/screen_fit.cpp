/*
 * Works out how a field of fixed size is placed on a screen or window, from its arguments alone
 * and with no state kept between calls. WindowClientSize tries sizes from the wanted one downwards
 * and leans on FitField once no whole-number scale of 2 or more fits. WindowToField is the way
 * back from a box such as FitField returns, and PlanScale splits a shown size into whole blocks
 * and an optional shrink.
 */
#include "kit/screen_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kit {

namespace {

// No desktop goes near it; it keeps every size well inside an int.
constexpr double kLargestScale = 16;

// How near a whole number a scale is taken as that number.
constexpr double kNearWhole = 0.05;

double SnappedToWhole(double scale) {
  const double whole = std::round(scale);
  return std::abs(scale - whole) <= kNearWhole ? whole : scale;
}

bool Fits(Size client, Size usable, WindowFrame frame) {
  return std::int64_t{client.w} + frame.left + frame.right <= usable.w &&
         std::int64_t{client.h} + frame.top + frame.bottom <= usable.h;
}

// Rounds toward minus infinity, also for a negative numerator.
std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
  const std::int64_t q = n / d;
  // Division truncates toward zero, so -1 / 6 gives 0; as 0 * 6 > -1, the result becomes -1. This
  // holds for a positive d only.
  return q * d > n ? q - 1 : q;
}

// With 640 field pixels shown over 960, window pixel 2 gives 5 * 640 / 1920, so 1, and pixel -1
// gives -1.
int ToField(int at, int shownAt, int shownSize, int fieldSize) {
  if (shownSize <= 0) {
    return at - shownAt;
  }
  // The middle of the window pixel, in field pixels.
  return static_cast<int>(
      FloorDiv((2 * (std::int64_t{at} - shownAt) + 1) * fieldSize, 2 * std::int64_t{shownSize}));
}

}  // namespace

Size WindowClientSize(Size field, double desktopScale, Size usable, WindowFrame frame) {
  if (field.w <= 0 || field.h <= 0 || usable.w <= 0 || usable.h <= 0) {
    return field;
  }
  // A negative side would count as extra room.
  frame = {std::max(frame.top, 0), std::max(frame.left, 0), std::max(frame.bottom, 0),
           std::max(frame.right, 0)};
  const double scale = std::isfinite(desktopScale) && desktopScale > 1
                           ? SnappedToWhole(std::min(desktopScale, kLargestScale))
                           : 1;
  const Size wanted{static_cast<int>(std::lround(field.w * scale)),
                    static_cast<int>(std::lround(field.h * scale))};
  if (Fits(wanted, usable, frame)) {
    return wanted;
  }
  // Starts at the largest whole number below the scale: 2 for 2.5, and 2 for 3, which was tried
  // above.
  for (int whole = static_cast<int>(std::ceil(scale)) - 1; whole >= 2; --whole) {
    const Size size{field.w * whole, field.h * whole};
    if (Fits(size, usable, frame)) {
      return size;
    }
  }
  // A frame larger than the usable area leaves no room: the box comes back empty, fails both tests
  // below, and the field's own size is returned.
  const Box room =
      FitField(field, {usable.w - frame.left - frame.right, usable.h - frame.top - frame.bottom});
  if (room.w >= field.w && room.h >= field.h) {
    const int whole = std::min(room.w / field.w, room.h / field.h);
    const double roomScale = static_cast<double>(room.w) / field.w;
    // Snaps down only: 2.02 becomes 2, but 1.97 rounds to 2 while whole is 1, so the room's size
    // stays.
    return SnappedToWhole(roomScale) == whole ? Size{field.w * whole, field.h * whole}
                                              : Size{room.w, room.h};
  }
  if (2 * room.w >= field.w && 2 * room.h >= field.h) {
    return {room.w, room.h};
  }
  return field;
}

Box FitField(Size field, Size area) {
  if (field.w <= 0 || field.h <= 0 || area.w <= 0 || area.h <= 0) {
    return {};
  }
  const std::int64_t fw = field.w;
  const std::int64_t fh = field.h;
  const std::int64_t aw = area.w;
  const std::int64_t ah = area.h;
  Box shown;
  // Compares the two shapes by cross-multiplying, in 64 bits, so nothing is lost to division.
  if (aw * fh >= ah * fw) {
    shown.h = area.h;
    shown.w = static_cast<int>((2 * ah * fw + fh) / (2 * fh));  // rounded; never past area.w
  } else {
    shown.w = area.w;
    shown.h = static_cast<int>((2 * aw * fh + fw) / (2 * fw));
  }
  shown.x = (area.w - shown.w) / 2;
  shown.y = (area.h - shown.h) / 2;
  return shown;
}

Point WindowToField(Point at, Box shown, Size field) {
  return {ToField(at.x, shown.x, shown.w, field.w), ToField(at.y, shown.y, shown.h, field.h)};
}

ScalePlan PlanScale(Size field, Size shown) {
  if (field.w <= 0 || field.h <= 0 || shown.w <= 0 || shown.h <= 0) {
    return {};
  }
  if (shown.w % field.w == 0 && shown.h % field.h == 0 && shown.w / field.w == shown.h / field.h) {
    return {shown.w / field.w, false};
  }
  // Rounded up, so smoothing only ever shrinks: 960 over 640 gives 1599 / 640 = 2.
  const int across = (shown.w + field.w - 1) / field.w;
  const int down = (shown.h + field.h - 1) / field.h;
  return {std::max({1, across, down}), true};
}

}  // namespace kit
