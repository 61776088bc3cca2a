// The kit on SDL2, SDL2_image, SDL2_ttf and fontconfig. The only file of the
// game that sees SDL.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <random>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kit/kit.h"
#include "kit/sdl/kit_sdl_internal.h"

namespace {

constexpr std::int64_t kSecondNs = 1'000'000'000;
constexpr std::int64_t kLateLimitNs = 4 * kSecondNs / 60;  // four frames
// Enough for every line of a screen; the score line, new every frame, cycles
// through the rest without growing it.
constexpr std::size_t kTextCacheSize = 16;
constexpr int kTextBytes = 2047;

struct Sprite {
  SDL_Texture* texture = nullptr;
  int w = 0;
  int h = 0;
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
  int size = 0;
  int weight = 0;
  bool embolden = false;
  bool edged = false;
};

struct CachedText {
  SDL_Texture* texture = nullptr;
  int w = 0;
  int h = 0;
  std::uint64_t lastUse = 0;
};

struct Kit {
  int width = 640;
  int height = 480;
  bool windowed = false;
  std::string caption;
  int lockFd = -1;
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::vector<Sprite> sprites;
  std::vector<LoadedFont> fonts;
  std::unordered_map<std::string, CachedText> texts;
  bool textCache = true;
  bool pacing = true;
  std::uint64_t drawCount = 0;
  KitCounters counters;
  int blendMode = kit::kBlendNone;
  int blendParam = 255;
  std::mt19937 random;
  std::int64_t clockStart = 0;  // the game's clock: tick n is due at start + n/60 s
  std::int64_t ticks = 0;
  bool minimised = false;
  bool unfocused = false;
};

Kit kit_;

std::int64_t NowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * kSecondNs + ts.tv_nsec;
}

void RestartClock() {
  kit_.clockStart = NowNs();
  kit_.ticks = 0;
}

// Tick times are computed from the start, never accumulated, so the rate
// does not drift; a frame that comes far too late (a stall, a debugger)
// restarts the clock instead of racing to catch up.
void WaitForNextTick() {
  ++kit_.ticks;
  const std::int64_t due = kit_.clockStart + kit_.ticks * kSecondNs / 60;
  const std::int64_t now = NowNs();
  if (now - due > kLateLimitNs) {
    RestartClock();
    return;
  }
  if (due > now) {
    const timespec ts{static_cast<time_t>(due / kSecondNs), static_cast<long>(due % kSecondNs)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
    }
  }
}

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

// One copy per user: the lock lives as long as the process, even a killed one.
bool TakeSingleCopyLock() {
  std::string path;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != 0) {
    path = std::string(runtime) + "/purumokka.lock";
  } else {
    path = "/tmp/purumokka-" + std::to_string(getuid()) + ".lock";
  }
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  kit_.lockFd = fd;
  return true;
}

// Sprites drawn with transparency keep their alpha channel even in mode none.
void ApplyBlend(SDL_Texture* texture, bool transparent) {
  switch (kit_.blendMode) {
    case kit::kBlendAlpha:
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(kit_.blendParam));
      break;
    case kit::kBlendAdditive:
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_ADD);
      SDL_SetTextureAlphaMod(texture, static_cast<Uint8>(kit_.blendParam));
      break;
    default:
      SDL_SetTextureBlendMode(texture, transparent ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_SetTextureAlphaMod(texture, 255);
      break;
  }
}

// Blending at strength 0 leaves every pixel as it was: skip the work. The
// result screen's spent flash is a whole screen of it, every frame.
bool DrawsNothing() { return kit_.blendMode != kit::kBlendNone && kit_.blendParam == 0; }

Sprite* FindSprite(int handle) {
  if (handle < 0 || handle >= static_cast<int>(kit_.sprites.size())) {
    return nullptr;
  }
  Sprite& s = kit_.sprites[handle];
  return s.texture != nullptr ? &s : nullptr;
}

LoadedFont* FindFont(int handle) {
  if (handle < 0 || handle >= static_cast<int>(kit_.fonts.size())) {
    return nullptr;
  }
  LoadedFont& f = kit_.fonts[handle];
  return f.main.fill != nullptr ? &f : nullptr;
}

// --- Fonts -----------------------------------------------------------------

bool HasFamily(FcPattern* pattern, const char* family) {
  FcChar8* name = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) {
      return true;
    }
  }
  return false;
}

bool SpeaksJapanese(FcPattern* pattern) {
  FcLangSet* langs = nullptr;
  return FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) == FcResultMatch &&
         FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

struct FontChoice {
  std::string file;
  int index = 0;
  int weight = FC_WEIGHT_REGULAR;
};

enum class Need { ExactFamily, Japanese, Character, Anything };

bool HasCharacter(FcPattern* pattern, FcChar32 character) {
  FcCharSet* characters = nullptr;
  return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &characters) == FcResultMatch &&
         FcCharSetHasChar(characters, character) != 0;
}

bool MatchFont(const char* family, int weight, Need need, FontChoice& choice,
               FcChar32 character = 0) {
  FcPattern* pattern = FcPatternCreate();
  if (family != nullptr) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  }
  if (need == Need::Japanese) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  }
  if (need == Need::Character) {
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, character);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
  }
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) {
    return false;
  }
  bool ok = false;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    ok = need == Need::Anything || (need == Need::ExactFamily && HasFamily(match, family)) ||
         (need == Need::Japanese && SpeaksJapanese(match)) ||
         (need == Need::Character && HasCharacter(match, character));
    if (ok) {
      choice.file = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(match, FC_INDEX, 0, &choice.index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &choice.weight);
    }
  }
  FcPatternDestroy(match);
  return ok;
}

// The named face when it is installed; otherwise a brush face, then any face
// that has Japanese, so that no line ever shows empty boxes.
FontChoice ChooseFont(const char* face, int weight) {
  static const char* const kBrushFaces[] = {"KouzanBrushFontGyousyo", "KouzanBrushFont"};
  FontChoice choice;
  if (MatchFont(face, weight, Need::ExactFamily, choice)) {
    return choice;
  }
  for (const char* brush : kBrushFaces) {
    if (MatchFont(brush, weight, Need::ExactFamily, choice)) {
      return choice;
    }
  }
  if (MatchFont(nullptr, weight, Need::Japanese, choice)) {
    return choice;
  }
  MatchFont(face, weight, Need::Anything, choice);
  return choice;
}

TTF_Font* OpenFace(const FontChoice& choice, int size, bool embolden, int outline) {
  TTF_Font* font = TTF_OpenFontIndex(choice.file.c_str(), size, choice.index);
  if (font != nullptr) {
    TTF_SetFontStyle(font, embolden ? TTF_STYLE_BOLD : TTF_STYLE_NORMAL);
    TTF_SetFontOutline(font, outline);
  }
  return font;
}

// --- Text --------------------------------------------------------------------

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

// The face that draws the character: the font's own, else one fontconfig
// finds for it, opened at the same size, weight and edge.
const Face& FaceFor(LoadedFont& font, Uint32 character) {
  if (DrawsCharacter(font.main.fill, character)) {
    return font.main;
  }
  for (const Face& face : font.fallbacks) {
    if (DrawsCharacter(face.fill, character)) {
      return face;
    }
  }
  FontChoice choice;
  if (font.unmatched.count(character) != 0 ||
      !MatchFont(nullptr, font.weight, Need::Character, choice, character) ||
      choice.file == font.main.file) {
    font.unmatched.insert(character);
    return font.main;
  }
  Face face;
  face.file = choice.file;
  face.fill = OpenFace(choice, font.size, font.embolden, 0);
  if (face.fill == nullptr) {
    font.unmatched.insert(character);
    return font.main;
  }
  if (font.edged) {
    face.edge = OpenFace(choice, font.size, font.embolden, 1);
  }
  font.fallbacks.push_back(face);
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
};

// The line cut where the face that draws it changes.
std::vector<Run> SplitByFace(LoadedFont& font, const char* text) {
  std::vector<Run> runs;
  for (const char* p = text; *p != 0;) {
    const char* start = p;
    const Face* face = &FaceFor(font, NextCharacter(p));
    if (runs.empty() || runs.back().face != face) {
      runs.push_back({face, ""});
    }
    runs.back().text.append(start, p);
  }
  return runs;
}

// The fill in its colour over its black edge. The colour is drawn in rather
// than applied as a modulation: unmodulated copies take SDL's fast blitter.
SDL_Surface* RenderLine(LoadedFont& font, const char* text, std::uint32_t colour) {
  ++kit_.counters.textRenders;
  const SDL_Color fillColour{static_cast<Uint8>(colour >> 16 & 0xFF),
                             static_cast<Uint8>(colour >> 8 & 0xFF),
                             static_cast<Uint8>(colour & 0xFF), 255};
  const SDL_Color black{0, 0, 0, 255};
  const std::vector<Run> runs = SplitByFace(font, text);
  const int outline = font.edged ? 1 : 0;

  struct Piece {
    SDL_Surface* fill;
    SDL_Surface* edge;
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
    Piece piece{TTF_RenderUTF8_Blended(run.face->fill, run.text.c_str(), fillColour), nullptr,
                width, ascent - TTF_FontAscent(run.face->fill)};
    if (piece.fill == nullptr) {
      continue;
    }
    if (run.face->edge != nullptr) {
      piece.edge = TTF_RenderUTF8_Blended(run.face->edge, run.text.c_str(), black);
    }
    width += piece.fill->w;
    height = std::max(height, piece.y + piece.fill->h);
    pieces.push_back(piece);
  }
  if (pieces.empty()) {
    return nullptr;
  }
  SDL_Surface* line = SDL_CreateRGBSurfaceWithFormat(0, width + 2 * outline, height + 2 * outline,
                                                     32, SDL_PIXELFORMAT_ARGB8888);
  for (Piece& piece : pieces) {  // the edges first: a run's edge may reach under its neighbour
    if (piece.edge != nullptr && line != nullptr) {
      SDL_Rect at{piece.x, piece.y, 0, 0};
      SDL_SetSurfaceBlendMode(piece.edge, SDL_BLENDMODE_BLEND);
      SDL_BlitSurface(piece.edge, nullptr, line, &at);
    }
    SDL_FreeSurface(piece.edge);
  }
  for (Piece& piece : pieces) {
    if (line != nullptr) {
      SDL_Rect at{piece.x + outline, piece.y + outline, 0, 0};
      // Over its edge the fill blends; alone it is copied, keeping its own alpha.
      SDL_SetSurfaceBlendMode(piece.fill, outline > 0 ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_BlitSurface(piece.fill, nullptr, line, &at);
    }
    SDL_FreeSurface(piece.fill);
  }
  return line;
}

CachedText MakeText(LoadedFont& font, const char* text, std::uint32_t colour) {
  CachedText made;
  SDL_Surface* surface = RenderLine(font, text, colour);
  if (surface == nullptr) {
    return made;
  }
  made.texture = SDL_CreateTextureFromSurface(kit_.renderer, surface);
  ++kit_.counters.textureCreations;
  made.w = surface->w;
  made.h = surface->h;
  SDL_FreeSurface(surface);
  return made;
}

void EvictOldestText() {
  auto oldest = std::min_element(kit_.texts.begin(), kit_.texts.end(), [](auto& a, auto& b) {
    return a.second.lastUse < b.second.lastUse;
  });
  SDL_DestroyTexture(oldest->second.texture);
  kit_.texts.erase(oldest);
}

void DropTexts() {
  for (auto& [key, text] : kit_.texts) {
    SDL_DestroyTexture(text.texture);
  }
  kit_.texts.clear();
}

// Cuts a line to whole UTF-8 characters after vsnprintf shortened it.
void TrimPartialCharacter(char* text, int length) {
  int start = length;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) {
    --start;
  }
  if (start == 0) {
    return;
  }
  const auto lead = static_cast<unsigned char>(text[start - 1]);
  const int need = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (length - (start - 1) < need) {
    text[start - 1] = 0;
  }
}

}  // namespace

// --- Set-up and shut-down ------------------------------------------------------

int SetScreenMode(int width, int height, int /*bitsPerPixel*/, int /*refreshRate*/) {
  kit_.width = width;
  kit_.height = height;
  return 0;
}

int SetKitLogFile(bool on) {
  if (on) {
    SDL_LogSetOutputFunction(nullptr, nullptr);
  } else {
    SDL_LogSetOutputFunction(SilentLog, nullptr);
  }
  return 0;
}

int SetWindowTitle(const char* caption) {
  kit_.caption = caption;
  return 0;
}

// Linux executables carry no icon resources: the desktop's default icon stays.
int SetWindowIconResource(int /*resourceId*/) { return 0; }

int ChangeWindowMode(bool windowed) {
  kit_.windowed = windowed;
  return 0;
}

int KitInit() {
  if (kit_.window != nullptr || !TakeSingleCopyLock()) {
    return -1;
  }
  // SDL's software renderer: under 1 ms to start and a sixth of the memory of
  // OpenGL on a software rasteriser, and fast enough for this game anywhere.
  // SDL_RENDER_DRIVER in the environment still chooses another.
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    KitEnd();
    return -1;
  }
  IMG_Init(IMG_INIT_PNG);
  TTF_Init();
  FcInit();
  const Uint32 flags = kit_.windowed ? 0 : SDL_WINDOW_FULLSCREEN;
  kit_.window = SDL_CreateWindow(kit_.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                 SDL_WINDOWPOS_CENTERED, kit_.width, kit_.height, flags);
  if (kit_.window != nullptr) {
    kit_.renderer = SDL_CreateRenderer(kit_.window, -1, 0);
  }
  if (kit_.renderer == nullptr) {
    KitEnd();
    return -1;
  }
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  kit_.random.seed(static_cast<std::uint32_t>(millis.count()));
  RestartClock();
  return 0;
}

int SelectBackBuffer() { return kit_.renderer != nullptr ? 0 : -1; }

int KitEnd() {
  DropTexts();
  for (Sprite& s : kit_.sprites) {
    SDL_DestroyTexture(s.texture);
  }
  for (LoadedFont& f : kit_.fonts) {
    for (Face& face : f.fallbacks) {
      TTF_CloseFont(face.fill);
      TTF_CloseFont(face.edge);
    }
    TTF_CloseFont(f.main.fill);
    TTF_CloseFont(f.main.edge);
  }
  if (kit_.renderer != nullptr) {
    SDL_DestroyRenderer(kit_.renderer);
  }
  if (kit_.window != nullptr) {
    SDL_DestroyWindow(kit_.window);
  }
  if (TTF_WasInit() != 0) {
    TTF_Quit();
  }
  IMG_Quit();
  SDL_Quit();
  if (kit_.lockFd >= 0) {
    close(kit_.lockFd);
  }
  kit_ = Kit{};
  return 0;
}

// --- Resources -------------------------------------------------------------

int LoadSprite(const char* path) {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  SDL_Surface* surface = IMG_Load(path);
  if (surface == nullptr) {
    return -1;
  }
  Sprite sprite{SDL_CreateTextureFromSurface(kit_.renderer, surface), surface->w, surface->h};
  SDL_FreeSurface(surface);
  if (sprite.texture == nullptr) {
    return -1;
  }
  kit_.sprites.push_back(sprite);
  return static_cast<int>(kit_.sprites.size()) - 1;
}

int CreateFontToHandle(const char* face, int size, int thickness, int fontKind) {
  if (TTF_WasInit() == 0) {
    return -1;
  }
  const int weight = thickness * 100;
  const FontChoice choice = ChooseFont(face, weight);
  if (choice.file.empty()) {
    return -1;
  }
  // As on the desktop the game came from: a bold weight asked of a face that
  // has none is emboldened, so the title's 1600 is as heavy as the face goes.
  const bool embolden = weight >= 600 && choice.weight < FC_WEIGHT_DEMIBOLD;
  LoadedFont font;
  font.size = size;
  font.weight = weight;
  font.embolden = embolden;
  font.edged = fontKind == kit::kFontAntialiasedEdge;
  font.main.file = choice.file;
  font.main.fill = OpenFace(choice, size, embolden, 0);
  if (font.main.fill == nullptr) {
    return -1;
  }
  if (font.edged) {
    font.main.edge = OpenFace(choice, size, embolden, 1);
  }
  kit_.fonts.push_back(font);
  return static_cast<int>(kit_.fonts.size()) - 1;
}

// --- The frame -----------------------------------------------------------------

int PresentFrame() {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  SDL_RenderPresent(kit_.renderer);
  if (kit_.pacing) {
    WaitForNextTick();
  }
  return 0;
}

// While minimised or without focus the game waits here, asleep, and then
// goes on where it was.
int PumpWindowMessages() {
  if (kit_.window == nullptr) {
    return -1;
  }
  bool paused = false;
  SDL_Event event;
  for (;;) {
    while (SDL_PollEvent(&event) != 0) {
      if (event.type == SDL_QUIT) {
        return -1;
      }
      if (event.type != SDL_WINDOWEVENT) {
        continue;
      }
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          return -1;
        case SDL_WINDOWEVENT_MINIMIZED:
          kit_.minimised = true;
          break;
        case SDL_WINDOWEVENT_RESTORED:
          kit_.minimised = false;
          break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          kit_.unfocused = true;
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          kit_.unfocused = false;
          break;
        default:
          break;
      }
    }
    if (!kit_.minimised && !kit_.unfocused) {
      break;
    }
    paused = true;
    SDL_WaitEventTimeout(nullptr, 250);
  }
  if (paused) {
    RestartClock();
  }
  return 0;
}

int ClearBackBuffer() {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  SDL_SetRenderDrawBlendMode(kit_.renderer, SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(kit_.renderer, 0, 0, 0, 255);
  return SDL_RenderClear(kit_.renderer) == 0 ? 0 : -1;
}

// --- Drawing -------------------------------------------------------------------

int SetBlend(int mode, int parameter) {
  kit_.blendMode = mode;
  kit_.blendParam = std::clamp(parameter, 0, 255);
  return 0;
}

std::uint32_t PackColor(int red, int green, int blue) {
  return static_cast<std::uint32_t>(std::clamp(red, 0, 255)) << 16 |
         static_cast<std::uint32_t>(std::clamp(green, 0, 255)) << 8 |
         static_cast<std::uint32_t>(std::clamp(blue, 0, 255));
}

int DrawSpriteRotated(int x, int y, double scale, double angle, int image, bool transparent,
                      bool mirrored) {
  Sprite* sprite = FindSprite(image);
  if (sprite == nullptr || kit_.renderer == nullptr) {
    return -1;
  }
  if (DrawsNothing()) {
    return 0;
  }
  const auto w = static_cast<float>(sprite->w * scale);
  const auto h = static_cast<float>(sprite->h * scale);
  const SDL_FRect to{x - w / 2, y - h / 2, w, h};
  ApplyBlend(sprite->texture, transparent);
  // The plain copy is far cheaper on the software renderer.
  if (angle == 0 && !mirrored) {
    return SDL_RenderCopyF(kit_.renderer, sprite->texture, nullptr, &to);
  }
  return SDL_RenderCopyExF(kit_.renderer, sprite->texture, nullptr, &to, angle * 180 / M_PI,
                           nullptr, mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

int DrawRectangle(int x1, int y1, int x2, int y2, std::uint32_t colour, bool filled) {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  if (DrawsNothing()) {
    return 0;
  }
  const SDL_Rect box{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
  Uint8 alpha = 255;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  if (kit_.blendMode == kit::kBlendAlpha) {
    mode = SDL_BLENDMODE_BLEND;
    alpha = static_cast<Uint8>(kit_.blendParam);
  } else if (kit_.blendMode == kit::kBlendAdditive) {
    mode = SDL_BLENDMODE_ADD;
    alpha = static_cast<Uint8>(kit_.blendParam);
  }
  SDL_SetRenderDrawBlendMode(kit_.renderer, mode);
  SDL_SetRenderDrawColor(kit_.renderer, colour >> 16 & 0xFF, colour >> 8 & 0xFF, colour & 0xFF,
                         alpha);
  return (filled ? SDL_RenderFillRect(kit_.renderer, &box)
                 : SDL_RenderDrawRect(kit_.renderer, &box)) == 0
             ? 0
             : -1;
}

int DrawTextFormatted(int x, int y, std::uint32_t colour, int font, const char* format, ...) {
  LoadedFont* f = FindFont(font);
  if (f == nullptr || kit_.renderer == nullptr) {
    return -1;
  }
  char line[kTextBytes + 1];
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0) {
    return -1;
  }
  if (length > kTextBytes) {
    TrimPartialCharacter(line, kTextBytes);
  }
  if (line[0] == 0 || DrawsNothing()) {
    return 0;
  }

  CachedText text;
  std::string key;
  if (kit_.textCache) {
    key = std::to_string(font) + ' ' + std::to_string(colour) + '\n' + line;
    auto found = kit_.texts.find(key);
    if (found != kit_.texts.end()) {
      text = found->second;
    } else {
      if (kit_.texts.size() >= kTextCacheSize) {
        EvictOldestText();
      }
      text = kit_.texts[key] = MakeText(*f, line, colour);
    }
    kit_.texts[key].lastUse = ++kit_.drawCount;
  } else {
    text = MakeText(*f, line, colour);
  }
  if (text.texture == nullptr) {
    return -1;
  }
  const int outline = f->edged ? 1 : 0;
  const SDL_Rect to{x - outline, y - outline, text.w, text.h};
  ApplyBlend(text.texture, true);
  const int drawn = SDL_RenderCopy(kit_.renderer, text.texture, nullptr, &to);
  if (!kit_.textCache) {
    SDL_DestroyTexture(text.texture);
  }
  return drawn == 0 ? 0 : -1;
}

// --- Input and chance ----------------------------------------------------------

int IsKeyDown(int scanCode) {
  SDL_Scancode key = SDL_SCANCODE_UNKNOWN;
  switch (scanCode) {
    case kit::kKeyReturn:
      key = SDL_SCANCODE_RETURN;
      break;
    case kit::kKeyLeft:
      key = SDL_SCANCODE_LEFT;
      break;
    case kit::kKeyRight:
      key = SDL_SCANCODE_RIGHT;
      break;
    default:
      return 0;
  }
  if (kit_.window == nullptr) {
    return 0;
  }
  return SDL_GetKeyboardState(nullptr)[key] != 0 ? 1 : 0;
}

// Client pixels, also when the cursor is outside the window. SDL clamps its
// own position to the window and caches the global one on X11, so ask X.
int GetMousePosition(int* x, int* y) {
  *x = 0;
  *y = 0;
  if (kit_.window == nullptr) {
    return -1;
  }
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(kit_.window, &wm) == SDL_TRUE && wm.subsystem == SDL_SYSWM_X11) {
    Window root = 0;
    Window child = 0;
    int rootX = 0;
    int rootY = 0;
    unsigned int buttons = 0;
    XQueryPointer(wm.info.x11.display, wm.info.x11.window, &root, &child, &rootX, &rootY, x, y,
                  &buttons);
    return 0;
  }
  int gx = 0;
  int gy = 0;
  int wx = 0;
  int wy = 0;
  SDL_GetGlobalMouseState(&gx, &gy);
  SDL_GetWindowPosition(kit_.window, &wx, &wy);
  *x = gx - wx;
  *y = gy - wy;
  return 0;
}

int RandomInt(int n) {
  if (n <= 0) {
    return 0;
  }
  return std::uniform_int_distribution<int>(0, n)(kit_.random);
}

// --- For the kit's tests and the benchmarks --------------------------------------

SDL_Renderer* KitRenderer() { return kit_.renderer; }
SDL_Window* KitWindow() { return kit_.window; }
KitCounters KitCountersNow() { return kit_.counters; }

void KitSetTextCache(bool on) {
  DropTexts();
  kit_.textCache = on;
}

void KitSetPacing(bool on) { kit_.pacing = on; }

std::string KitFontFile(int font) {
  const LoadedFont* f = FindFont(font);
  return f != nullptr ? f->main.file : std::string();
}
