/*
 * Pictures written straight into the software canvas's 32-bit pixels, or put in one queue, `left`,
 * to be drawn in the order they came. DrawUnscaled clips the picture, picks its sums and fills the
 * caches in `faded`, then either queues it or plays the queue, flushes SDL and writes the rows.
 * CopyLater and ClearLater put SDL's copies and the canvas's clear in the same queue, so that the
 * order holds between both ways of drawing.
 */
#include "kit/sdl/unscaled_draw.h"

#include <cstdint>
#include <vector>

#include "kit/sdl/drawn_area.h"
#include "kit/sdl/present.h"
#include "kit/sprite_rows.h"

namespace kitsdl {

namespace {

// Sdls stands for none of the kit's rows: DrawUnscaled then returns false and draws nothing.
enum class Sums { Sdls, Added, Over, OverOtherOrder, FadedOver };

bool sdlOnly = false;

// Strength chooses the sums only in mode alpha: 200 gives FadedOver on any build, 255 gives Over
// only where OverRow's sums are SDL's.
Sums SumsFor(bool transparent) {
  const int strength = kit_.blendParam;
  if (sdlOnly) {
    return Sums::Sdls;
  }
  switch (kit_.blendMode) {
    case kit::kBlendAdditive:
      return Sums::Added;
    case kit::kBlendAlpha:
      return strength < 255 ? Sums::FadedOver : kit::OverRowIsSdls() ? Sums::Over : Sums::Sdls;
    default:
      return transparent && kit::OverRowIsSdls() ? Sums::Over : Sums::Sdls;
  }
}

// The software renderer's canvas, in an order of colours the rows know.
bool CanvasTakesRows() {
  const SDL_Surface* canvas = present::Canvas();
  return !sdlOnly && canvas != nullptr && SDL_BYTEORDER == SDL_LIL_ENDIAN &&
         !SDL_MUSTLOCK(canvas) &&
         (canvas->format->format == SDL_PIXELFORMAT_RGB888 ||
          canvas->format->format == SDL_PIXELFORMAT_BGR888);
}

// The pitch counts bytes and x counts pixels, so the row is found before the cast: with a pitch of
// 2560, (3, 2) lies 5120 + 12 bytes in.
const std::uint32_t* RowOf(const SDL_Surface* s, int x, int y) {
  return reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(s->pixels) +
                                                y * s->pitch) +
         x;
}

// The rows of `picture`'s `box` (clipped to the canvas), from its pixel
// (fromX, fromY).
void DrawRows(SDL_Surface* canvas, const SDL_Surface* picture, SDL_Rect box, int fromX, int fromY,
              Sums sums, unsigned strength, const Faded* faded) {
  // Scratch for one faded row, kept between calls to spare an allocation; the next row overwrites
  // it, so it must be added before the loop goes on.
  static std::vector<std::uint32_t> fadedRow;
  for (int j = 0; j < box.h; ++j) {
    auto* row = const_cast<std::uint32_t*>(RowOf(canvas, box.x, box.y + j));
    const std::uint32_t* from = RowOf(picture, fromX, fromY + j);
    switch (sums) {
      case Sums::Added:
        if (faded != nullptr) {
          // The cache is laid out by the picture's pitch, not its width: with a pitch of 256
          // bytes, pixel (5, 2) is at 2 * 64 + 5 = 133.
          from = faded->pixels.data() + static_cast<std::size_t>(fromY + j) * (picture->pitch / 4) +
                 fromX;
        } else {
          fadedRow.resize(box.w);
          kit::FadeForAdding(from, box.w, strength, fadedRow.data());
          from = fadedRow.data();
        }
        kit::AddRow(row, from, box.w);
        break;
      case Sums::Over:
        if (faded != nullptr && !faded->spans.empty()) {
          // Span columns count from the picture's left edge, so this takes the whole picture row
          // and fromX apart, where OverRow takes a pointer already moved to fromX.
          kit::OverRowSpan(row, RowOf(picture, 0, fromY + j), fromX, box.w,
                           faded->spans[static_cast<std::size_t>(fromY + j)]);
        } else {
          kit::OverRow(row, from, box.w);
        }
        break;
      case Sums::OverOtherOrder:
        if (faded != nullptr && !faded->spans.empty()) {
          kit::OverRowSpan(row, RowOf(picture, 0, fromY + j), fromX, box.w,
                           faded->spans[static_cast<std::size_t>(fromY + j)],
                           kit::OverRowOtherOrder);
        } else {
          kit::OverRowOtherOrder(row, from, box.w);
        }
        break;
      case Sums::FadedOver:
        kit::FadedOverRow(row, from, box.w, strength);
        break;
      case Sums::Sdls:
        break;
    }
  }
}

// A picture left for later: the kit's rows of it, or (with a texture) SDL's
// copy of a sprite's texture as it was asked for.
struct Left {
  // Picture, texture and faded are borrowed: they have to live, with their pixels unchanged, until
  // the queue is drawn or forgotten.
  const SDL_Surface* picture = nullptr;
  SDL_Rect box{};
  int fromX = 0;
  int fromY = 0;
  Sums sums = Sums::Sdls;
  unsigned strength = 0;
  const Faded* faded = nullptr;
  bool (*clear)() = nullptr;  // or the canvas cleared
  SDL_Texture* texture = nullptr;
  SDL_FRect to{};
  double angle = 0;
  SDL_RendererFlip flip = SDL_FLIP_NONE;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  Uint8 alpha = 255;
};
std::vector<Left> left;

}  // namespace

void DrawWhatIsLeft() {
  if (left.empty()) {
    return;
  }
  SDL_Surface* canvas = present::Canvas();
  SDL_Renderer* renderer = kit_.renderer.get();
  // Oldest first, since later pictures lie on top. A `clear` called from here must not queue
  // anything: growing `left` would invalidate this loop.
  for (const Left& l : left) {
    if (l.clear != nullptr) {
      l.clear();
    } else if (l.texture != nullptr) {
      // The texture may have been set otherwise since CopyLater, so the blend mode and alpha noted
      // then are put back for this copy.
      SDL_SetTextureBlendMode(l.texture, l.mode);
      SDL_SetTextureAlphaMod(l.texture, l.alpha);
      SDL_RenderCopyExF(renderer, l.texture, nullptr, &l.to, l.angle, nullptr, l.flip);
    } else if (canvas != nullptr) {
      SDL_RenderFlush(renderer);  // what SDL was asked to draw before it
      DrawRows(canvas, l.picture, l.box, l.fromX, l.fromY, l.sums, l.strength, l.faded);
    }
  }
  left.clear();
}

bool ClearLater(bool (*clear)()) {
  // Forgotten even when false is returned: the clear, which the caller then does itself, would
  // cover it all anyway.
  left.clear();
  if (!CanvasTakesRows()) {
    return false;
  }
  Left l;
  l.clear = clear;
  left.push_back(l);
  return true;
}

bool CopyLater(SDL_Texture* texture, const SDL_FRect& to, double angle, SDL_RendererFlip flip) {
  if (!CanvasTakesRows()) {
    return false;
  }
  Left l;
  l.texture = texture;
  l.to = to;
  l.angle = angle;
  l.flip = flip;
  SDL_GetTextureBlendMode(texture, &l.mode);
  SDL_GetTextureAlphaMod(texture, &l.alpha);
  left.push_back(l);
  return true;
}

void ForgetWhatIsLeft() { left.clear(); }

bool DrawsUnscaled(bool transparent) {
  return CanvasTakesRows() && SumsFor(transparent) != Sums::Sdls;
}

bool DrawUnscaled(const SDL_Surface* picture, int x, int y, bool transparent, Faded* faded,
                  bool later, bool otherOrder) {
  if (!DrawsUnscaled(transparent) || picture == nullptr || SDL_MUSTLOCK(picture) ||
      picture->format->format != present::PictureFormat() || picture->pitch % 4 != 0) {
    return false;
  }
  SDL_Surface* canvas = present::Canvas();
  Sums sums = SumsFor(transparent);
  if (otherOrder) {
    // Only the full-strength blend has rows for the other order; additive or faded pictures are
    // turned down here.
    if (sums != Sums::Over) {
      return false;
    }
    sums = Sums::OverOtherOrder;
  }
  const SDL_Rect all{0, 0, canvas->w, canvas->h};
  const SDL_Rect placed{x, y, picture->w, picture->h};
  SDL_Rect box;
  if (SDL_IntersectRect(&placed, &all, &box) == SDL_FALSE) {
    // Wholly off the canvas counts as drawn, so the caller need not ask SDL for it.
    return true;
  }
  const auto strength = static_cast<unsigned>(kit_.blendParam);
  if (sums == Sums::Added && faded != nullptr && faded->strength != kit_.blendParam) {
    DrawWhatIsLeft();  // which may be these pixels at the strength before
    // Whole rows with their padding, so that one call fades the picture in a single pass and the
    // cache keeps the picture's pitch.
    faded->pixels.resize(static_cast<std::size_t>(picture->pitch / 4) * picture->h);
    kit::FadeForAdding(RowOf(picture, 0, 0), static_cast<int>(faded->pixels.size()), strength,
                       faded->pixels.data());
    faded->strength = kit_.blendParam;
  }
  if ((sums == Sums::Over || sums == Sums::OverOtherOrder) && faded != nullptr &&
      faded->spans.empty()) {
    // Spans depend on the picture's alpha alone, not on the strength, so they are found once and
    // kept for as long as `faded` is.
    faded->spans.resize(static_cast<std::size_t>(picture->h));
    for (int j = 0; j < picture->h; ++j) {
      faded->spans[static_cast<std::size_t>(j)] =
          kit::FindRowSpan(RowOf(picture, 0, j), picture->w);
    }
  }
  if (later) {
    Left l;
    l.picture = picture;
    l.box = box;
    // The part cut off at the left and top is skipped in the picture: at x = -10 the box starts at
    // 0 and fromX is 10.
    l.fromX = box.x - x;
    l.fromY = box.y - y;
    l.sums = sums;
    l.strength = strength;
    l.faded = faded;
    left.push_back(l);
    return true;
  }
  // Queue first, flush second: playing the queue may hand SDL new copies, which must reach the
  // canvas before these rows go over them.
  DrawWhatIsLeft();
  SDL_RenderFlush(kit_.renderer.get());  // what was drawn before lies underneath
  DrawRows(canvas, picture, box, box.x - x, box.y - y, sums, strength, faded);
  return true;
}

bool BlendOnto(const SDL_Surface* picture, SDL_Surface* onto, int x, int y) {
  // Both surfaces need the same format with alpha in the top byte, where OverRow reads it; the
  // order of the colours below does not matter to its sums.
  if (sdlOnly || !kit::OverRowIsSdls() || SDL_BYTEORDER != SDL_LIL_ENDIAN || picture == nullptr ||
      onto == nullptr || SDL_MUSTLOCK(picture) || SDL_MUSTLOCK(onto) ||
      picture->format->format != onto->format->format ||
      (picture->format->format != SDL_PIXELFORMAT_ARGB8888 &&
       picture->format->format != SDL_PIXELFORMAT_ABGR8888) ||
      picture->pitch % 4 != 0 || onto->pitch % 4 != 0) {
    return false;
  }
  const SDL_Rect all{0, 0, onto->w, onto->h};
  const SDL_Rect placed{x, y, picture->w, picture->h};
  SDL_Rect box;
  if (SDL_IntersectRect(&placed, &all, &box) == SDL_FALSE) {
    return true;
  }
  for (int j = 0; j < box.h; ++j) {
    kit::OverRow(const_cast<std::uint32_t*>(RowOf(onto, box.x, box.y + j)),
                 RowOf(picture, box.x - x, box.y - y + j), box.w);
  }
  return true;
}

void DrawThroughSdlOnly(bool on) {
  // Pictures already queued keep the sums chosen for them; only later choices change.
  sdlOnly = on;
  ClearWholeAlways(on);
}

}  // namespace kitsdl
