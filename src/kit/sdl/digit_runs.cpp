#include "kit/sdl/digit_runs.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace text {

namespace {

// SDL_ttf lays a run's glyphs out at the sum of their advances from the
// run's origin, makes the run's box the union of the glyphs' boxes and their
// advances (their outline's width around it), fills it with the colour at
// alpha 0 and ORs each glyph's coverage into the alpha. A glyph alone,
// rendered once, gives its coverage and where its origin lies in it.
struct Glyph {
  std::vector<Uint32> alpha;  // the lone glyph's render, its alpha channel where ARGB has it
  int w = 0;
  int h = 0;
  int originX = 0;  // where the pen starts in that render
  int originY = 0;
  int left = 0;  // SDL_ttf's box of the glyph, before any outline, from its origin
  int right = 0;
  int top = 0;
  int bottom = 0;
  int advance = 0;
};

struct Digits {
  bool exact = false;
  std::array<Glyph, 10> glyphs;
  int ascent = 0;
  int height = 0;
  int outline = 0;
};

std::unordered_map<TTF_Font*, Digits> fonts;

struct Box {
  int w = 0;
  int h = 0;
  int x = 0;  // where the run's origin lies in its box
  int y = 0;
};

Box Lay(const Digits& d, std::string_view digits) {
  int pen = 0;
  int minX = 0;
  int maxX = 0;
  int minY = 0;
  int maxY = d.height;
  for (const char c : digits) {
    const Glyph& g = d.glyphs[c - '0'];
    minX = std::min(minX, pen + g.left);
    maxX = std::max(maxX, pen + g.right);
    minY = std::min(minY, d.ascent - g.top);
    maxY = std::max(maxY, d.ascent - g.bottom);
    pen += g.advance;
  }
  maxX = std::max(maxX, pen);
  return Box{maxX - minX + 2 * d.outline, maxY - minY + 2 * d.outline, d.outline - minX,
             d.outline - minY};
}

// The run drawn into `run`, a surface of its box.
void Draw(const Digits& d, std::string_view digits, SDL_Color colour, SDL_Surface* run) {
  const Box box = Lay(d, digits);
  SDL_FillRect(run, nullptr,
               static_cast<Uint32>(colour.r) << 16 | static_cast<Uint32>(colour.g) << 8 | colour.b);
  auto* pixels = static_cast<Uint8*>(run->pixels);
  int pen = 0;
  for (const char c : digits) {
    const Glyph& g = d.glyphs[c - '0'];
    const int atX = box.x + pen - g.originX;
    const int atY = box.y - g.originY;
    pen += g.advance;
    const int fromX = std::max(0, -atX);
    const int toX = std::min(g.w, box.w - atX);
    const int fromY = std::max(0, -atY);
    const int toY = std::min(g.h, box.h - atY);
    for (int y = fromY; y < toY; ++y) {
      const Uint32* from = &g.alpha[static_cast<std::size_t>(y) * g.w];
      auto* to =
          reinterpret_cast<Uint32*>(pixels + static_cast<std::ptrdiff_t>(atY + y) * run->pitch) +
          atX;
      for (int x = fromX; x < toX; ++x) {
        to[x] |= from[x];
      }
    }
  }
}

Owned<SDL_Surface> Compose(const Digits& d, std::string_view digits, SDL_Color colour) {
  const Box box = Lay(d, digits);
  Owned<SDL_Surface> run(
      SDL_CreateRGBSurfaceWithFormat(0, box.w, box.h, 32, SDL_PIXELFORMAT_ARGB8888));
  if (run != nullptr) {
    Draw(d, digits, colour, run.get());
  }
  return run;
}

bool Putting(std::string_view digits, SDL_Color colour) {
  return !digits.empty() && colour.a == 255 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool SamePixels(const SDL_Surface* a, const SDL_Surface* b) {
  if (a == nullptr || b == nullptr || a->w != b->w || a->h != b->h ||
      a->format->format != b->format->format) {
    return false;
  }
  for (int y = 0; y < a->h; ++y) {
    if (std::memcmp(
            static_cast<const Uint8*>(a->pixels) + static_cast<std::ptrdiff_t>(y) * a->pitch,
            static_cast<const Uint8*>(b->pixels) + static_cast<std::ptrdiff_t>(y) * b->pitch,
            static_cast<std::size_t>(a->w) * 4) != 0) {
      return false;
    }
  }
  return true;
}

int RunWidth(TTF_Font* font, const std::string& digits) {
  int w = 0;
  return TTF_SizeUTF8(font, digits.c_str(), &w, nullptr) == 0 ? w : -1;
}

bool Learn(TTF_Font* font, char digit, Glyph& g, int outline) {
  const Uint32 code = static_cast<Uint32>(digit);
  int minX = 0;
  int maxX = 0;
  int minY = 0;
  int maxY = 0;
  if (TTF_GlyphMetrics32(font, code, &minX, &maxX, &minY, &maxY, nullptr) != 0) {
    return false;
  }
  g.left = minX;
  g.right = maxX - 2 * outline;
  g.top = maxY - 2 * outline;
  g.bottom = minY;
  // Whole-pixel advances show as the same step from one more of the digit.
  const int one = RunWidth(font, std::string(1, digit));
  const int two = RunWidth(font, std::string(2, digit));
  const int three = RunWidth(font, std::string(3, digit));
  if (one < 0 || two - one != three - two || two - one <= 0) {
    return false;
  }
  g.advance = two - one;
  const SDL_Color white{255, 255, 255, 255};
  const Owned<SDL_Surface> alone(
      TTF_RenderUTF8_Blended(font, std::string(1, digit).c_str(), white));
  if (alone == nullptr || alone->format->format != SDL_PIXELFORMAT_ARGB8888) {
    return false;
  }
  g.w = alone->w;
  g.h = alone->h;
  g.alpha.resize(static_cast<std::size_t>(g.w) * g.h);
  for (int y = 0; y < g.h; ++y) {
    const auto* row = reinterpret_cast<const Uint32*>(
        static_cast<const Uint8*>(alone->pixels) + static_cast<std::ptrdiff_t>(y) * alone->pitch);
    for (int x = 0; x < g.w; ++x) {
      g.alpha[static_cast<std::size_t>(y) * g.w + x] = row[x] & 0xFF000000u;
    }
  }
  g.originX = outline - std::min(0, g.left);
  return true;
}

// Every pair of digits side by side (a de Bruijn sequence of them), at every
// place a glyph's box can reach out of its neighbours', and the runs the game
// shows most.
std::vector<std::string> Proofs() {
  std::string pairs;
  std::vector<int> a(2 * 10, 0);
  const auto build = [&](auto& self, int t, int p) -> void {
    if (t > 2) {
      if (2 % p == 0) {
        for (int j = 1; j <= p; ++j) pairs += static_cast<char>('0' + a[j]);
      }
      return;
    }
    a[t] = a[t - p];
    self(self, t + 1, p);
    for (int j = a[t - p] + 1; j < 10; ++j) {
      a[t] = j;
      self(self, t + 1, t);
    }
  };
  build(build, 1, 1);
  pairs += pairs[0];
  return {pairs, "0", "1", "7", "11", "600", "1234567", "2147483647", "0000", "9999999999"};
}

Digits& For(TTF_Font* font) {
  if (auto known = fonts.find(font); known != fonts.end()) {
    return known->second;
  }
  Digits& d = fonts[font];
  d.outline = TTF_GetFontOutline(font);
  d.ascent = TTF_FontAscent(font) - 2 * d.outline;  // SDL_ttf tells it with the outline added
  d.height = TTF_FontHeight(font);
  for (int i = 0; i < 10; ++i) {
    Glyph& g = d.glyphs[i];
    if (!Learn(font, static_cast<char>('0' + i), g, d.outline)) {
      return d;
    }
    g.originY = d.outline - std::min(0, d.ascent - g.top);
  }
  const SDL_Color white{255, 255, 255, 255};
  for (const std::string& proof : Proofs()) {
    const Owned<SDL_Surface> whole(TTF_RenderUTF8_Blended(font, proof.c_str(), white));
    const Owned<SDL_Surface> put = Compose(d, proof, white);
    if (!SamePixels(whole.get(), put.get())) {
      return d;
    }
  }
  d.exact = true;
  return d;
}

}  // namespace

Owned<SDL_Surface> RenderDigits(TTF_Font* font, std::string_view digits, SDL_Color colour) {
  if (font == nullptr || !Putting(digits, colour)) {
    return nullptr;
  }
  const Digits& d = For(font);
  return d.exact ? Compose(d, digits, colour) : nullptr;
}

bool RenderDigitsInto(TTF_Font* font, std::string_view digits, SDL_Color colour, SDL_Surface* run) {
  if (font == nullptr || run == nullptr || !Putting(digits, colour) ||
      run->format->format != SDL_PIXELFORMAT_ARGB8888 || SDL_MUSTLOCK(run)) {
    return false;
  }
  const Digits& d = For(font);
  if (!d.exact) {
    return false;
  }
  const Box box = Lay(d, digits);
  if (box.w != run->w || box.h != run->h) {
    return false;
  }
  Draw(d, digits, colour, run);
  return true;
}

void PrepareDigits(TTF_Font* font) {
  if (font != nullptr) {
    For(font);
  }
}

void ForgetDigits() { fonts.clear(); }

}  // namespace text
