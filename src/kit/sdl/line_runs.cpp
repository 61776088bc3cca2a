#include "kit/sdl/line_runs.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "kit/sdl/digit_runs.h"
#include "kit/sdl/unscaled_draw.h"
#include "platform/utf8.h"

namespace text {

namespace {

bool IsDigit(Uint32 c) { return c >= '0' && c <= '9'; }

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

}  // namespace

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

// The run's images, from the cache or freshly rendered. Numbers are put
// together afresh from their glyphs: a score new every frame would otherwise
// fill the cache with numbers never drawn again. Nothing the line being drawn
// uses is evicted for it: `lineStart` is the first use of that line.
RunPixels GetRun(const Run& run, const SDL_Color& fillColour, std::uint64_t lineStart,
                 bool cached) {
  const auto oldest = [] {
    return std::min_element(runCache.begin(), runCache.end(),
                            [](auto& a, auto& b) { return a.second.lastUse < b.second.lastUse; });
  };
  const bool full = runCache.size() >= kRunCacheSize;
  if (!cached || run.number || (full && oldest()->second.lastUse > lineStart)) {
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

// The pieces' edges, then their fills, onto the line within its columns
// [from, to): the edges first, as a run's edge may reach under its
// neighbour. Every pixel is the same whether the line is put together whole
// or a band of its columns alone, once cleared as a new line is.
void Assemble(std::vector<Piece>& pieces, SDL_Surface* line, int outline, int from, int to) {
  Owned<SDL_Surface> band;
  SDL_Surface* onto = line;
  if (from > 0 || to < line->w) {
    band.reset(SDL_CreateRGBSurfaceWithFormatFrom(static_cast<Uint8*>(line->pixels) + from * 4,
                                                  to - from, line->h, 32, line->pitch,
                                                  SDL_PIXELFORMAT_ARGB8888));
    if (band == nullptr) {
      return;
    }
    onto = band.get();
  }
  for (Piece& piece : pieces) {
    SDL_Rect at{piece.x - from, piece.y, 0, 0};
    if (piece.pixels.edge != nullptr && !kitsdl::BlendOnto(piece.pixels.edge, onto, at.x, at.y)) {
      SDL_SetSurfaceBlendMode(piece.pixels.edge, SDL_BLENDMODE_BLEND);
      SDL_BlitSurface(piece.pixels.edge, nullptr, onto, &at);
    }
  }
  for (Piece& piece : pieces) {
    SDL_Rect at{piece.x - from + outline, piece.y + outline, 0, 0};
    // Over its edge the fill blends; alone it is copied, keeping its own alpha.
    if (outline > 0 && kitsdl::BlendOnto(piece.pixels.fill, onto, at.x, at.y)) {
      continue;
    }
    SDL_SetSurfaceBlendMode(piece.pixels.fill,
                            outline > 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    SDL_BlitSurface(piece.pixels.fill, nullptr, onto, &at);
  }
}

std::uint64_t RunUses() { return runUses; }

void ForgetRuns() {
  runCache.clear();
  runUses = 0;
}

}  // namespace text
