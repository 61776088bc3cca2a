// The draw operations: the cleared frame, the blend mode, sprites,
// rectangles and lines of text drawn in it, and the frame shown.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "kit/kit.h"
#include "kit/sdl/blended_fill.h"
#include "kit/sdl/drawn_area.h"
#include "kit/sdl/kit_state.h"
#include "kit/sdl/lines.h"
#include "kit/sdl/present.h"
#include "kit/sdl/sized_copies.h"
#include "kit/sdl/sprites.h"
#include "kit/sdl/turned_copies.h"
#include "kit/sdl/unscaled_draw.h"
#include "kit/sdl/window_fit.h"

using namespace kitsdl;

namespace {

constexpr int kTextBytes = 2047;

// Sprites drawn with transparency keep their alpha channel even in mode none.
void ApplyBlend(SDL_Texture* texture, bool transparent) {
  switch (kit_.blendMode) {
    case kit::kBlendAlpha:
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(kit_.blendParam));
      break;
    case kit::kBlendAdditive:
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_ADD);
      SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(kit_.blendParam));
      break;
    default:
      SDL_SetTextureBlendMode(texture, transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_SetTextureAlphaMod(texture, 255);
      break;
  }
}

// Blending at strength 0 leaves every pixel as it was: skip the work. The
// result screen's spent flash is a whole screen of it, every frame.
bool DrawsNothing() { return kit_.blendMode != kit::kBlendNone && kit_.blendParam == 0; }

// Where black is all zero bytes (a canvas without alpha), the software
// renderer's canvas is cleared with memset. SDL's fill stores a pixel at a
// time, which in the page cost half an empty frame.
bool ClearCanvas() {
  SDL_Surface* canvas = present::Canvas();
  if (canvas == nullptr || SDL_MUSTLOCK(canvas) || SDL_MapRGBA(canvas->format, 0, 0, 0, 255) != 0) {
    return false;
  }
  SDL_RenderFlush(kit_.renderer.get());
  ClearDrawn(canvas);
  return true;
}

bool ClearNow() {
  if (ClearCanvas()) {
    return true;
  }
  SDL_SetRenderDrawBlendMode(kit_.renderer.get(), SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(kit_.renderer.get(), 0, 0, 0, 255);
  return SDL_RenderClear(kit_.renderer.get()) == 0;
}

}  // namespace

// Nothing waits here: the loop's clock waits for the next step (StepsDue).
int PresentFrame() {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  if ((SDL_GetWindowFlags(kit_.window.get()) & SDL_WINDOW_HIDDEN) != 0) {
    SDL_ShowWindow(kit_.window.get());
    if (kit_.windowed) {
      present::Shown();  // its frame is known once it shows
    }
  }
  DrawWhatIsLeft();
  present::Present();
  return 0;
}

int ClearBackBuffer() {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  ClearAsked();
  // Left for later too: an opaque veil over the whole field leaves it undone.
  if (ClearLater(ClearNow)) {
    return 0;
  }
  return ClearNow() ? 0 : -1;
}

int SetBlend(int mode, int parameter) {
  kit_.blendMode = mode;
  kit_.blendParam = std::clamp(parameter, 0, 255);
  return 0;
}

int DrawSpriteRotated(int x, int y, double scale, double angle, int image, bool transparent,
                      bool mirrored) {
  Sprite* sprite = FindSprite(image);
  if (sprite == nullptr || kit_.renderer == nullptr) {
    return -1;
  }
  if (DrawsNothing()) {
    return 0;
  }
  const auto w = static_cast<float>(sprite->w * scale);
  const auto h = static_cast<float>(sprite->h * scale);
  const SDL_FRect to{x - w / 2, y - h / 2, w, h};
  // Turned, it stays within the circle about its middle through its corners.
  const float reach = angle == 0 ? 0 : std::sqrt(w * w + h * h) / 2;
  const float left = angle == 0 ? to.x : x - reach;
  const float top = angle == 0 ? to.y : y - reach;
  NoteDrawn({static_cast<int>(std::floor(left)) - 2, static_cast<int>(std::floor(top)) - 2,
             static_cast<int>(std::ceil(angle == 0 ? w : 2 * reach)) + 4,
             static_cast<int>(std::ceil(angle == 0 ? h : 2 * reach)) + 4});
  // The plain copy is far cheaper on the software renderer, unscaled most.
  if (angle == 0 && !mirrored) {
    const SDL_Rect at = At(to);
    // At its own size SDL blits the sprite's texture, whose order of colours
    // may not be the picture's (a PNG's red first): then SDL blends it
    // otherwise.
    Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
    SDL_QueryTexture(sprite->texture.get(), &format, nullptr, nullptr, nullptr);
    const bool ownSize = at.w == sprite->w && at.h == sprite->h && at.x == to.x && at.y == to.y &&
                         format == present::PictureFormat();
    // Clipped, SDL blends its scaled copy otherwise, but adds it alike.
    SizedPicture* sized =
        ownSize ? nullptr : SizedPictureAt(*sprite, at, kit_.blendMode == kit::kBlendAdditive);
    if ((ownSize || sized != nullptr) &&
        DrawUnscaled(ownSize ? sprite->picture.get() : sized->picture.get(), at.x, at.y,
                     transparent, ownSize ? &sprite->faded : &sized->faded, true)) {
      return 0;
    }
    // A texture in the other order (a PNG's red first) is blended by SDL with
    // other sums: at its own size, and scaled first into a copy where the
    // canvas's edge cuts it.
    const bool otherOrder = (format == SDL_PIXELFORMAT_ABGR8888 &&
                             present::PictureFormat() == SDL_PIXELFORMAT_ARGB8888) ||
                            (format == SDL_PIXELFORMAT_ARGB8888 &&
                             present::PictureFormat() == SDL_PIXELFORMAT_ABGR8888);
    const bool sameSize = at.w == sprite->w && at.h == sprite->h && at.x == to.x && at.y == to.y;
    if (otherOrder && !ownSize && sized == nullptr) {
      SizedPicture* cut = sameSize ? nullptr : SizedPictureAt(*sprite, at, true);
      if ((sameSize || cut != nullptr) &&
          DrawUnscaled(sameSize ? sprite->picture.get() : cut->picture.get(), at.x, at.y,
                       transparent, sameSize ? &sprite->faded : &cut->faded, true, true)) {
        return 0;
      }
    }
  }
  const double degrees = angle * 180 / std::numbers::pi;
  const SDL_RendererFlip flip = mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE;
  // Turned at full strength, from SDL's own turned copy, made once per angle.
  const bool fullStrength = kit_.blendMode == kit::kBlendNone
                                ? transparent
                                : kit_.blendMode == kit::kBlendAlpha && kit_.blendParam == 255;
  if ((angle != 0 || mirrored) && fullStrength) {
    TurnedPicture* turned = TurnedPictureAt(*sprite, to, degrees, flip);
    if (turned != nullptr &&
        DrawUnscaled(turned->picture.get(), static_cast<int>(to.x) + turned->x,
                     static_cast<int>(to.y) + turned->y, true, &turned->faded, true)) {
      return 0;
    }
  }
  // SDL's copy is left for later too, in its turn among the kit's.
  SDL_Texture* texture = sprite->texture.get();
  SDL_FRect shown = to;
  if (angle == 0 && !mirrored) {
    if (SDL_Texture* sized = SizedCopy(*sprite, to)) {
      texture = sized;
      shown = {
          static_cast<float>(static_cast<int>(to.x)), static_cast<float>(static_cast<int>(to.y)),
          static_cast<float>(static_cast<int>(to.w)), static_cast<float>(static_cast<int>(to.h))};
    }
  }
  ApplyBlend(texture, transparent);
  if (CopyLater(texture, shown, degrees, flip)) {
    return 0;
  }
  DrawWhatIsLeft();
  if (angle == 0 && !mirrored) {
    return SDL_RenderCopyF(kit_.renderer.get(), texture, nullptr, &shown);
  }
  return SDL_RenderCopyExF(kit_.renderer.get(), texture, nullptr, &shown, degrees, nullptr, flip);
}

int DrawRectangle(int x1, int y1, int x2, int y2, std::uint32_t colour, bool filled) {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  const SDL_Rect box{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
  // An empty box is nothing; SDL would widen it to a line of pixels.
  if (DrawsNothing() || box.w == 0 || box.h == 0) {
    return 0;
  }
  NoteDrawn({box.x - 1, box.y - 1, box.w + 2, box.h + 2});
  Uint8 alpha = 255;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  if (kit_.blendMode == kit::kBlendAlpha) {
    mode = SDL_BLENDMODE_BLEND;
    alpha = static_cast<Uint8>(kit_.blendParam);
  } else if (kit_.blendMode == kit::kBlendAdditive) {
    mode = SDL_BLENDMODE_ADD;
    alpha = static_cast<Uint8>(kit_.blendParam);
  }
  const auto r = static_cast<Uint8>(colour >> 16 & 0xFF);
  const auto g = static_cast<Uint8>(colour >> 8 & 0xFF);
  const auto b = static_cast<Uint8>(colour & 0xFF);
  if (filled && mode == SDL_BLENDMODE_BLEND && FillBlended(box, r, g, b, alpha)) {
    return 0;
  }
  DrawWhatIsLeft();
  SDL_SetRenderDrawBlendMode(kit_.renderer.get(), mode);
  SDL_SetRenderDrawColor(kit_.renderer.get(), r, g, b, alpha);
  return (filled ? SDL_RenderFillRect(kit_.renderer.get(), &box)
                 : SDL_RenderDrawRect(kit_.renderer.get(), &box)) == 0
             ? 0
             : -1;
}

int DrawTextFormatted(int x, int y, std::uint32_t colour, int font, const char* format, ...) {
  if (!text::IsFont(font) || kit_.renderer == nullptr) {
    return -1;
  }
  char line[kTextBytes + 1];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) {
    return -1;
  }
  if (length > kTextBytes) {
    text::TrimPartialCharacter(line, kTextBytes);
  }
  if (line[0] == 0 || DrawsNothing()) {
    return 0;
  }
  const bool fromPixels = DrawsUnscaled(true);
  text::Line rendered = text::GetLine(kit_.renderer.get(), font, line, colour, !fromPixels);
  const SDL_Rect to{x - rendered.outline, y - rendered.outline, rendered.w, rendered.h};
  NoteDrawn({to.x - 1, to.y - 1, to.w + 2, to.h + 2});
  if (fromPixels && DrawUnscaled(rendered.picture, to.x, to.y, true, nullptr)) {
    return 0;
  }
  if (rendered.texture == nullptr && rendered.picture != nullptr) {
    rendered = text::GetLine(kit_.renderer.get(), font, line, colour, true);
  }
  if (rendered.texture == nullptr) {
    return -1;
  }
  DrawWhatIsLeft();
  ApplyBlend(rendered.texture, true);
  return SDL_RenderCopy(kit_.renderer.get(), rendered.texture, nullptr, &to) == 0 ? 0 : -1;
}
