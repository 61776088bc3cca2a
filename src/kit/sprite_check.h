// Whether a file may be a sprite, read from its bytes before any decoder
// sees them. Plain C++, no SDL: the kit hands it the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "kit/screen_fit.h"

namespace kit {

// Why the bytes cannot be a sprite for a field of `field` pixels; "" when
// they may be one (the decoder may still find them damaged). Refused: what
// is not a PNG picture; a picture wider or taller than the field's longer
// side, which it could never show and which would be slow to load and to
// draw; and image data that inflates to more than the picture's declared
// size holds (its rows, each with its filter byte), which the decoder would
// otherwise inflate for as long as the data goes on.
std::string RefusedSprite(const unsigned char* bytes, std::size_t size, Size field);

// The bytes a PNG's rows hold, filter bytes included, for a w x h picture of
// `bitsPerPixel`, interlaced (Adam7) or not.
std::uint64_t PngImageBytes(std::uint32_t w, std::uint32_t h, int bitsPerPixel, bool interlaced);

}  // namespace kit
