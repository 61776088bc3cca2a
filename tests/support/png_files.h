// PNG files made byte by byte, for the sprite loader's tests: pictures of
// zeros whose image data inflates to as much as asked, more than their
// size holds or exactly that, cheaply (258 zeros in 13 bits).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace pngfiles {

using Bytes = std::vector<unsigned char>;

inline void PutBig32(Bytes& bytes, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) {
    bytes.push_back(static_cast<unsigned char>(value >> shift));
  }
}

inline std::uint32_t Crc32(const unsigned char* at, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= at[i];
    for (int k = 0; k < 8; ++k) {
      crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
  }
  return ~crc;
}

inline void PutChunk(Bytes& png, const char* type, const Bytes& data) {
  PutBig32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t typed = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBig32(png, Crc32(png.data() + typed, png.size() - typed));
}

// Bits first to last into bytes, lowest bit first, as deflate packs them.
class BitWriter {
 public:
  // A Huffman code goes out from its highest bit.
  void Code(std::uint32_t code, int length) {
    for (int i = length - 1; i >= 0; --i) {
      Bit(code >> i & 1);
    }
  }
  void Value(std::uint32_t value, int length) {
    for (int i = 0; i < length; ++i) {
      Bit(value >> i & 1);
    }
  }
  Bytes Done() { return std::move(bytes_); }

 private:
  void Bit(std::uint32_t bit) {
    if (used_ == 0) {
      bytes_.push_back(0);
    }
    bytes_.back() = static_cast<unsigned char>(bytes_.back() | bit << used_);
    used_ = (used_ + 1) % 8;
  }
  Bytes bytes_;
  int used_ = 0;
};

// A zlib stream of `zeros` zero bytes in one block of the fixed codes, or in
// stored blocks; its check sum right, so that a decoder takes it whole.
inline Bytes DeflatedZeros(std::uint64_t zeros, bool stored = false) {
  Bytes out = {0x78, 0x01};
  if (stored) {
    std::uint64_t left = zeros;
    do {
      const auto n = static_cast<std::uint16_t>(left < 65535 ? left : 65535);
      left -= n;
      out.push_back(left == 0 ? 1 : 0);
      for (std::uint16_t v : {n, static_cast<std::uint16_t>(~n)}) {
        out.push_back(static_cast<unsigned char>(v));
        out.push_back(static_cast<unsigned char>(v >> 8));
      }
      out.insert(out.end(), n, 0);
    } while (left > 0);
  } else {
    BitWriter bits;
    bits.Value(1, 1);  // the last block
    bits.Value(1, 2);  // of the fixed codes
    std::uint64_t left = zeros;
    if (left > 0) {
      bits.Code(0x30, 8);  // a literal 0
      --left;
    }
    for (; left >= 258; left -= 258) {
      bits.Code(0xC5, 8);  // length 258
      bits.Code(0, 5);     // distance 1
    }
    for (; left > 0; --left) {
      bits.Code(0x30, 8);
    }
    bits.Code(0, 7);  // the block's end
    const Bytes packed = bits.Done();
    out.insert(out.end(), packed.begin(), packed.end());
  }
  PutBig32(out, static_cast<std::uint32_t>(zeros % 65521) << 16 | 1);  // Adler-32 of zeros
  return out;
}

// The bytes a w x h picture's rows hold, each with its filter byte.
inline std::uint64_t RowBytes(std::uint32_t w, std::uint32_t h, int bitsPerPixel) {
  return std::uint64_t{h} * (1 + (std::uint64_t{w} * bitsPerPixel + 7) / 8);
}

struct Picture {
  std::uint32_t w = 1;
  std::uint32_t h = 1;
  unsigned char depth = 8;
  unsigned char colour = 6;  // RGBA
  unsigned char interlace = 0;
};

// A PNG of `picture` whose image data is `stream`, cut into IDAT chunks of
// `chunk` bytes.
inline Bytes Png(const Picture& picture, const Bytes& stream, std::size_t chunk = 1 << 20) {
  Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBig32(header, picture.w);
  PutBig32(header, picture.h);
  for (unsigned char b : {picture.depth, picture.colour, static_cast<unsigned char>(0),
                          static_cast<unsigned char>(0), picture.interlace}) {
    header.push_back(b);
  }
  PutChunk(png, "IHDR", header);
  if (picture.colour == 3) {
    PutChunk(png, "PLTE", Bytes(6, 0));  // black twice
  }
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    const std::size_t n = stream.size() - at < chunk ? stream.size() - at : chunk;
    PutChunk(png, "IDAT",
             Bytes(stream.begin() + static_cast<std::ptrdiff_t>(at),
                   stream.begin() + static_cast<std::ptrdiff_t>(at + n)));
  }
  PutChunk(png, "IEND", {});
  return png;
}

// A black, clear w x h RGBA picture whose data inflates to `extra` bytes more
// than its rows hold.
inline Bytes ZerosPng(std::uint32_t w, std::uint32_t h, std::uint64_t extra = 0) {
  return Png({w, h}, DeflatedZeros(RowBytes(w, h, 32) + extra));
}

}  // namespace pngfiles
