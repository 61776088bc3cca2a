// Sprites drawn at a size of their own on the software renderer: a scaled
// copy there blends pixel by pixel, and the dots come in 101 sizes. A copy
// made once at the size drawn takes SDL's fast blitter every frame after.
#include "kit/sdl/sized_copies.h"

#include <cstdint>
#include <utility>

#include "kit/sdl/present.h"

namespace kitsdl {

namespace {

// The dots come in 101 sizes; a sprite drawn at ever new sizes stops here.
constexpr std::size_t kMostSizes = 128;

// The picture at w x h, sampled as SDL's scaled copy samples it (nearest, from
// the middle of each step), so that the copy draws what the scaled one would.
SizedPicture MakeSized(const Sprite& sprite, int w, int h) {
  SizedPicture sized;
  sized.picture.reset(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, present::PictureFormat()));
  SDL_Surface* out = sized.picture.get();
  if (out == nullptr) {
    return sized;
  }
  const SDL_Surface* in = sprite.picture.get();
  const std::uint64_t stepX = (static_cast<std::uint64_t>(in->w) << 16) / w;
  const std::uint64_t stepY = (static_cast<std::uint64_t>(in->h) << 16) / h;
  for (int j = 0; j < h; ++j) {
    const auto sy = static_cast<int>((stepY * j + stepY / 2) >> 16);
    const auto* from =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(in->pixels) + sy * in->pitch);
    auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + j * out->pitch);
    for (int i = 0; i < w; ++i) {
      to[i] = from[(stepX * i + stepX / 2) >> 16];
    }
  }
  sized.texture.reset(SDL_CreateTextureFromSurface(kit_.renderer.get(), out));
  return sized;
}

bool Inside(const SDL_Rect& at) {
  return at.w > 0 && at.h > 0 && at.x >= 0 && at.y >= 0 && at.x + at.w <= kit_.width &&
         at.y + at.h <= kit_.height;
}

}  // namespace

SizedPicture* SizedPictureAt(Sprite& sprite, const SDL_Rect& at, bool clipped) {
  if (!kit_.software || sprite.picture == nullptr || (at.w == sprite.w && at.h == sprite.h) ||
      at.w <= 0 || at.h <= 0 || (!clipped && !Inside(at))) {
    return nullptr;
  }
  const int key = at.w << 16 | at.h;
  if (auto found = sprite.sized.find(key); found != sprite.sized.end()) {
    return &found->second;
  }
  if (sprite.sized.size() >= kMostSizes) {
    return nullptr;
  }
  SizedPicture made = MakeSized(sprite, at.w, at.h);
  if (made.texture == nullptr) {
    return nullptr;
  }
  return &sprite.sized.emplace(key, std::move(made)).first->second;
}

SDL_Rect At(const SDL_FRect& to) {
  return {static_cast<int>(to.x), static_cast<int>(to.y), static_cast<int>(to.w),
          static_cast<int>(to.h)};
}

SDL_Texture* SizedCopy(Sprite& sprite, const SDL_FRect& to) {
  SizedPicture* sized = SizedPictureAt(sprite, At(to), false);
  return sized != nullptr ? sized->texture.get() : nullptr;
}

}  // namespace kitsdl
