#include "kit/sdl/text.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/fonts.h"
#include "platform/text.h"

namespace text {

namespace {

// Enough for every line of a screen; the score line, new every frame, cycles
// through the rest without growing it.
constexpr std::size_t kCacheSize = 16;

// What the game ships in DATA/font: the brush face cut down to the game's
// characters, and a face for the one it leaves blank (⇒). Each must draw its
// probe character, or it is taken for damaged.
struct ShippedFile {
  const char* name;
  Uint32 probe;
};
constexpr ShippedFile kShippedFace{"kouzan-gyosho-subset.ttf", 0x30D7};    // プ
constexpr ShippedFile kShippedFallback{"dejavu-sans-subset.ttf", 0x21D2};  // ⇒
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

struct Face {
  TTF_Font* fill = nullptr;
  TTF_Font* edge = nullptr;  // the same face with a 1-pixel outline, or null
  std::string file;
};

struct LoadedFont {
  Face main;
  // Faces found for characters the main face leaves blank, opened as needed.
  std::deque<Face> fallbacks;            // a deque: runs point into it while it grows
  std::unordered_set<Uint32> unmatched;  // blank here and found nowhere else: not asked again
  bool triedShippedFallback = false;
  // Faces already found for characters (0 the main face, n fallback n - 1):
  // asking a face about a glyph can mean loading it.
  std::unordered_map<Uint32, std::size_t> faceOf;
  int size = 0;
  int weight = 0;
  bool embolden = false;
  bool edged = false;
};

struct CachedLine {
  Line line;
  std::uint64_t lastUse = 0;
};

// The faces in the game's font folder, read at the first font that needs them.
struct Shipped {
  std::string folder;  // "" when the game named none
  bool read = false;
  Source face;  // not Found() when missing or damaged
  Source fallback;
};

std::vector<LoadedFont> fonts;
std::deque<std::vector<unsigned char>> fontBytes;  // faces opened from memory read from here
Shipped shipped;
std::unordered_map<std::string, CachedLine> cache;
bool caching = true;
std::uint64_t uses = 0;
Counters counters;

LoadedFont* FindFont(int handle) {
  if (handle < 0 || handle >= static_cast<int>(fonts.size())) {
    return nullptr;
  }
  LoadedFont& f = fonts[handle];
  return f.main.fill != nullptr ? &f : nullptr;
}

// A face the system found, its bytes (where it hands out no file) kept here.
Source Kept(platform::FontSource found) {
  Source source{found.file, nullptr, found.index, found.weight};
  if (!found.bytes.empty()) {
    source.bytes = &fontBytes.emplace_back(std::move(found.bytes));
  }
  return source;
}

TTF_Font* OpenFace(const Source& source, int size, bool embolden, int outline) {
  TTF_Font* font = nullptr;
  if (source.bytes != nullptr) {
    SDL_RWops* bytes =
        SDL_RWFromConstMem(source.bytes->data(), static_cast<int>(source.bytes->size()));
    font = TTF_OpenFontIndexRW(bytes, 1, size, source.index);
  } else if (!source.file.empty()) {
    font = TTF_OpenFontIndex(source.file.c_str(), size, source.index);
  }
  if (font != nullptr) {
    TTF_SetFontStyle(font, embolden ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    TTF_SetFontOutline(font, outline);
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

// A shipped face read whole, so that it is read once and never from a FIFO
// or a device; none when it is missing, and none, with a word on stderr, when
// it cannot be used.
Source ReadShipped(const ShippedFile& shippedFile) {
  const std::string file = shipped.folder + "/" + shippedFile.name;
  std::vector<unsigned char> bytes;
  const platform::ReadResult read =
      platform::ReadWholeRegularFile(platform::PathFromUtf8(file), bytes, kLargestFace);
  if (read.status == platform::ReadStatus::Missing) {
    return {};
  }
  if (read.status == platform::ReadStatus::Read) {
    Source source{file, &fontBytes.emplace_back(std::move(bytes))};
    TTF_Font* font = OpenFace(source, 20, false, 0);
    const bool draws = font != nullptr && DrawsCharacter(font, shippedFile.probe);
    if (font != nullptr) {
      TTF_CloseFont(font);
    }
    if (draws) {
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
  if (shipped.read || shipped.folder.empty()) {
    return;
  }
  shipped.read = true;
  shipped.face = ReadShipped(kShippedFace);
  shipped.fallback = ReadShipped(kShippedFallback);
}

// The named face when it is installed; then the brush face the game ships,
// the brush faces installed, and any face that has Japanese, so that no line
// ever shows empty boxes.
Source ChooseFace(const char* face, int weight) {
  using platform::FontNeed;
  static const char* const kBrushFaces[] = {"KouzanBrushFontGyousyo", "KouzanBrushFont"};
  if (auto found = platform::FindFont(face, weight, FontNeed::Family); found.Found()) {
    return Kept(std::move(found));
  }
  ReadShippedFaces();
  if (shipped.face.Found()) {
    return shipped.face;
  }
  for (const char* brush : kBrushFaces) {
    if (auto found = platform::FindFont(brush, weight, FontNeed::Family); found.Found()) {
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
  face.fill = OpenFace(source, font.size, font.embolden, 0);
  if (face.fill != nullptr && font.edged) {
    face.edge = OpenFace(source, font.size, font.embolden, 1);
  }
  return face;
}

// The face that draws the character: the font's own, else the fallback the
// game ships, else one the system finds for it, opened at the same size,
// weight and edge.
const Face& FaceFor(LoadedFont& font, Uint32 character) {
  if (auto known = font.faceOf.find(character); known != font.faceOf.end()) {
    return known->second == 0 ? font.main : font.fallbacks[known->second - 1];
  }
  if (DrawsCharacter(font.main.fill, character)) {
    font.faceOf.emplace(character, 0);
    return font.main;
  }
  for (std::size_t i = 0; i < font.fallbacks.size(); ++i) {
    if (DrawsCharacter(font.fallbacks[i].fill, character)) {
      font.faceOf.emplace(character, i + 1);
      return font.fallbacks[i];
    }
  }
  if (!font.triedShippedFallback) {
    font.triedShippedFallback = true;
    ReadShippedFaces();
    if (shipped.fallback.Found()) {
      const Face face = OpenFallback(font, shipped.fallback);
      if (face.fill != nullptr) {
        font.fallbacks.push_back(face);
        if (DrawsCharacter(face.fill, character)) {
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
  const Face face = OpenFallback(font, Kept(std::move(found)));
  if (face.fill == nullptr) {
    font.unmatched.insert(character);
    return font.main;
  }
  font.fallbacks.push_back(face);
  font.faceOf.emplace(character, font.fallbacks.size());
  return font.fallbacks.back();
}

Uint32 NextCharacter(const char*& p) {
  const auto lead = static_cast<unsigned char>(*p++);
  const int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
  Uint32 c = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 0; i < extra && (static_cast<unsigned char>(*p) & 0xC0) == 0x80; ++i) {
    c = c << 6 | (static_cast<unsigned char>(*p++) & 0x3F);
  }
  return c;
}

struct Run {
  const Face* face;
  std::string text;
  bool number = false;
};

bool IsDigit(Uint32 c) { return c >= '0' && c <= '9'; }

// The line cut where the face that draws it changes, and around each number:
// numbers are what changes from frame to frame, and the words around them are
// then rendered once and kept. Runs laid side by side draw the line as
// SDL_ttf draws it whole, and whole lines with many characters can be slow:
// SDL_ttf keeps each face's glyphs in 256 slots by glyph number, and two
// characters of a line that share a slot are drawn afresh (the edge stroked
// again) every time.
std::vector<Run> SplitIntoRuns(LoadedFont& font, const char* line) {
  std::vector<Run> runs;
  bool lastWasDigit = false;
  for (const char* p = line; *p != 0;) {
    const char* start = p;
    const Uint32 c = NextCharacter(p);
    const Face* face = &FaceFor(font, c);
    if (runs.empty() || runs.back().face != face || IsDigit(c) != lastWasDigit) {
      runs.push_back({face, "", IsDigit(c)});
    }
    lastWasDigit = IsDigit(c);
    runs.back().text.append(start, p);
  }
  return runs;
}

struct RunImage {
  SDL_Surface* fill = nullptr;
  SDL_Surface* edge = nullptr;  // null for a face without an edge
  std::uint64_t lastUse = 0;
};

// Rendered words: more than all the game's screens have.
constexpr std::size_t kRunCacheSize = 64;
std::unordered_map<std::string, RunImage> runCache;
std::uint64_t runUses = 0;

void FreeRunImage(RunImage& image) {
  SDL_FreeSurface(image.fill);
  SDL_FreeSurface(image.edge);
  image = RunImage{};
}

RunImage RenderRun(const Run& run, const SDL_Color& fillColour) {
  RunImage image;
  image.fill = TTF_RenderUTF8_Blended(run.face->fill, run.text.c_str(), fillColour);
  if (image.fill != nullptr && run.face->edge != nullptr) {
    image.edge = TTF_RenderUTF8_Blended(run.face->edge, run.text.c_str(), SDL_Color{0, 0, 0, 255});
  }
  return image;
}

// The run's images, from the cache (which keeps them) or freshly rendered
// (then `fresh` is true and the caller frees them). Numbers are rendered
// afresh, from digits SDL_ttf keeps: a score new every frame would otherwise
// fill the cache with numbers never drawn again.
RunImage GetRun(const Run& run, const SDL_Color& fillColour, bool& fresh) {
  fresh = !caching || run.number;
  if (fresh) {
    return RenderRun(run, fillColour);
  }
  char key[64];
  std::snprintf(key, sizeof key, "%p %02x%02x%02x\n", static_cast<void*>(run.face->fill),
                fillColour.r, fillColour.g, fillColour.b);
  const std::string fullKey = key + run.text;
  auto found = runCache.find(fullKey);
  if (found == runCache.end()) {
    if (runCache.size() >= kRunCacheSize) {
      auto oldest = std::min_element(runCache.begin(), runCache.end(), [](auto& a, auto& b) {
        return a.second.lastUse < b.second.lastUse;
      });
      FreeRunImage(oldest->second);
      runCache.erase(oldest);
    }
    found = runCache.emplace(fullKey, RenderRun(run, fillColour)).first;
  }
  found->second.lastUse = ++runUses;
  return found->second;
}

void DropRunCache() {
  for (auto& [key, image] : runCache) {
    FreeRunImage(image);
  }
  runCache.clear();
}

// The fill in its colour over its black edge. The colour is drawn in rather
// than applied as a modulation: unmodulated copies take SDL's fast blitter.
SDL_Surface* RenderLine(LoadedFont& font, const char* line, std::uint32_t colour) {
  ++counters.renders;
  const SDL_Color fillColour{static_cast<Uint8>(colour >> 16 & 0xFF),
                             static_cast<Uint8>(colour >> 8 & 0xFF),
                             static_cast<Uint8>(colour & 0xFF), 255};
  const std::vector<Run> runs = SplitIntoRuns(font, line);
  const int outline = font.edged ? 1 : 0;

  struct Piece {
    RunImage image;
    bool fresh;
    int x;
    int y;
  };
  std::vector<Piece> pieces;
  int ascent = 0;
  for (const Run& run : runs) {
    ascent = std::max(ascent, TTF_FontAscent(run.face->fill));
  }
  int width = 0;
  int height = 0;
  for (const Run& run : runs) {
    Piece piece{{}, false, width, ascent - TTF_FontAscent(run.face->fill)};
    piece.image = GetRun(run, fillColour, piece.fresh);
    if (piece.image.fill == nullptr) {
      if (piece.fresh) {
        FreeRunImage(piece.image);
      }
      continue;
    }
    width += piece.image.fill->w;
    height = std::max(height, piece.y + piece.image.fill->h);
    pieces.push_back(piece);
  }
  if (pieces.empty()) {
    return nullptr;
  }
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(
      0, width + 2 * outline, height + 2 * outline, 32, SDL_PIXELFORMAT_ARGB8888);
  for (Piece& piece : pieces) {  // the edges first: a run's edge may reach under its neighbour
    if (piece.image.edge != nullptr && surface != nullptr) {
      SDL_Rect at{piece.x, piece.y, 0, 0};
      SDL_SetSurfaceBlendMode(piece.image.edge, SDL_BLENDMODE_BLEND);
      SDL_BlitSurface(piece.image.edge, nullptr, surface, &at);
    }
  }
  for (Piece& piece : pieces) {
    if (surface != nullptr) {
      SDL_Rect at{piece.x + outline, piece.y + outline, 0, 0};
      // Over its edge the fill blends; alone it is copied, keeping its own alpha.
      SDL_SetSurfaceBlendMode(piece.image.fill,
                              outline > 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_BlitSurface(piece.image.fill, nullptr, surface, &at);
    }
    if (piece.fresh) {
      FreeRunImage(piece.image);
    }
  }
  return surface;
}

Line MakeLine(SDL_Renderer* renderer, LoadedFont& font, const char* line, std::uint32_t colour) {
  Line made;
  SDL_Surface* surface = RenderLine(font, line, colour);
  if (surface == nullptr) {
    return made;
  }
  made.texture = SDL_CreateTextureFromSurface(renderer, surface);
  ++counters.textureCreations;
  made.w = surface->w;
  made.h = surface->h;
  made.outline = font.edged ? 1 : 0;
  SDL_FreeSurface(surface);
  return made;
}

void EvictOldest() {
  auto oldest = std::min_element(cache.begin(), cache.end(), [](auto& a, auto& b) {
    return a.second.lastUse < b.second.lastUse;
  });
  SDL_DestroyTexture(oldest->second.line.texture);
  cache.erase(oldest);
}

void DropCache() {
  for (auto& [key, entry] : cache) {
    SDL_DestroyTexture(entry.line.texture);
  }
  cache.clear();
}

}  // namespace

void SetShippedFolder(const std::string& folder) {
  if (folder != shipped.folder) {
    shipped.folder = folder;
    shipped.read = false;
    shipped.face = {};
    shipped.fallback = {};
  }
}

int OpenFace(const char* face, int size, int thickness, bool edged) {
  if (TTF_WasInit() == 0) {
    return -1;
  }
  const int weight = thickness * 100;
  const Source source = ChooseFace(face, weight);
  if (!source.Found()) {
    return -1;
  }
  // As on the desktop the game came from: a bold weight asked of a face that
  // has none is emboldened, so the title's 1600 is as heavy as the face goes.
  constexpr int kSemiBold = 600;
  LoadedFont font;
  font.size = size;
  font.weight = weight;
  font.embolden = weight >= kSemiBold && source.weight < kSemiBold;
  font.edged = edged;
  font.main.file = source.file;
  font.main.fill = OpenFace(source, size, font.embolden, 0);
  if (font.main.fill == nullptr) {
    return -1;
  }
  if (font.edged) {
    font.main.edge = OpenFace(source, size, font.embolden, 1);
  }
  fonts.push_back(font);
  return static_cast<int>(fonts.size()) - 1;
}

bool IsFont(int font) { return FindFont(font) != nullptr; }

Line GetLine(SDL_Renderer* renderer, int font, const char* line, std::uint32_t colour) {
  LoadedFont* f = FindFont(font);
  if (f == nullptr) {
    return {};
  }
  if (!caching) {
    return MakeLine(renderer, *f, line, colour);
  }
  const std::string key = std::to_string(font) + ' ' + std::to_string(colour) + '\n' + line;
  auto found = cache.find(key);
  if (found == cache.end()) {
    if (cache.size() >= kCacheSize) {
      EvictOldest();
    }
    found = cache.emplace(key, CachedLine{MakeLine(renderer, *f, line, colour), 0}).first;
    found->second.line.cached = true;
  }
  found->second.lastUse = ++uses;
  return found->second.line;
}

void Release(Line& line) {
  if (!line.cached) {
    SDL_DestroyTexture(line.texture);
  }
  line = Line{};
}

void TrimPartialCharacter(char* line, int length) {
  int start = length;
  while (start > 0 && (static_cast<unsigned char>(line[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) {
    return;
  }
  const auto lead = static_cast<unsigned char>(line[start - 1]);
  const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length - (start - 1) < need) {
    line[start - 1] = 0;
  }
}

void CloseAll() {
  DropCache();
  DropRunCache();
  for (LoadedFont& f : fonts) {
    for (Face& face : f.fallbacks) {
      TTF_CloseFont(face.fill);
      TTF_CloseFont(face.edge);
    }
    TTF_CloseFont(f.main.fill);
    TTF_CloseFont(f.main.edge);
  }
  fonts.clear();
  fontBytes.clear();
  shipped = Shipped{};
  caching = true;
  uses = 0;
  runUses = 0;
  counters = Counters{};
}

Counters CountersNow() { return counters; }

void SetCache(bool on) {
  DropCache();
  DropRunCache();
  caching = on;
}

std::string FontFile(int font) {
  const LoadedFont* f = FindFont(font);
  return f != nullptr ? f->main.file : std::string();
}

std::vector<std::string> FallbackFiles(int font) {
  std::vector<std::string> files;
  if (const LoadedFont* f = FindFont(font); f != nullptr) {
    for (const Face& face : f->fallbacks) {
      files.push_back(face.file);
    }
  }
  return files;
}

}  // namespace text
