// The system's font faces through GDI (Windows).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <cwchar>

#include "platform/fonts.h"
#include "platform/utf16.h"

namespace platform {

namespace {

// The first face GDI lists for the name and character set; an empty name
// lists every family. Faces for vertical writing (named "@...") are skipped.
std::wstring ListedFace(const std::wstring& name, BYTE charset, HDC dc) {
  LOGFONTW want{};
  want.lfCharSet = charset;
  wcsncpy(want.lfFaceName, name.c_str(), LF_FACESIZE - 1);
  std::wstring found;
  EnumFontFamiliesExW(
      dc, &want,
      [](const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM out) -> int {
        if (font->lfFaceName[0] == L'@') {
          return 1;
        }
        *reinterpret_cast<std::wstring*>(out) = font->lfFaceName;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  return found;
}

constexpr DWORD Tag(const char (&t)[5]) {
  return static_cast<DWORD>(static_cast<unsigned char>(t[0])) |
         static_cast<DWORD>(static_cast<unsigned char>(t[1])) << 8 |
         static_cast<DWORD>(static_cast<unsigned char>(t[2])) << 16 |
         static_cast<DWORD>(static_cast<unsigned char>(t[3])) << 24;
}

std::vector<unsigned char> Table(HDC dc, DWORD tag) {
  const DWORD size = GetFontData(dc, tag, 0, nullptr, 0);
  if (size == GDI_ERROR || size == 0) {
    return {};
  }
  std::vector<unsigned char> bytes(size);
  if (GetFontData(dc, tag, 0, bytes.data(), size) != size) {
    return {};
  }
  return bytes;
}

std::uint32_t Big32(const std::vector<unsigned char>& b, std::size_t at) {
  return at + 4 > b.size() ? 0
                           : static_cast<std::uint32_t>(b[at]) << 24 | b[at + 1] << 16 |
                                 b[at + 2] << 8 | b[at + 3];
}

// Which member of a collection GDI selected: the one whose name table is the
// selected face's.
int MemberOf(const std::vector<unsigned char>& collection, const std::vector<unsigned char>& name) {
  const std::uint32_t members = Big32(collection, 8);
  for (std::uint32_t member = 0; member < members && member < 1024; ++member) {
    const std::uint32_t face = Big32(collection, 12 + 4 * member);
    const std::uint32_t tables = Big32(collection, face + 2) >> 16;
    for (std::uint32_t t = 0; t < tables; ++t) {
      const std::size_t record = face + 12 + 16 * static_cast<std::size_t>(t);
      if (Big32(collection, record) != 0x6e616d65) {  // 'name'
        continue;
      }
      const std::uint32_t offset = Big32(collection, record + 8);
      const std::uint32_t length = Big32(collection, record + 12);
      if (length == name.size() && offset + static_cast<std::size_t>(length) <= collection.size() &&
          std::memcmp(collection.data() + offset, name.data(), length) == 0) {
        return static_cast<int>(member);
      }
    }
  }
  return 0;
}

}  // namespace

// GDI hands out the face's bytes rather than a file. CreateFontW never fails
// and quietly substitutes another face, so the face is first looked up by name.
FontSource FindFont(const char* family, int weight, FontNeed need, char32_t character) {
  FontSource found;
  HDC dc = CreateCompatibleDC(nullptr);
  if (dc == nullptr) {
    return found;
  }
  std::wstring face;
  BYTE charset = DEFAULT_CHARSET;
  switch (need) {
    case FontNeed::Family:
      if (family != nullptr && family[0] != '\0') {
        face = ListedFace(os::Wide(family), DEFAULT_CHARSET, dc);
      }
      break;
    case FontNeed::Japanese:
    case FontNeed::Character:
      charset = SHIFTJIS_CHARSET;
      face = ListedFace(L"", SHIFTJIS_CHARSET, dc);
      break;
    case FontNeed::Anything:
      face = ListedFace(L"Segoe UI", DEFAULT_CHARSET, dc);
      if (face.empty()) {
        face = ListedFace(L"", ANSI_CHARSET, dc);
      }
      break;
  }
  if (!face.empty()) {
    LOGFONTW want{};
    want.lfHeight = -64;
    want.lfWeight = weight;
    want.lfCharSet = charset;
    want.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    want.lfQuality = ANTIALIASED_QUALITY;
    wcsncpy(want.lfFaceName, face.c_str(), LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&want);
    HGDIOBJ previous = SelectObject(dc, font);
    bool fits = true;
    if (need == FontNeed::Character) {
      // One UTF-16 unit only: GDI looks up no characters beyond the first plane.
      WORD glyph = 0xffff;
      const wchar_t unit = static_cast<wchar_t>(character);
      fits = character <= 0xffff &&
             GetGlyphIndicesW(dc, &unit, 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 &&
             glyph != 0xffff;
    }
    if (fits) {
      found.bytes = Table(dc, Tag("ttcf"));
      if (!found.bytes.empty()) {
        found.index = MemberOf(found.bytes, Table(dc, Tag("name")));
      } else {
        found.bytes = Table(dc, 0);
      }
      TEXTMETRICW metrics{};
      if (GetTextMetricsW(dc, &metrics)) {
        found.weight = static_cast<int>(metrics.tmWeight);
      }
    }
    SelectObject(dc, previous);
    DeleteObject(font);
  }
  DeleteDC(dc);
  return found;
}

}  // namespace platform
