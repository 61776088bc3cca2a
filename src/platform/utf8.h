// UTF-8, a character at a time. The game's texts and paths are UTF-8; what
// reads them takes bad bytes as they come instead of refusing the text, so
// the decoder says what it read and whether that was a valid character, and
// leaves the rest to its caller.
#pragma once

#include <cstdint>
#include <string_view>

namespace platform::utf8 {

// A byte that carries on a character begun before it (10xxxxxx).
constexpr bool IsContinuation(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// How many bytes a character takes by its first byte's high bits: 2, 3 or 4
// (any byte from F0 up counts as 4), else 1 (ASCII, and a continuation byte
// out of place, which stands alone).
constexpr int LengthFrom(char lead) {
  const auto byte = static_cast<unsigned char>(lead);
  return byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
}

struct Character {
  // The bits its bytes carry, put together also when they make no valid
  // character.
  std::uint32_t code = 0;
  // The bytes read: the first, then the continuation bytes that follow it, up
  // to LengthFrom(first). Fewer when the text ends or another character
  // begins before that (cut short).
  int bytes = 0;
  // Whole, in its shortest form, and a Unicode scalar value (not a
  // surrogate, at most U+10FFFF).
  bool valid = false;
};

// The character `text` begins with; nothing read (0 bytes) from empty text.
Character Decode(std::string_view text);

}  // namespace platform::utf8
