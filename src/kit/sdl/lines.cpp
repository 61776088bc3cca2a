/*
 * Turns a line of text in a font and colour into pixels or a texture and keeps up to sixteen such
 * lines for later frames. GetLine looks a line up by font, colour and text; on a miss MakeLine
 * first tries to reuse the pixels of an earlier line that differs in its numbers alone, and
 * otherwise has the whole line put together from its runs. The cache owns the finished pictures,
 * while the kept lines hold just the layout and number pixels, tied to a cache entry by its key.
 * Whatever drops or takes over a cache entry must therefore leave the kept line able to notice.
 * All of this is shared state without locking, emptied by CloseAll.
 */
#include "kit/sdl/lines.h"

#include <SDL_ttf.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "kit/sdl/digit_runs.h"
#include "kit/sdl/faces.h"
#include "kit/sdl/line_runs.h"
#include "kit/sdl/present.h"
#include "kit/sdl/unscaled_draw.h"
#include "platform/utf8.h"

namespace text {

namespace {

// Enough for every line of a screen; the score line, new every frame, cycles
// through the rest without growing it.
constexpr std::size_t kCacheSize = 16;

// Both pointers stay null for a line that could not be rendered; that entry is cached too, so it
// is not tried again until it is evicted.
struct CachedLine {
  Owned<SDL_Texture> texture;
  Owned<SDL_Surface> picture;
  int w = 0;
  int h = 0;
  int outline = 0;
  // The value of `uses` when the line was last asked for; the smallest is evicted first.
  std::uint64_t lastUse = 0;
};

std::unordered_map<std::string, CachedLine> cache;
bool caching = true;
std::uint64_t uses = 0;
Counters counters;

// The line last put together with numbers in it in a font and colour, kept
// in the cache under `key`: the score line, new every frame, is the last one
// with only its number's columns put together again, where its runs take the
// same boxes.
struct KeptPiece {
  std::string text;
  const TTF_Font* face = nullptr;  // its face's fill, open until the kit's end
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  // Zero when the run has no edge, which RenderLineAgain compares against.
  int edgeW = 0;
  int edgeH = 0;
  RunImage number;  // a number's own pixels, drawn again while it stays the same
};
struct KeptLine {
  std::string key;
  const TTF_Font* font = nullptr;  // the font's main fill: fonts move as more open
  std::uint32_t colour = 0;
  std::vector<KeptPiece> pieces;
};
// One line per font and colour. Past four, the one that was added first goes, however lately it
// was used.
constexpr std::size_t kKeptLines = 4;
std::vector<KeptLine> keptLines;

// The pointer reaches into `keptLines`, so it is good until a line is added or erased there.
KeptLine* KeptFor(const LoadedFont& font, std::uint32_t colour) {
  for (KeptLine& k : keptLines) {
    if (k.font == font.main.fill.get() && k.colour == colour) {
      return &k;
    }
  }
  return nullptr;
}

// Moves a number's own surfaces out of the piece, so it comes after Assemble. A word's pixels are
// not kept here: GetRun supplies them again.
KeptPiece KeepPiece(const Run& run, Piece& piece) {
  KeptPiece k;
  k.text = run.text;
  k.face = run.face->fill.get();
  k.x = piece.x;
  k.y = piece.y;
  k.w = piece.pixels.fill->w;
  k.h = piece.pixels.fill->h;
  if (piece.pixels.edge != nullptr) {
    k.edgeW = piece.pixels.edge->w;
    k.edgeH = piece.pixels.edge->h;
  }
  if (run.number) {
    k.number = std::move(piece.pixels.own);
  }
  return k;
}

// Red is the high byte: 0xFF8000 gives 255, 128, 0, with full alpha.
SDL_Color ColourOf(std::uint32_t colour) {
  return SDL_Color{static_cast<Uint8>(colour >> 16 & 0xFF), static_cast<Uint8>(colour >> 8 & 0xFF),
                   static_cast<Uint8>(colour & 0xFF), 255};
}

// The fill in its colour over its black edge. The colour is drawn in rather
// than applied as a modulation: unmodulated copies take SDL's fast blitter.
// With `key`, the line's in the cache, it is kept to be put together again.
Owned<SDL_Surface> RenderLine(LoadedFont& font, const char* line, std::uint32_t colour,
                              const std::string* key = nullptr) {
  ++counters.renders;
  const SDL_Color fillColour = ColourOf(colour);
  const std::vector<Run> runs = SplitIntoRuns(font, line);
  const int outline = font.edged ? 1 : 0;

  std::vector<Piece> pieces;
  std::vector<const Run*> piecesRuns;
  int ascent = 0;
  // The tallest ascent has to be known before any run is placed, so that all share one baseline:
  // with ascents 20 and 17, the second run starts at y = 3.
  for (const Run& run : runs) {
    ascent = std::max(ascent, TTF_FontAscent(run.face->fill.get()));
  }
  int width = 0;
  int height = 0;
  // Runs used from here on get a later use than this, which keeps GetRun from evicting pixels that
  // earlier pieces still point to.
  const std::uint64_t lineStart = RunUses();
  for (const Run& run : runs) {
    Piece piece{GetRun(run, fillColour, lineStart, caching), width,
                ascent - TTF_FontAscent(run.face->fill.get())};
    // A run that fails to render takes no width, and the rest of the line closes up.
    if (piece.pixels.fill == nullptr) {
      continue;
    }
    width += piece.pixels.fill->w;
    height = std::max(height, piece.y + piece.pixels.fill->h);
    pieces.push_back(std::move(piece));
    piecesRuns.push_back(&run);
  }
  if (pieces.empty()) {
    return nullptr;
  }
  // Room for the edge on both sides: fills 30, 12 and 20 wide with an outline of 1 make a surface
  // 64 wide.
  Owned<SDL_Surface> surface(SDL_CreateRGBSurfaceWithFormat(
      0, width + 2 * outline, height + 2 * outline, 32, SDL_PIXELFORMAT_ARGB8888));
  if (surface == nullptr) {
    return nullptr;
  }
  Assemble(pieces, surface.get(), outline, 0, surface->w);
  const bool numbers = std::any_of(runs.begin(), runs.end(), [](auto& r) { return r.number; });
  // With a run skipped, the pieces would no longer match the runs by index, as RenderLineAgain
  // needs them to.
  if (key != nullptr && numbers && pieces.size() == runs.size()) {
    KeptLine* slot = KeptFor(font, colour);
    if (slot == nullptr) {
      if (keptLines.size() >= kKeptLines) {
        keptLines.erase(keptLines.begin());
      }
      slot = &keptLines.emplace_back();
    }
    KeptLine& kept = *slot;
    kept = KeptLine{*key, font.main.fill.get(), colour, {}};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      kept.pieces.push_back(KeepPiece(*piecesRuns[i], pieces[i]));
    }
  }
  return surface;
}

// The kept line's pixels taken from the cache and its changed numbers'
// columns put together again; null where the line is not the kept one with
// other numbers in the same boxes.
Owned<SDL_Surface> RenderLineAgain(LoadedFont& font, const char* line, std::uint32_t colour,
                                   const std::string& key) {
  KeptLine* slot = KeptFor(font, colour);
  if (slot == nullptr) {
    return nullptr;
  }
  KeptLine& kept = *slot;
  auto previous = cache.find(kept.key);
  // The entry may have been evicted since. One with a texture is left alone, as taking its picture
  // erases the whole entry.
  if (previous == cache.end() || previous->second.picture == nullptr ||
      previous->second.texture != nullptr) {
    return nullptr;
  }
  const std::vector<Run> runs = SplitIntoRuns(font, line);
  if (runs.size() != kept.pieces.size()) {
    return nullptr;
  }
  // Faces, word texts and the places of numbers must all match. Nothing has been altered yet, so a
  // refusal here leaves the kept line whole.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const KeptPiece& k = kept.pieces[i];
    if (runs[i].face->fill.get() != k.face || runs[i].number != (k.number.fill != nullptr) ||
        (!runs[i].number && runs[i].text != k.text)) {
      return nullptr;
    }
  }
  const SDL_Color fillColour = ColourOf(colour);
  const int outline = font.edged ? 1 : 0;
  SDL_Surface* picture = previous->second.picture.get();
  std::vector<Piece> pieces;
  // An empty span to begin with, widened by each changed number.
  int from = picture->w;
  int to = 0;
  const std::uint64_t lineStart = RunUses();
  // A number drawn into the kept one's pixels leaves the kept line spoilt
  // for every other way than this one.
  const auto spoilt = [&] {
    // `slot`, `kept` and `k` no longer refer to the kept line after this, so callers return at
    // once. The old picture is still untouched in the cache.
    keptLines.erase(keptLines.begin() + (slot - keptLines.data()));
    return nullptr;
  };
  for (std::size_t i = 0; i < runs.size(); ++i) {
    KeptPiece& k = kept.pieces[i];
    const Run& run = runs[i];
    const bool changed = run.number && run.text != k.text;
    Piece piece{{}, k.x, k.y};
    // Unchanged numbers are needed too, since their edges may reach into the columns being
    // redrawn.
    if (run.number && !changed) {
      piece.pixels = RunPixels{k.number.fill.get(), k.number.edge.get(), {}};
    } else if (changed &&
               RenderDigitsInto(run.face->fill.get(), run.text, fillColour, k.number.fill.get())) {
      if (k.number.edge != nullptr &&
          !RenderDigitsInto(run.face->edge.get(), run.text, SDL_Color{0, 0, 0, 255},
                            k.number.edge.get())) {
        return spoilt();
      }
      k.text = run.text;
      piece.pixels = RunPixels{k.number.fill.get(), k.number.edge.get(), {}};
    } else {
      piece.pixels = GetRun(run, fillColour, lineStart, caching);
    }
    const SDL_Surface* fill = piece.pixels.fill;
    const SDL_Surface* edge = piece.pixels.edge;
    // Any other size would shift the runs after it. If "99" becomes a wider "100", the line is
    // rendered whole instead.
    if (fill == nullptr || fill->w != k.w || fill->h != k.h || (edge != nullptr) != (k.edgeW > 0) ||
        (edge != nullptr && (edge->w != k.edgeW || edge->h != k.edgeH))) {
      return spoilt();
    }
    // A number at x = 40 with a fill 30 wide, an edge 32 wide and an outline of 1 gives columns 40
    // up to, but not including, 72.
    if (changed) {
      from = std::min(from, k.x);
      to = std::max(to, k.x + std::max(k.edgeW, k.w + 2 * outline));
    }
    pieces.push_back(std::move(piece));
  }
  ++counters.renders;
  // From here the old line is gone from the cache and its surface becomes the new line's.
  Owned<SDL_Surface> surface = std::move(previous->second.picture);
  cache.erase(previous);
  from = std::max(0, from);
  to = std::min(surface->w, to);
  // The old digits must be cleared first, or the new ones would blend over them. Four bytes a
  // pixel holds because MakeLine asks for this path with ARGB8888 alone.
  if (from < to) {
    for (int y = 0; y < surface->h; ++y) {
      std::memset(static_cast<Uint8*>(surface->pixels) + y * surface->pitch + from * 4, 0,
                  static_cast<std::size_t>(to - from) * 4);
    }
    Assemble(pieces, surface.get(), outline, from, to);
  }
  // Numbers rendered afresh replace the kept pixels; those reused or drawn in place have nothing
  // of their own to move.
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (runs[i].number && pieces[i].pixels.own.fill != nullptr) {
      kept.pieces[i].text = runs[i].text;
      kept.pieces[i].number = std::move(pieces[i].pixels.own);
    }
  }
  // GetLine stores the returned surface under this key, which is where the next call looks for it.
  kept.key = key;
  return surface;
}

Line MakeLine(SDL_Renderer* renderer, LoadedFont& font, const char* line, std::uint32_t colour,
              bool texture, const std::string* key = nullptr) {
  Line made;
  // Kept lines are the canvas's own pixels, without a texture made of them.
  const bool keep = key != nullptr && !texture && present::Canvas() != nullptr &&
                    present::PictureFormat() == SDL_PIXELFORMAT_ARGB8888;
  Owned<SDL_Surface> surface;
  if (keep) {
    surface = RenderLineAgain(font, line, colour, *key);
  }
  if (surface == nullptr) {
    surface = RenderLine(font, line, colour, keep ? key : nullptr);
  }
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
  // `surface` is empty once its pixels have moved to the picture, so the size comes from whichever
  // holds them.
  made.w = made.picture != nullptr ? made.picture->w : surface->w;
  made.h = made.picture != nullptr ? made.picture->h : surface->h;
  made.outline = font.edged ? 1 : 0;
  return made;
}

// The cache must not be empty, as erasing its end is undefined.
void EvictOldest() {
  cache.erase(std::min_element(cache.begin(), cache.end(), [](auto& a, auto& b) {
    return a.second.lastUse < b.second.lastUse;
  }));
}

}  // namespace

bool IsFont(int font) { return FindFont(font) != nullptr; }

// With the cache on, the result borrows the cache's pixels, and a later call may evict or reuse
// them; with it off, the result owns them. An unknown font gives an empty line.
Line GetLine(SDL_Renderer* renderer, int font, const char* line, std::uint32_t colour,
             bool texture) {
  LoadedFont* f = FindFont(font);
  if (f == nullptr) {
    return {};
  }
  if (!caching) {
    return MakeLine(renderer, *f, line, colour, texture);
  }
  // The separators keep the parts distinct: font 3, colour 255 and "Score" make "3 255", a
  // newline, then "Score".
  const std::string key = std::to_string(font) + ' ' + std::to_string(colour) + '\n' + line;
  auto found = cache.find(key);
  if (found == cache.end()) {
    // This may evict the very line MakeLine would reuse; it is then rendered whole.
    if (cache.size() >= kCacheSize) {
      EvictOldest();
    }
    Line made = MakeLine(renderer, *f, line, colour, texture, &key);
    found = cache
                .emplace(key, CachedLine{std::move(made.own), std::move(made.ownPicture), made.w,
                                         made.h, made.outline, 0})
                .first;
  }
  CachedLine& cached = found->second;
  cached.lastUse = ++uses;
  if (texture && cached.texture == nullptr && cached.picture != nullptr) {
    // Its pixels now have a texture made of them.
    keptLines.erase(std::remove_if(keptLines.begin(), keptLines.end(),
                                   [&](const KeptLine& k) { return k.key == found->first; }),
                    keptLines.end());
    cached.texture.reset(SDL_CreateTextureFromSurface(renderer, cached.picture.get()));
    ++counters.textureCreations;
  }
  return Line{cached.texture.get(), nullptr, cached.picture.get(), nullptr, cached.w, cached.h,
              cached.outline};
}

// Renders the line once and drops the result, leaving its digits prepared and, with the cache on,
// its words among the cached runs. No line is cached or kept.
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

// Cuts off a UTF-8 character left incomplete at the end of `length` bytes. In "caf" plus the first
// byte of a two-byte character, one byte is there of two, so that byte becomes the terminator; a
// complete character stays.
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

// Everything that refers to a face is dropped before the faces close; run keys hold font
// addresses, which a font opened later could be given again.
void CloseAll() {
  cache.clear();
  ForgetRuns();
  keptLines.clear();
  ForgetDigits();
  CloseFaces();
  caching = true;
  uses = 0;
  counters = Counters{};
}

Counters CountersNow() { return counters; }

// Empties the lines and runs either way, so nothing made under the old setting is drawn again.
// Faces, prepared digits and counters stay.
void SetCache(bool on) {
  cache.clear();
  ForgetRuns();
  keptLines.clear();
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
