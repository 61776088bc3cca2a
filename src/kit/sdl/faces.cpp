#include "kit/sdl/faces.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/complaints.h"
#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/utf8.h"

namespace text {

namespace {

constexpr std::size_t kLargestFace = 64 * 1024 * 1024;

// A face to open: from bytes in memory when it has them (they outlive every
// face opened from them), else from its file.
struct Source {
  std::string file;  // what FontFile tells
  const std::vector<unsigned char>* bytes = nullptr;
  int index = 0;
  int weight = 400;
  bool Found() const { return !file.empty() || bytes != nullptr; }
};

// The faces in the game's font folder, read at the first font that needs them.
struct Shipped {
  bool read = false;
  Source face;  // not Found() when missing or damaged
  Source fallback;
};

kit::FontPlan plan;
std::vector<LoadedFont> fonts;
std::deque<std::vector<unsigned char>> fontBytes;  // faces opened from memory read from here
Shipped shipped;

// A face the system found, its bytes (where it hands out no file) kept here.
Source Kept(platform::FontSource found) {
  Source source{found.file, nullptr, found.index, found.weight};
  if (!found.bytes.empty()) {
    source.bytes = &fontBytes.emplace_back(std::move(found.bytes));
  }
  return source;
}

Owned<TTF_Font> Open(const Source& source, int size, bool embolden, int outline) {
  Owned<TTF_Font> font;
  if (source.bytes != nullptr) {
    SDL_RWops* bytes =
        SDL_RWFromConstMem(source.bytes->data(), static_cast<int>(source.bytes->size()));
    font.reset(TTF_OpenFontIndexRW(bytes, 1, size, source.index));
  } else if (!source.file.empty()) {
    font.reset(TTF_OpenFontIndex(source.file.c_str(), size, source.index));
  }
  if (font != nullptr) {
    TTF_SetFontStyle(font.get(), embolden ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    TTF_SetFontOutline(font.get(), outline);
  }
  return font;
}

// Whether the face draws something for the character. A face may list a
// character and still leave it empty (the brush face's ⇒ is blank).
bool DrawsCharacter(TTF_Font* font, Uint32 character) {
  if (character == ' ' || character == 0x3000) {
    return true;  // spaces are meant to be blank
  }
  int minX = 0;
  int maxX = 0;
  int minY = 0;
  int maxY = 0;
  int advance = 0;
  return TTF_GlyphIsProvided32(font, character) != 0 &&
         TTF_GlyphMetrics32(font, character, &minX, &maxX, &minY, &maxY, &advance) == 0 &&
         maxX > minX && maxY > minY;
}

bool DrawsAll(TTF_Font* font, const std::string& text) {
  for (std::string_view rest = text.c_str(); !rest.empty();) {
    const platform::utf8::Character c = platform::utf8::Decode(rest);
    if (!DrawsCharacter(font, c.code)) {
      return false;
    }
    rest.remove_prefix(c.bytes);
  }
  return true;
}

// A shipped face read whole, so that it is read once and never from a FIFO
// or a device; none when it is missing, and none, with a word on stderr, when
// it cannot be used.
Source ReadShipped(const kit::ShippedFace& shippedFace) {
  if (shippedFace.file.empty()) {
    return {};
  }
  const std::string file = plan.folder + "/" + shippedFace.file;
  std::vector<unsigned char> bytes;
  const platform::ReadResult read =
      platform::ReadWholeRegularFile(platform::PathFromUtf8(file), bytes, kLargestFace);
  if (read.status == platform::ReadStatus::Missing) {
    return {};
  }
  if (read.status == platform::ReadStatus::Read) {
    Source source{file, &fontBytes.emplace_back(std::move(bytes))};
    const Owned<TTF_Font> font = Open(source, 20, false, 0);
    if (font != nullptr && DrawsAll(font.get(), shippedFace.mustDraw)) {
      return source;
    }
    fontBytes.pop_back();
  }
  const std::string problem = read.status == platform::ReadStatus::Unreadable
                                  ? read.problem
                                  : file + " is not a face the game can draw with";
  platform::Complain(problem + "; the system's faces stand in for it");
  return {};
}

void ReadShippedFaces() {
  if (shipped.read || plan.folder.empty()) {
    return;
  }
  shipped.read = true;
  shipped.face = ReadShipped(plan.face);
  shipped.fallback = ReadShipped(plan.fallback);
}

// The named face when it is installed; then the face the game ships, the
// families the plan names, and any face that has Japanese, so that no line
// ever shows empty boxes.
Source ChooseFace(const char* face, int weight) {
  using platform::FontNeed;
  if (auto found = platform::FindFont(face, weight, FontNeed::Family); found.Found()) {
    return Kept(std::move(found));
  }
  ReadShippedFaces();
  if (shipped.face.Found()) {
    return shipped.face;
  }
  for (const std::string& family : plan.families) {
    if (auto found = platform::FindFont(family.c_str(), weight, FontNeed::Family); found.Found()) {
      return Kept(std::move(found));
    }
  }
  if (auto found = platform::FindFont(nullptr, weight, FontNeed::Japanese); found.Found()) {
    return Kept(std::move(found));
  }
  return Kept(platform::FindFont(face, weight, FontNeed::Anything));
}

Face OpenFallback(const LoadedFont& font, const Source& source) {
  Face face;
  face.file = source.file;
  face.fill = Open(source, font.size, font.embolden, 0);
  if (face.fill != nullptr && font.edged) {
    face.edge = Open(source, font.size, font.embolden, 1);
  }
  return face;
}

}  // namespace

void SetPlan(const kit::FontPlan& newPlan) {
  plan = newPlan;
  shipped = Shipped{};
}

int OpenFont(const char* face, int size, int thickness, bool edged) {
  if (TTF_WasInit() == 0) {
    return -1;
  }
  const int weight = thickness * 100;
  const Source source = ChooseFace(face, weight);
  if (!source.Found()) {
    return -1;
  }
  // A bold weight asked of a face that has none is emboldened, so the title's
  // 1600 is as heavy as the face goes; kept on purpose (see docs/FIXED.md).
  LoadedFont font;
  font.size = size;
  font.weight = weight;
  font.embolden = weight >= plan.emboldenFrom && source.weight < plan.emboldenFrom;
  font.edged = edged;
  font.main.file = source.file;
  font.main.fill = Open(source, size, font.embolden, 0);
  if (font.main.fill == nullptr) {
    return -1;
  }
  if (font.edged) {
    font.main.edge = Open(source, size, font.embolden, 1);
  }
  fonts.push_back(std::move(font));
  return static_cast<int>(fonts.size()) - 1;
}

LoadedFont* FindFont(int handle) {
  if (handle < 0 || handle >= static_cast<int>(fonts.size())) {
    return nullptr;
  }
  LoadedFont& f = fonts[handle];
  return f.main.fill != nullptr ? &f : nullptr;
}

const Face& FaceFor(LoadedFont& font, Uint32 character) {
  if (auto known = font.faceOf.find(character); known != font.faceOf.end()) {
    return known->second == 0 ? font.main : font.fallbacks[known->second - 1];
  }
  if (DrawsCharacter(font.main.fill.get(), character)) {
    font.faceOf.emplace(character, 0);
    return font.main;
  }
  for (std::size_t i = 0; i < font.fallbacks.size(); ++i) {
    if (DrawsCharacter(font.fallbacks[i].fill.get(), character)) {
      font.faceOf.emplace(character, i + 1);
      return font.fallbacks[i];
    }
  }
  if (!font.triedShippedFallback) {
    font.triedShippedFallback = true;
    ReadShippedFaces();
    if (shipped.fallback.Found()) {
      Face face = OpenFallback(font, shipped.fallback);
      if (face.fill != nullptr) {
        font.fallbacks.push_back(std::move(face));
        if (DrawsCharacter(font.fallbacks.back().fill.get(), character)) {
          font.faceOf.emplace(character, font.fallbacks.size());
          return font.fallbacks.back();
        }
      }
    }
  }
  if (font.unmatched.count(character) != 0) {
    return font.main;
  }
  platform::FontSource found =
      platform::FindFont(nullptr, font.weight, platform::FontNeed::Character, character);
  if (!found.Found() || (!found.file.empty() && found.file == font.main.file)) {
    font.unmatched.insert(character);
    return font.main;
  }
  Face face = OpenFallback(font, Kept(std::move(found)));
  if (face.fill == nullptr) {
    font.unmatched.insert(character);
    return font.main;
  }
  font.fallbacks.push_back(std::move(face));
  font.faceOf.emplace(character, font.fallbacks.size());
  return font.fallbacks.back();
}

void CloseFaces() {
  fonts.clear();
  fontBytes.clear();
  shipped = Shipped{};
  plan = kit::FontPlan{};
}

}  // namespace text
