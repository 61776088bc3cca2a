/*
 * Reads one character's bits first and judges them last, so malformed non-empty text still yields
 * at least one byte to step over.
 */
#include "platform/utf8.h"

namespace platform::utf8 {

Character Decode(std::string_view text) {
  if (text.empty()) {
    return {};
  }
  const auto lead = static_cast<unsigned char>(text[0]);
  const int length = LengthFrom(text[0]);
  // Length 3 masks the lead with 0x0F: E2 82 AC builds 0x2, 0x82, then 0x20AC.
  Character c{length == 1 ? lead : lead & (0x3Fu >> (length - 1)), 1, false};
  while (c.bytes < length && static_cast<std::size_t>(c.bytes) < text.size() &&
         IsContinuation(text[c.bytes])) {
    c.code = c.code << 6 | (static_cast<unsigned char>(text[c.bytes]) & 0x3Fu);
    ++c.bytes;
  }
  // Indexed by length: C0 80 gives 0, under 0x80, so it is overlong.
  constexpr std::uint32_t kShortest[] = {0, 0, 0x80, 0x800, 0x10000};
  c.valid = c.bytes == length && !IsContinuation(text[0]) && lead < 0xF8 &&
            c.code >= kShortest[length] && c.code <= 0x10FFFF &&
            (c.code < 0xD800 || c.code > 0xDFFF);
  return c;
}

}  // namespace platform::utf8
