// The player turns as it wobbles, through one angle a frame of a short
// round. SDL's software renderer scales and turns its picture anew at every
// copy, a tenth of a play's frame; the same turned picture, made once by SDL
// itself, is blended like any other picture after that.
#include "kit/sdl/turned_copies.h"

#include <algorithm>
#include <cstdint>
#include <numbers>
#include <utility>

#include "kit/sdl/present.h"

namespace kitsdl {

namespace {

// The player's wobble goes through 72 angles; a sprite turned at ever new
// ones stops here.
constexpr std::size_t kMostAngles = 512;

// The key of a copy into `to` at `degrees`: what SDL 2's software renderer
// turns it by, reckoned as it reckons them (SDLgfx_rotozoomSurfaceSizeTrig),
// with its own sine and cosine.
auto TurnKeyOf(const SDL_FRect& to, double degrees, SDL_RendererFlip flip) {
  const int w = static_cast<int>(to.w);
  const int h = static_cast<int>(to.h);
  const double centreX = to.w / 2.0f;
  const double centreY = to.h / 2.0f;
  const double radians = degrees * (std::numbers::pi / 180.0);  // M_PI
  const double sine = SDL_sin(radians);
  const double cosine = SDL_cos(radians);
  double minX = 0;
  double maxX = 0;
  double minY = 0;
  double maxY = 0;
  for (int corner = 0; corner < 4; ++corner) {
    const double sx = (corner & 1 ? w - 0.5 : 0.5) - centreX;
    const double sy = (corner & 2 ? h - 0.5 : 0.5) - centreY;
    const double dx = cosine * sx - sine * sy + centreX;
    const double dy = sine * sx + cosine * sy + centreY;
    minX = corner == 0 ? dx : SDL_min(minX, dx);
    maxX = corner == 0 ? dx : SDL_max(maxX, dx);
    minY = corner == 0 ? dy : SDL_min(minY, dy);
    maxY = corner == 0 ? dy : SDL_max(maxY, dy);
  }
  const int x = static_cast<int>(SDL_floor(minX));
  const int y = static_cast<int>(SDL_floor(minY));
  // A quarter turn takes SDL's own way, whatever the sums above say.
  int quarter = static_cast<int>(degrees / 90);
  quarter = quarter == degrees / 90 ? (quarter % 4 + 4) % 4 : -1;
  return std::tuple{to.w,
                    to.h,
                    static_cast<int>(flip),
                    quarter,
                    x,
                    y,
                    static_cast<int>(SDL_ceil(maxX)) - x,
                    static_cast<int>(SDL_ceil(maxY)) - y,
                    static_cast<int>(-sine * 65536.0),
                    static_cast<int>(cosine * 65536.0)};
}

const std::uint32_t* RowOf(const SDL_Surface* s, int y) {
  return reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(s->pixels) +
                                                y * s->pitch);
}

// SDL's own turned copy onto clear pixels, in blend mode none: its masks
// leave there the very pixels its blended copy blends (the turned picture,
// clear around it), which are then cut to the box where any is not clear.
TurnedPicture MakeTurned(const Sprite& sprite, SDL_Texture* shown, const SDL_FRect& to,
                         double degrees, SDL_RendererFlip flip) {
  TurnedPicture turned;
  const int w = static_cast<int>(to.w);
  const int h = static_cast<int>(to.h);
  const int margin = w + h + 2;  // more than half the turned box's diagonal
  Owned<SDL_Surface> made(SDL_CreateRGBSurfaceWithFormat(0, w + 2 * margin, h + 2 * margin, 32,
                                                         SDL_PIXELFORMAT_ARGB8888));
  if (made == nullptr) {
    return turned;
  }
  Owned<SDL_Renderer> renderer(SDL_CreateSoftwareRenderer(made.get()));
  if (renderer == nullptr) {
    return turned;
  }
  // From a texture of the sprite's own texture's order of colours: SDL scales
  // and turns each order otherwise.
  Uint32 order = SDL_PIXELFORMAT_UNKNOWN;
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  SDL_ScaleMode scaleMode = SDL_ScaleModeNearest;
  if (SDL_QueryTexture(shown, &order, nullptr, nullptr, nullptr) != 0 ||
      SDL_GetTextureScaleMode(shown, &scaleMode) != 0) {
    return turned;
  }
  Owned<SDL_Surface> source(SDL_ConvertSurfaceFormat(sprite.picture.get(), order, 0));
  if (source == nullptr) {
    return turned;
  }
  Owned<SDL_Texture> texture(SDL_CreateTextureFromSurface(renderer.get(), source.get()));
  if (texture == nullptr ||
      SDL_QueryTexture(texture.get(), &format, nullptr, nullptr, nullptr) != 0 || format != order) {
    return turned;
  }
  SDL_SetTextureScaleMode(texture.get(), scaleMode);
  SDL_SetTextureBlendMode(texture.get(), SDL_BLENDMODE_NONE);
  // Its fraction kept: SDL turns it about the middle of the box asked for.
  const SDL_FRect at{static_cast<float>(margin), static_cast<float>(margin), to.w, to.h};
  if (SDL_RenderCopyExF(renderer.get(), texture.get(), nullptr, &at, degrees, nullptr, flip) != 0) {
    return turned;
  }
  SDL_RenderFlush(renderer.get());
  SDL_Rect box{made->w, made->h, 0, 0};
  int right = -1;
  int bottom = -1;
  for (int y = 0; y < made->h; ++y) {
    const std::uint32_t* row = RowOf(made.get(), y);
    for (int x = 0; x < made->w; ++x) {
      if (row[x] != 0) {
        box.x = std::min(box.x, x);
        box.y = std::min(box.y, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
      }
    }
  }
  box.w = right - box.x + 1;
  box.h = bottom - box.y + 1;
  if (right < 0) {
    box = {margin, margin, 1, 1};
  }
  turned.picture.reset(
      SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, present::PictureFormat()));
  if (turned.picture == nullptr) {
    return turned;
  }
  for (int y = 0; y < box.h; ++y) {
    std::copy_n(RowOf(made.get(), box.y + y) + box.x, box.w,
                const_cast<std::uint32_t*>(RowOf(turned.picture.get(), y)));
  }
  turned.x = box.x - margin;
  turned.y = box.y - margin;
  return turned;
}

}  // namespace

TurnedPicture* TurnedPictureAt(Sprite& sprite, const SDL_FRect& to, double degrees,
                               SDL_RendererFlip flip) {
  Uint32 format = SDL_PIXELFORMAT_UNKNOWN;
  int w = 0;
  int h = 0;
  float scaleX = 0;
  float scaleY = 0;
  SDL_Rect view{};
  if (!kit_.software || sprite.picture == nullptr || present::Canvas() == nullptr ||
      present::PictureFormat() != SDL_PIXELFORMAT_ARGB8888 || to.w < 1 || to.h < 1 ||
      SDL_QueryTexture(sprite.texture.get(), &format, nullptr, &w, &h) != 0) {
    return nullptr;
  }
  // SDL turns a copy scaled first into ARGB8888, else the texture itself, and
  // then blends the turned pixels as their order of colours has them blended.
  const bool scaled = static_cast<int>(to.w) != w || static_cast<int>(to.h) != h;
  if ((scaled ? SDL_PIXELFORMAT_ARGB8888 : format) != present::PictureFormat()) {
    return nullptr;
  }
  // SDL turns the copy where the renderer's own scale and place leave it.
  SDL_RenderGetScale(kit_.renderer.get(), &scaleX, &scaleY);
  SDL_RenderGetViewport(kit_.renderer.get(), &view);
  if (scaleX != 1 || scaleY != 1 || view.x != 0 || view.y != 0) {
    return nullptr;
  }
  const auto key = TurnKeyOf(to, degrees, flip);
  if (auto found = sprite.turned.find(key); found != sprite.turned.end()) {
    return found->second.picture != nullptr ? &found->second : nullptr;
  }
  if (sprite.turned.size() >= kMostAngles) {
    return nullptr;
  }
  TurnedPicture made = MakeTurned(sprite, sprite.texture.get(), to, degrees, flip);
  TurnedPicture& kept = sprite.turned.emplace(key, std::move(made)).first->second;
  return kept.picture != nullptr ? &kept : nullptr;
}

}  // namespace kitsdl
