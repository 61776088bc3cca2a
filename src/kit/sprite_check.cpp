/*
 * Decides whether a PNG held in memory may be used as a sprite, by reading its header and counting
 * what its compressed image data unpacks to, without storing a pixel. RefusedSprite checks
 * signature and size, gathers the IDAT chunks as Spans into the caller's bytes, and works out with
 * PngImageBytes how much a picture of that shape holds. InflatedBytes then walks the deflate
 * stream through Bits, building Huffman codes with MakeCode and reading them with Decode, and
 * stops soon after the count passes that amount. An empty string means no objection; anything else
 * is the reason for refusal.
 */
#include "kit/sprite_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace kit {

namespace {

std::uint32_t BigEndian32(const unsigned char* at) {
  return std::uint32_t{at[0]} << 24 | std::uint32_t{at[1]} << 16 | std::uint32_t{at[2]} << 8 |
         at[3];
}

// A view of one chunk's data; it owns nothing, so the file's bytes must outlive it.
struct Span {
  const unsigned char* at;
  std::size_t size;
};

// The image data's bits, lowest first, across its IDAT chunks. Past the end
// it gives zeros and says so.
class Bits {
 public:
  // Keeps a reference, not a copy: the vector must outlive this object and stay unchanged.
  explicit Bits(const std::vector<Span>& parts) : parts_(parts) {}

  std::uint32_t Take(int n) {
    while (held_ < n) {
      // Each new byte goes above the bits still held, so the oldest bits stay lowest. The largest
      // request here is 16 bits, which leaves the 64-bit buffer ample room.
      buffer_ |= std::uint64_t{NextByte()} << held_;
      held_ += 8;
    }
    const auto value = static_cast<std::uint32_t>(buffer_ & ((std::uint64_t{1} << n) - 1));
    buffer_ >>= n;
    held_ -= n;
    return value;
  }

  // To the next byte, for a stored block.
  void Align() {
    // Bytes enter the buffer whole, so the remainder by 8 is what is left of the byte being read.
    buffer_ >>= held_ % 8;
    held_ -= held_ % 8;
  }

  void Skip(std::uint32_t bytes) {
    for (; bytes > 0 && held_ > 0; --bytes) {
      Take(8);
    }
    // Moves chunk by chunk rather than byte by byte; an empty chunk gives n = 0 and is stepped
    // over.
    while (bytes > 0 && part_ < parts_.size()) {
      const std::size_t n = std::min<std::size_t>(bytes, parts_[part_].size - at_);
      at_ += n;
      bytes -= static_cast<std::uint32_t>(n);
      if (at_ == parts_[part_].size) {
        ++part_;
        at_ = 0;
      }
    }
    ended_ = ended_ || bytes > 0;
  }

  bool Ended() const { return ended_; }

 private:
  unsigned char NextByte() {
    // A loop, not a single test, because several empty chunks may follow each other.
    while (part_ < parts_.size() && at_ == parts_[part_].size) {
      ++part_;
      at_ = 0;
    }
    if (part_ == parts_.size()) {
      ended_ = true;
      return 0;
    }
    return parts_[part_].at[at_++];
  }

  const std::vector<Span>& parts_;
  std::size_t part_ = 0;
  std::size_t at_ = 0;
  std::uint64_t buffer_ = 0;
  int held_ = 0;
  bool ended_ = false;
};

constexpr int kLongestCode = 15;

// A canonical Huffman code: how many codes of each length, and the symbols
// in the order of their codes.
struct Code {
  // Slot 0 counts the symbols that have no code; Decode starts at length 1 and passes it by.
  std::array<int, kLongestCode + 1> count{};
  std::vector<int> symbol;
};

// False for lengths that cannot make a code (more codes than bits allow).
bool MakeCode(const int* lengths, int n, Code& code) {
  code.count.fill(0);
  for (int s = 0; s < n; ++s) {
    ++code.count[lengths[s]];
  }
  // Codes still free at each length: every extra bit doubles them, and those used are taken off.
  // Three codes of length 1 give 2 - 3 = -1 and are refused. Codes left over at the end are
  // accepted, and Decode answers -1 when it meets one.
  int left = 1;
  for (int len = 1; len <= kLongestCode; ++len) {
    left = left * 2 - code.count[len];
    if (left < 0) {
      return false;
    }
  }
  // Where each length's symbols begin in the symbol list. Lengths {2, 1, 2} give first[1] = 0 and
  // first[2] = 1, so the list becomes {1, 0, 2}: shorter codes first, equal lengths in symbol
  // order.
  std::array<int, kLongestCode + 2> first{};
  for (int len = 1; len <= kLongestCode; ++len) {
    first[len + 1] = first[len] + code.count[len];
  }
  code.symbol.assign(static_cast<std::size_t>(n), 0);
  for (int s = 0; s < n; ++s) {
    if (lengths[s] != 0) {
      code.symbol[static_cast<std::size_t>(first[lengths[s]]++)] = s;
    }
  }
  return true;
}

// The next symbol, or -1 for a code that is not in it.
int Decode(Bits& bits, const Code& code) {
  // Here `first` is the lowest code of the current length and `index` the place of its symbol.
  // With lengths {2, 1, 2}, the bit 0 gives symbol 1 at once; bits 1, 1 reach length 2 with value
  // 3, first 2 and index 1, so symbol[1 + 3 - 2] = 2.
  int value = 0;
  int first = 0;
  int index = 0;
  for (int len = 1; len <= kLongestCode; ++len) {
    // Huffman codes arrive highest bit first, unlike the other fields, so they are taken one bit
    // at a time.
    value |= static_cast<int>(bits.Take(1));
    const int count = code.count[len];
    if (value - count < first) {
      return code.symbol[static_cast<std::size_t>(index + value - first)];
    }
    index += count;
    first = (first + count) * 2;
    value *= 2;
  }
  return -1;
}

constexpr std::array<int, 29> kLengthBase = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                             15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                             67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                              2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
// There is no table of base distances: a copy's distance doesn't change how much it adds, but its
// extra bits must still be consumed to stay in step.
constexpr std::array<int, 30> kDistanceExtra = {0, 0, 0,  0,  1,  1,  2,  2,  3,  3,
                                                4, 4, 5,  5,  6,  6,  7,  7,  8,  8,
                                                9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// How many bytes a zlib stream inflates to, counted without keeping them:
// stops as soon as it is past `limit`. Data it cannot read ends the count
// where it stands, as it ends the decoder.
std::uint64_t InflatedBytes(Bits& bits, std::uint64_t limit) {
  const std::uint32_t method = bits.Take(8);
  const std::uint32_t flags = bits.Take(8);
  // Deflate is method 8, the two header bytes must make a multiple of 31 (0x789C = 30876 = 31 *
  // 996), and a stream asking for a preset dictionary is not read.
  if ((method & 0x0F) != 8 || (method << 8 | flags) % 31 != 0 || (flags & 0x20) != 0) {
    return 0;
  }
  std::uint64_t out = 0;
  Code lengths;
  Code distances;
  for (bool last = false; !last && out <= limit && !bits.Ended();) {
    last = bits.Take(1) != 0;
    const std::uint32_t type = bits.Take(2);
    if (type == 0) {
      bits.Align();
      const std::uint32_t n = bits.Take(16);
      // A stored block gives its length twice, the second time with its bits inverted.
      if (bits.Take(16) != (~n & 0xFFFF)) {
        return out;
      }
      out += n;
      bits.Skip(n);
      continue;
    }
    std::array<int, 288 + 30> lens{};  // the literals' and lengths', then the distances'
    if (type == 1) {
      // The fixed code has its lengths set by the format and sends no tables.
      std::fill(lens.begin(), lens.begin() + 144, 8);
      std::fill(lens.begin() + 144, lens.begin() + 256, 9);
      std::fill(lens.begin() + 256, lens.begin() + 280, 7);
      std::fill(lens.begin() + 280, lens.begin() + 288, 8);
      std::fill(lens.begin() + 288, lens.end(), 5);
    } else if (type == 2) {
      const int literals = static_cast<int>(bits.Take(5)) + 257;
      const int distanceCodes = static_cast<int>(bits.Take(5)) + 1;
      const int codeLengths = static_cast<int>(bits.Take(4)) + 4;
      static constexpr std::array<int, 19> kOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                     11, 4,  12, 3, 13, 2, 14, 1, 15};
      std::array<int, 19> codeLens{};
      // Lengths not sent stay 0, meaning that symbol has no code.
      for (int i = 0; i < codeLengths; ++i) {
        codeLens[static_cast<std::size_t>(kOrder[static_cast<std::size_t>(i)])] =
            static_cast<int>(bits.Take(3));
      }
      Code lengthCode;
      // The 5-bit fields can ask for up to 288 and 32; these bounds keep `run` and the copies into
      // `lens` within their arrays.
      if (literals > 286 || distanceCodes > 30 || !MakeCode(codeLens.data(), 19, lengthCode)) {
        return out;
      }
      // Both lists in one run, the distances' straight after the literals'.
      std::array<int, 286 + 30> run{};
      const int total = literals + distanceCodes;
      for (int i = 0; i < total && !bits.Ended();) {
        const int symbol = Decode(bits, lengthCode);
        int repeat = 1;
        int len = symbol;
        // Symbol 16 repeats the length before it, so it can't come first.
        if (symbol < 0 || (symbol == 16 && i == 0)) {
          return out;
        }
        if (symbol == 16) {
          len = run[static_cast<std::size_t>(i - 1)];
          repeat = 3 + static_cast<int>(bits.Take(2));
        } else if (symbol == 17) {
          len = 0;
          repeat = 3 + static_cast<int>(bits.Take(3));
        } else if (symbol == 18) {
          len = 0;
          repeat = 11 + static_cast<int>(bits.Take(7));
        }
        // Checked before writing, since a repeat can reach up to 138 places on.
        if (i + repeat > total) {
          return out;
        }
        for (; repeat > 0; --repeat) {
          run[static_cast<std::size_t>(i++)] = len;
        }
      }
      std::copy(run.begin(), run.begin() + literals, lens.begin());
      std::copy(run.begin() + literals, run.begin() + total, lens.begin() + 288);
    } else {
      return out;
    }
    if (!MakeCode(lens.data(), 288, lengths) || !MakeCode(lens.data() + 288, 30, distances)) {
      return out;
    }
    for (;;) {
      const int symbol = Decode(bits, lengths);
      // Past the end the bits are zeros that may still decode to a symbol, so Ended is asked too.
      if (symbol < 0 || bits.Ended()) {
        return out;
      }
      if (symbol < 256) {
        ++out;
      } else if (symbol == 256) {
        break;
      } else {
        const auto k = static_cast<std::size_t>(symbol - 257);
        // The fixed code also has symbols 286 and 287, which stand for no length.
        if (k >= kLengthBase.size()) {
          return out;
        }
        // Symbol 266 gives k = 9: base 13 plus one extra bit, so 13 or 14 bytes.
        out += static_cast<std::uint64_t>(kLengthBase[k]) + bits.Take(kLengthExtra[k]);
        const int distance = Decode(bits, distances);
        if (distance < 0 || distance >= static_cast<int>(kDistanceExtra.size())) {
          return out;
        }
        bits.Take(kDistanceExtra[static_cast<std::size_t>(distance)]);
      }
      // Tested after each symbol, so one block cannot run on far past the limit.
      if (out > limit) {
        return out;
      }
    }
  }
  return out;
}

// Bits per pixel for a PNG colour type and bit depth; the most any can take
// when the pair is not one (the decoder refuses it).
int BitsPerPixel(int colour, int depth) {
  const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
  return depth >= 1 && depth <= 16 ? channels * depth : 64;
}

}  // namespace

std::uint64_t PngImageBytes(std::uint32_t w, std::uint32_t h, int bitsPerPixel, bool interlaced) {
  const auto rows = [bitsPerPixel](std::uint64_t across, std::uint64_t down) {
    // Each row has a filter byte before its pixels, which are rounded up to whole bytes: 10 pixels
    // of 1 bit take 1 + 2 = 3. A pass with no columns has no rows, hence no filter bytes either.
    return across == 0 ? 0 : down * (1 + (across * bitsPerPixel + 7) / 8);
  };
  if (!interlaced) {
    return rows(w, h);
  }
  // Adam7's seven passes: where each starts, and its steps.
  static constexpr int kPasses[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                        {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
  std::uint64_t total = 0;
  for (const auto& pass : kPasses) {
    // Rounds up the pixels a pass takes. For width 5, the pass starting at 4 with step 8 has (5 -
    // 4 + 7) / 8 = 1 column; at width 4 the test gives 0 and keeps the unsigned subtraction from
    // wrapping.
    const std::uint64_t across =
        w > static_cast<std::uint32_t>(pass[0]) ? (w - pass[0] + pass[2] - 1) / pass[2] : 0;
    const std::uint64_t down =
        h > static_cast<std::uint32_t>(pass[1]) ? (h - pass[1] + pass[3] - 1) / pass[3] : 0;
    total += rows(across, down);
  }
  return total;
}

std::string RefusedSprite(const unsigned char* bytes, std::size_t size, Size field) {
  static constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (size == 0) {
    return "the file is empty";
  }
  // The signature, then the first chunk: IHDR, its 13 bytes.
  if (size < 33 || std::memcmp(bytes, kSignature, 8) != 0 ||
      std::memcmp(bytes + 12, "IHDR", 4) != 0) {
    return "not a PNG picture";
  }
  const std::uint32_t w = BigEndian32(bytes + 16);
  const std::uint32_t h = BigEndian32(bytes + 20);
  // Both sides are held to the field's longer one, so a 640 x 480 field also takes a 480 x 640
  // picture.
  const auto side = static_cast<std::uint32_t>(std::max({field.w, field.h, 1}));
  if (w == 0 || h == 0) {
    return "not a PNG picture";
  }
  if (w > side || h > side) {
    return std::to_string(w) + " x " + std::to_string(h) + " pixels, more than the " +
           std::to_string(field.w) + " x " + std::to_string(field.h) + " field can show";
  }
  std::vector<Span> data;
  for (std::size_t at = 8; size - at >= 12;) {
    const std::uint32_t length = BigEndian32(bytes + at);
    // Compared by subtraction so that a huge length can't overflow a sum. It also keeps `at`
    // within `size`, which the loop's own subtraction relies on. A chunk cut short ends the list.
    if (length > size - at - 12) {
      break;
    }
    if (std::memcmp(bytes + at + 4, "IDAT", 4) == 0) {
      data.push_back({bytes + at + 8, length});
    } else if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) {
      break;
    }
    at += 12 + std::size_t{length};
  }
  // Depth, colour type and interlacing sit at fixed places in IHDR, within the 33 bytes already
  // required.
  const std::uint64_t holds =
      PngImageBytes(w, h, BitsPerPixel(bytes[25], bytes[24]), bytes[28] != 0);
  Bits bits(data);
  // Too little or unreadable data isn't refused here, just a count above what the pixels need: 2 x
  // 1 pixels of 24 bits hold 7 bytes, so an eighth refuses the picture.
  if (InflatedBytes(bits, holds) > holds) {
    return "its image data inflates to more than its " + std::to_string(w) + " x " +
           std::to_string(h) + " pixels hold";
  }
  return "";
}

}  // namespace kit
