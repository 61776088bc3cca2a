// The one UTF-8 decoder: good characters of every length, and bad bytes read
// the way the faces, the lines and the abridged paths have always read them.
#include "platform/utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace {

using platform::utf8::Character;
using platform::utf8::Decode;
using platform::utf8::IsContinuation;
using platform::utf8::LengthFrom;

struct DecodeCase {
  const char* name;
  std::string_view text;
  std::uint32_t code;
  int bytes;
  bool valid;
};

class Utf8DecodeTest : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Utf8DecodeTest, ReadsTheFirstCharacter) {
  const DecodeCase& c = GetParam();
  const Character read = Decode(c.text);
  EXPECT_EQ(read.code, c.code);
  EXPECT_EQ(read.bytes, c.bytes);
  EXPECT_EQ(read.valid, c.valid);
}

using namespace std::string_view_literals;

INSTANTIATE_TEST_SUITE_P(
    Texts, Utf8DecodeTest,
    ::testing::Values(DecodeCase{"Empty", ""sv, 0, 0, false},
                      DecodeCase{"Ascii", "A"sv, 'A', 1, true},
                      DecodeCase{"AsciiBeforeMore", "AB"sv, 'A', 1, true},
                      DecodeCase{"NulInTheText", "\0A"sv, 0, 1, true},
                      DecodeCase{"TwoBytes", "\xC3\xA9"sv, 0xE9, 2, true},              // é
                      DecodeCase{"ThreeBytes", "\xE3\x81\x82"sv, 0x3042, 3, true},      // あ
                      DecodeCase{"FullWidth", "\xEF\xBC\x81!"sv, 0xFF01, 3, true},      // ！
                      DecodeCase{"FourBytes", "\xF0\x9F\x98\x80"sv, 0x1F600, 4, true},  // 😀
                      DecodeCase{"Largest", "\xF4\x8F\xBF\xBF"sv, 0x10FFFF, 4, true},
                      DecodeCase{"OneContinuationTooMany", "\xC3\xA9\xA9"sv, 0xE9, 2, true},
                      // Cut short by the text's end, or by a byte that begins another
                      // character: what was read, and no more.
                      DecodeCase{"CutShortByTheEnd", "\xE3\x81"sv, 0xC1, 2, false},
                      DecodeCase{"LeadAlone", "\xE3"sv, 0x03, 1, false},
                      DecodeCase{"CutShortByAnother",
                                 "\xE3\x81"
                                 "A"sv,
                                 0xC1, 2, false},
                      DecodeCase{"CutShortByANul", "\xF0\x9F\0\x80"sv, 0x1F, 2, false},
                      // A continuation byte out of place stands alone, as its own value.
                      DecodeCase{"StrayContinuation", "\x80"sv, 0x80, 1, false},
                      DecodeCase{"StrayContinuationRun", "\xBF\x80"sv, 0xBF, 1, false},
                      // Longer than needed: read whole, the value as the bits say.
                      DecodeCase{"OverlongSlash", "\xC0\xAF"sv, 0x2F, 2, false},
                      DecodeCase{"OverlongThree", "\xE0\x80\xAF"sv, 0x2F, 3, false},
                      DecodeCase{"OverlongFour", "\xF0\x80\x80\xAF"sv, 0x2F, 4, false},
                      DecodeCase{"Surrogate", "\xED\xA0\x80"sv, 0xD800, 3, false},
                      DecodeCase{"BeyondUnicode", "\xF4\x90\x80\x80"sv, 0x110000, 4, false},
                      // Bytes from F8 up begin no character; they are read as four-byte leads.
                      DecodeCase{"LeadF8", "\xF8\x88\x80\x80"sv, 0x8000, 4, false},
                      DecodeCase{"LeadFFAlone", "\xFF"sv, 0x07, 1, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8LengthTest, TheLeadSaysHowLongItsCharacterIs) {
  struct Row {
    unsigned char lead;
    int length;
    bool continuation;
  };
  const Row rows[] = {{0x00, 1, false}, {0x41, 1, false}, {0x7F, 1, false}, {0x80, 1, true},
                      {0xBF, 1, true},  {0xC0, 2, false}, {0xDF, 2, false}, {0xE0, 3, false},
                      {0xEF, 3, false}, {0xF0, 4, false}, {0xF7, 4, false}, {0xFF, 4, false}};
  for (const Row& row : rows) {
    const auto byte = static_cast<char>(row.lead);
    EXPECT_EQ(LengthFrom(byte), row.length) << std::hex << int{row.lead};
    EXPECT_EQ(IsContinuation(byte), row.continuation) << std::hex << int{row.lead};
  }
}

// A text read to its end character by character takes every byte once.
TEST(Utf8WalkTest, ATextIsReadToItsEndOneCharacterAtATime) {
  std::string_view rest = "プルモッカ！:SCORE:9(+60/秒) ⇒ \xE3\x81";
  const std::uint32_t expected[] = {0x30D7, 0x30EB, 0x30E2, 0x30C3, 0x30AB, 0xFF01, ':', 'S', 'C',
                                    'O',    'R',    'E',    ':',    '9',    '(',    '+', '6', '0',
                                    '/',    0x79D2, ')',    ' ',    0x21D2, ' ',    0xC1};
  std::size_t n = 0;
  while (!rest.empty()) {
    const Character c = Decode(rest);
    ASSERT_LT(n, std::size(expected));
    EXPECT_EQ(c.code, expected[n]) << "character " << n;
    rest.remove_prefix(c.bytes);
    ++n;
  }
  EXPECT_EQ(n, std::size(expected));
}

}  // namespace
