// Where and how large the field is shown on the desktop: the window's size at
// the desktop's scale, the field's place in a full screen, where the cursor is
// on the field, and how the frame is scaled to its shown size. Plain
// arithmetic, no SDL: the kit asks the system for the numbers.
#pragma once

namespace kit {

struct Size {
  int w = 0;
  int h = 0;
  bool operator==(const Size&) const = default;
};

// A rectangle of screen or window pixels.
struct Box {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  bool operator==(const Box&) const = default;
};

// What the window manager adds around the client area (SDL_GetWindowBordersSize).
struct WindowFrame {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
  bool operator==(const WindowFrame&) const = default;
};

// The window's client size for the field at the desktop's scale factor, so
// that the window with its frame fits the usable area:
// - field × scale (each side rounded) when it fits; a scale within 0.05 of a
//   whole number counts as that number (Xft.dpi 97 is 1), whose every field
//   pixel is an even block rather than blurred for a few pixels more;
// - else the largest whole-number scale of 2 or more below it that fits;
// - else the largest size of the field's shape that fits (whole-number sizes
//   taken within the same 0.05), where the field's own size fits; when not
//   even that fits (a small screen, a large frame), down to half the field's
//   size: a dot bouncing out of sight would hit the player unseen;
// - else (the area cannot be had, or is smaller still) the field's own size:
//   the window then reaches past the screen and the kit keeps its caption on it.
// A scale below 1 or not a number counts as 1: the field is never shown
// smaller than it is where it fits.
Size WindowClientSize(Size field, double desktopScale, Size usable, WindowFrame frame);

// The field as large as `area` allows with its shape kept, centred: bands at
// the sides of a wide screen, above and below on a tall one. Also for a
// window the window manager sized otherwise.
Box FitField(Size field, Size area);

struct Point {
  int x = 0;
  int y = 0;
  bool operator==(const Point&) const = default;
};

// The field pixel under window pixel `at` when the field is shown in `shown`:
// the one whose picture covers the middle of that window pixel. Outside the
// field (the bands, or beyond the window) it goes on at the same rate, so
// that the game sees the cursor past the field's edge as it always has and
// keeps the player inside itself. At scale 1 and no offset it is `at`.
Point WindowToField(Point at, Box shown, Size field);

// How the frame reaches its shown size: every field pixel a `whole` × `whole`
// block, nearest; when `smooth`, that picture is then scaled down once,
// bilinearly, to the shown size (sharp bilinear: edges at most one pixel
// soft, every field pixel as wide as its neighbours). whole 1 and not smooth:
// the frame as it is.
struct ScalePlan {
  int whole = 1;
  bool smooth = false;
  bool operator==(const ScalePlan&) const = default;
};

ScalePlan PlanScale(Size field, Size shown);

}  // namespace kit
