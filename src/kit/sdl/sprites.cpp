// Sprites from PNG files: only a regular file, checked from its bytes before
// the picture library decodes it, and stored in the order of colours the
// software renderer blends fastest.
#include "kit/sdl/sprites.h"

#include <SDL.h>
#include <SDL_image.h>

#include <cstdio>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/sdl/messages.h"
#include "kit/sdl/present.h"
#include "kit/sprite_check.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/complaints.h"
#include "platform/paths.h"

using namespace kitsdl;

namespace kitsdl {

Sprite* FindSprite(int handle) {
  if (handle < 0 || handle >= static_cast<int>(kit_.sprites.size())) {
    return nullptr;
  }
  Sprite& s = kit_.sprites[handle];
  return s.texture != nullptr ? &s : nullptr;
}

}  // namespace kitsdl

int LoadSprite(const char* path) {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  // Only a regular file: a FIFO or a device would block the loader for ever.
  constexpr std::size_t kLargestSprite = 64 * 1024 * 1024;
  Owned<SDL_Surface> surface;
  std::vector<unsigned char> bytes;
  const platform::ReadResult read =
      platform::ReadWholeRegularFile(platform::PathFromUtf8(path), bytes, kLargestSprite);
  std::string refused;
  if (read.status == platform::ReadStatus::Read) {
    refused = kit::RefusedSprite(bytes.data(), read.bytes, {kit_.width, kit_.height});
  }
  std::string libraryWords;  // libpng's own lines: told after the game's, not before
  if (read.status == platform::ReadStatus::Read && refused.empty()) {
    libraryWords = platform::HoldStandardError([&] {
      surface.reset(IMG_LoadTyped_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(read.bytes)),
                                     1, "PNG"));
    });
  }
  Sprite sprite;
  const Uint32 format = present::PictureFormat();
  if (surface != nullptr && kit_.software && format != SDL_PIXELFORMAT_ARGB8888) {
    // In the canvas's order: drawn unscaled it then takes SDL's quick blend.
    surface.reset(SDL_ConvertSurfaceFormat(surface.get(), format, 0));
  }
  if (surface != nullptr) {
    sprite.texture.reset(SDL_CreateTextureFromSurface(kit_.renderer.get(), surface.get()));
    sprite.w = surface->w;
    sprite.h = surface->h;
    if (kit_.software) {
      sprite.picture.reset(SDL_ConvertSurfaceFormat(surface.get(), format, 0));
    }
  }
  if (sprite.texture == nullptr) {
    const std::string why = read.status == platform::ReadStatus::Missing ? "the file is missing"
                            : read.status == platform::ReadStatus::Unreadable ? read.problem
                            : !refused.empty()
                                ? refused
                                : std::string("not a picture the game can use: ") + SDL_GetError();
    Fail(std::string("cannot load ") + path + " (" + why + "). " + platform::RepairAdvice(false));
    std::fputs(libraryWords.c_str(), stderr);
    return -1;
  }
  std::fputs(libraryWords.c_str(), stderr);
  kit_.sprites.push_back(std::move(sprite));
  return static_cast<int>(kit_.sprites.size()) - 1;
}
