#include "kit/sdl/lines.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/sdl/digit_runs.h"
#include "kit/sdl/faces.h"
#include "kit/sdl/present.h"
#include "kit/sdl/unscaled_draw.h"
#include "platform/utf8.h"

namespace text {

namespace {

// Enough for every line of a screen; the score line, new every frame, cycles
// through the rest without growing it.
constexpr std::size_t kCacheSize = 16;

struct CachedLine {
  Owned<SDL_Texture> texture;
  Owned<SDL_Surface> picture;
  int w = 0;
  int h = 0;
  int outline = 0;
  std::uint64_t lastUse = 0;
};

std::unordered_map<std::string, CachedLine> cache;
bool caching = true;
std::uint64_t uses = 0;
Counters counters;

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
  for (std::string_view rest = line; !rest.empty();) {
    const platform::utf8::Character c = platform::utf8::Decode(rest);
    const Face* face = &FaceFor(font, c.code);
    if (runs.empty() || runs.back().face != face || IsDigit(c.code) != lastWasDigit) {
      runs.push_back({face, "", IsDigit(c.code)});
    }
    lastWasDigit = IsDigit(c.code);
    runs.back().text.append(rest.substr(0, c.bytes));
    rest.remove_prefix(c.bytes);
  }
  return runs;
}

struct RunImage {
  Owned<SDL_Surface> fill;
  Owned<SDL_Surface> edge;  // null for a face without an edge
  std::uint64_t lastUse = 0;
};

// A run's pixels: the cache's, or its own when rendered afresh.
struct RunPixels {
  SDL_Surface* fill = nullptr;
  SDL_Surface* edge = nullptr;
  RunImage own;
};

// Rendered words: more than all the game's screens have.
constexpr std::size_t kRunCacheSize = 64;
std::unordered_map<std::string, RunImage> runCache;
std::uint64_t runUses = 0;

RunImage RenderRun(const Run& run, const SDL_Color& fillColour) {
  RunImage image;
  if (run.number) {
    image.fill = RenderDigits(run.face->fill.get(), run.text, fillColour);
    if (image.fill != nullptr && run.face->edge != nullptr) {
      image.edge = RenderDigits(run.face->edge.get(), run.text, SDL_Color{0, 0, 0, 255});
    }
    if (image.fill != nullptr && (run.face->edge == nullptr || image.edge != nullptr)) {
      return image;
    }
  }
  image.fill.reset(TTF_RenderUTF8_Blended(run.face->fill.get(), run.text.c_str(), fillColour));
  if (image.fill != nullptr && run.face->edge != nullptr) {
    image.edge.reset(
        TTF_RenderUTF8_Blended(run.face->edge.get(), run.text.c_str(), SDL_Color{0, 0, 0, 255}));
  }
  return image;
}

// The run's images, from the cache or freshly rendered. Numbers are put
// together afresh from their glyphs: a score new every frame would otherwise
// fill the cache with numbers never drawn again. Nothing the line being drawn
// uses is evicted for it: `lineStart` is the first use of that line.
RunPixels GetRun(const Run& run, const SDL_Color& fillColour, std::uint64_t lineStart) {
  const auto oldest = [] {
    return std::min_element(runCache.begin(), runCache.end(),
                            [](auto& a, auto& b) { return a.second.lastUse < b.second.lastUse; });
  };
  const bool full = runCache.size() >= kRunCacheSize;
  if (!caching || run.number || (full && oldest()->second.lastUse > lineStart)) {
    RunPixels fresh;
    fresh.own = RenderRun(run, fillColour);
    fresh.fill = fresh.own.fill.get();
    fresh.edge = fresh.own.edge.get();
    return fresh;
  }
  char key[64];
  std::snprintf(key, sizeof key, "%p %02x%02x%02x\n", static_cast<void*>(run.face->fill.get()),
                fillColour.r, fillColour.g, fillColour.b);
  const std::string fullKey = key + run.text;
  auto found = runCache.find(fullKey);
  if (found == runCache.end()) {
    if (full) {
      runCache.erase(oldest());
    }
    found = runCache.emplace(fullKey, RenderRun(run, fillColour)).first;
  }
  found->second.lastUse = ++runUses;
  return RunPixels{found->second.fill.get(), found->second.edge.get(), {}};
}

// The fill in its colour over its black edge. The colour is drawn in rather
// than applied as a modulation: unmodulated copies take SDL's fast blitter.
Owned<SDL_Surface> RenderLine(LoadedFont& font, const char* line, std::uint32_t colour) {
  ++counters.renders;
  const SDL_Color fillColour{static_cast<Uint8>(colour >> 16 & 0xFF),
                             static_cast<Uint8>(colour >> 8 & 0xFF),
                             static_cast<Uint8>(colour & 0xFF), 255};
  const std::vector<Run> runs = SplitIntoRuns(font, line);
  const int outline = font.edged ? 1 : 0;

  struct Piece {
    RunPixels pixels;
    int x;
    int y;
  };
  std::vector<Piece> pieces;
  int ascent = 0;
  for (const Run& run : runs) {
    ascent = std::max(ascent, TTF_FontAscent(run.face->fill.get()));
  }
  int width = 0;
  int height = 0;
  const std::uint64_t lineStart = runUses;
  for (const Run& run : runs) {
    Piece piece{GetRun(run, fillColour, lineStart), width,
                ascent - TTF_FontAscent(run.face->fill.get())};
    if (piece.pixels.fill == nullptr) {
      continue;
    }
    width += piece.pixels.fill->w;
    height = std::max(height, piece.y + piece.pixels.fill->h);
    pieces.push_back(std::move(piece));
  }
  if (pieces.empty()) {
    return nullptr;
  }
  Owned<SDL_Surface> surface(SDL_CreateRGBSurfaceWithFormat(
      0, width + 2 * outline, height + 2 * outline, 32, SDL_PIXELFORMAT_ARGB8888));
  if (surface == nullptr) {
    return nullptr;
  }
  for (Piece& piece : pieces) {  // the edges first: a run's edge may reach under its neighbour
    if (piece.pixels.edge != nullptr &&
        !kitsdl::BlendOnto(piece.pixels.edge, surface.get(), piece.x, piece.y)) {
      SDL_Rect at{piece.x, piece.y, 0, 0};
      SDL_SetSurfaceBlendMode(piece.pixels.edge, SDL_BLENDMODE_BLEND);
      SDL_BlitSurface(piece.pixels.edge, nullptr, surface.get(), &at);
    }
  }
  for (Piece& piece : pieces) {
    SDL_Rect at{piece.x + outline, piece.y + outline, 0, 0};
    // Over its edge the fill blends; alone it is copied, keeping its own alpha.
    if (outline > 0 && kitsdl::BlendOnto(piece.pixels.fill, surface.get(), at.x, at.y)) {
      continue;
    }
    SDL_SetSurfaceBlendMode(piece.pixels.fill,
                            outline > 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_BlitSurface(piece.pixels.fill, nullptr, surface.get(), &at);
  }
  return surface;
}

Line MakeLine(SDL_Renderer* renderer, LoadedFont& font, const char* line, std::uint32_t colour,
              bool texture) {
  Line made;
  Owned<SDL_Surface> surface = RenderLine(font, line, colour);
  if (surface != nullptr && present::Canvas() != nullptr &&
      surface->format->format != present::PictureFormat()) {
    // In the canvas's order, for SDL's quick blend (the browser's canvas).
    surface.reset(SDL_ConvertSurfaceFormat(surface.get(), present::PictureFormat(), 0));
  }
  if (surface == nullptr) {
    return made;
  }
  const bool keepPicture = present::Canvas() != nullptr;
  if (texture || !keepPicture) {
    made.own.reset(SDL_CreateTextureFromSurface(renderer, surface.get()));
    ++counters.textureCreations;
    made.texture = made.own.get();
  }
  if (keepPicture) {
    made.ownPicture = std::move(surface);
    made.picture = made.ownPicture.get();
  }
  made.w = made.picture != nullptr ? made.picture->w : surface->w;
  made.h = made.picture != nullptr ? made.picture->h : surface->h;
  made.outline = font.edged ? 1 : 0;
  return made;
}

void EvictOldest() {
  cache.erase(std::min_element(cache.begin(), cache.end(), [](auto& a, auto& b) {
    return a.second.lastUse < b.second.lastUse;
  }));
}

}  // namespace

bool IsFont(int font) { return FindFont(font) != nullptr; }

Line GetLine(SDL_Renderer* renderer, int font, const char* line, std::uint32_t colour,
             bool texture) {
  LoadedFont* f = FindFont(font);
  if (f == nullptr) {
    return {};
  }
  if (!caching) {
    return MakeLine(renderer, *f, line, colour, texture);
  }
  const std::string key = std::to_string(font) + ' ' + std::to_string(colour) + '\n' + line;
  auto found = cache.find(key);
  if (found == cache.end()) {
    if (cache.size() >= kCacheSize) {
      EvictOldest();
    }
    Line made = MakeLine(renderer, *f, line, colour, texture);
    found = cache
                .emplace(key, CachedLine{std::move(made.own), std::move(made.ownPicture), made.w,
                                         made.h, made.outline, 0})
                .first;
  }
  CachedLine& cached = found->second;
  cached.lastUse = ++uses;
  if (texture && cached.texture == nullptr && cached.picture != nullptr) {
    cached.texture.reset(SDL_CreateTextureFromSurface(renderer, cached.picture.get()));
    ++counters.textureCreations;
  }
  return Line{cached.texture.get(), nullptr, cached.picture.get(), nullptr, cached.w, cached.h,
              cached.outline};
}

void Prepare(int font, const char* line, std::uint32_t colour) {
  if (LoadedFont* f = FindFont(font); f != nullptr) {
    for (const Run& run : SplitIntoRuns(*f, line)) {
      if (run.number) {
        PrepareDigits(run.face->fill.get());
        PrepareDigits(run.face->edge.get());
      }
    }
    RenderLine(*f, line, colour);
  }
}

void TrimPartialCharacter(char* line, int length) {
  int start = length;
  while (start > 0 && platform::utf8::IsContinuation(line[start - 1])) {
    --start;
  }
  if (start == 0) {
    return;
  }
  if (length - (start - 1) < platform::utf8::LengthFrom(line[start - 1])) {
    line[start - 1] = 0;
  }
}

void CloseAll() {
  cache.clear();
  runCache.clear();
  ForgetDigits();
  CloseFaces();
  caching = true;
  uses = 0;
  runUses = 0;
  counters = Counters{};
}

Counters CountersNow() { return counters; }

void SetCache(bool on) {
  cache.clear();
  runCache.clear();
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
