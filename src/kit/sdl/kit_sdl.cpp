// The kit on SDL2 and SDL2_image: window, frame, blending, sprites,
// rectangles, input and chance. Text is in text.cpp; what the operating system
// does for us (clock, lock, cursor) is in src/platform.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/blend.h"
#include "kit/kit.h"
#include "kit/sdl/faces.h"
#include "kit/sdl/events.h"
#include "kit/sdl/kit_sdl_internal.h"
#include "kit/sdl/loop.h"
#include "kit/sdl/present.h"
#include "kit/sdl/sdl_owned.h"
#include "kit/sdl/system.h"
#include "kit/sdl/text.h"
#include "kit/sprite_check.h"
#include "platform/clock.h"
#include "platform/complaints.h"
#include "platform/display.h"
#include "platform/endings.h"
#include "platform/files.h"
#include "platform/folders.h"
#include "platform/locks.h"
#include "platform/paths.h"
#include "platform/window.h"

// The game's icon as a PNG, made from packaging/icons/64.png by the build.
extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

namespace {

constexpr int kGameIcon = 101;  // the game's icon number, kept on purpose (see docs/FIXED.md)
constexpr int kTextBytes = 2047;

struct Sprite {
  Owned<SDL_Texture> texture;
  int w = 0;
  int h = 0;
  // For the software renderer: the picture, and copies of it made at the
  // sizes it is drawn at (keyed by width << 16 | height). A scaled copy there
  // blends pixel by pixel; an unscaled one takes SDL's fast blitter.
  Owned<SDL_Surface> picture;
  std::unordered_map<int, Owned<SDL_Texture>> sized;
};

// The dots come in 101 sizes; a sprite drawn at ever new sizes stops here.
constexpr std::size_t kMostSizes = 128;

struct Kit {
  int width = 640;
  int height = 480;
  bool windowed = false;
  std::string caption;
  int iconResource = 0;
  bool failed = false;  // set-up failed for a reason the player was told
  // The sprites go before the renderer, and the renderer before the window.
  Owned<SDL_Window> window;
  platform::NativeWindow native;  // the window as the system knows it
  Owned<SDL_Renderer> renderer;
  bool software = false;       // the renderer is SDL's software one
  std::string openGlRenderer;  // what OpenGL said it runs on, when asked
  std::vector<Sprite> sprites;
  int blendMode = kit::kBlendNone;
  int blendParam = 255;
  std::mt19937 random;
  bool minimised = false;
  bool unfocused = false;
  std::array<bool, SDL_NUM_SCANCODES> tapped{};  // went down since the last frame
};

Kit kit_;
bool assumeGpuDevice = false;

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

// Drivers that show nothing: for tests, or what SDL falls back to without a display.
bool IsUnseenDriver(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0;
}

// A message box where the system draws one itself: SDL's own box for X11
// needs the server's core fonts, and without them it shows nothing and takes
// no input, which would leave the game hanging. There standard error is read.
bool ShowBox(Uint32 kind, const std::string& what) {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (kit_.window == nullptr || driver == nullptr ||
      (std::strcmp(driver, "windows") != 0 && std::strcmp(driver, "cocoa") != 0)) {
    return false;
  }
  SDL_ShowSimpleMessageBox(kind, kit_.caption.c_str(), what.c_str(), kit_.window.get());
  return true;
}

// Tells the player why the game cannot start; the run then ends with 1.
void Fail(const std::string& what) {
  kit_.failed = true;
  platform::Complain(what);
  ShowBox(SDL_MESSAGEBOX_ERROR, what);
}

// Without a display SDL falls back to a driver that shows nothing: the game
// would run unseen. Such a driver must be asked for by name.
bool IsUnseenDriverNotAskedFor(const char* driver) {
  if (!IsUnseenDriver(driver)) {
    return false;
  }
  const char* asked = std::getenv("SDL_VIDEODRIVER");
  return driver == nullptr || asked == nullptr || std::strstr(asked, driver) == nullptr;
}

// An icon that cannot be loaded leaves the desktop's default: nothing to tell the player.
void ShowWindowIcon() {
  if (kit_.iconResource != kGameIcon) {
    return;
  }
  const Owned<SDL_Surface> icon(
      IMG_Load_RW(SDL_RWFromConstMem(kWindowIconPng, static_cast<int>(kWindowIconPngSize)), 1));
  if (icon != nullptr) {
    SDL_SetWindowIcon(kit_.window.get(), icon.get());
  }
}

platform::NativeWindow NativeWindowOf(SDL_Window* window) {
  platform::NativeWindow native;
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE) {
    return native;
  }
  switch (wm.subsystem) {
#if defined(SDL_VIDEO_DRIVER_X11)
    case SDL_SYSWM_X11:
      native.display = wm.info.x11.display;
      native.window = static_cast<std::uintptr_t>(wm.info.x11.window);
      break;
#endif
#if defined(SDL_VIDEO_DRIVER_WAYLAND)
    case SDL_SYSWM_WAYLAND:
      native.wayland = wm.info.wl.display;
      break;
#endif
#if defined(SDL_VIDEO_DRIVER_WINDOWS)
    case SDL_SYSWM_WINDOWS:
      native.window = reinterpret_cast<std::uintptr_t>(wm.info.win.window);
      break;
#endif
    default:
      break;
  }
  return native;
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

// OpenGL's own name for what it runs on, or "" when the renderer is not OpenGL.
std::string OpenGlRendererOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return "";
  }
  constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

// SDL_RENDER_DRIVER, when set, chooses. Otherwise the GPU where there is one;
// without a GPU device OpenGL is not even tried: it would only run on the CPU,
// and making its context costs about 170 ms and 90 MB.
Owned<SDL_Renderer> CreateRenderer() {
  if (const char* asked = std::getenv("SDL_RENDER_DRIVER"); asked != nullptr && asked[0] != 0) {
    return Owned<SDL_Renderer>(SDL_CreateRenderer(kit_.window.get(), -1, 0));
  }
  const bool gpuDevice = assumeGpuDevice || platform::HasGpuDevice();
  if (ChooseRenderer(gpuDevice, "") == RendererChoice::Accelerated) {
    Owned<SDL_Renderer> gpu(SDL_CreateRenderer(kit_.window.get(), -1, SDL_RENDERER_ACCELERATED));
    if (gpu != nullptr) {
      kit_.openGlRenderer = OpenGlRendererOf(gpu.get());
      if (ChooseRenderer(gpuDevice, kit_.openGlRenderer) == RendererChoice::Accelerated) {
        return gpu;
      }
    }
  }
  return Owned<SDL_Renderer>(SDL_CreateRenderer(kit_.window.get(), -1, SDL_RENDERER_SOFTWARE));
}

// The picture at w x h, sampled as SDL's scaled copy samples it (nearest, from
// the middle of each step), so that the copy draws what the scaled one would.
Owned<SDL_Texture> MakeSized(const Sprite& sprite, int w, int h) {
  const Owned<SDL_Surface> out(
      SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, present::PictureFormat()));
  if (out == nullptr) {
    return nullptr;
  }
  const SDL_Surface* in = sprite.picture.get();
  const std::uint64_t stepX = (static_cast<std::uint64_t>(in->w) << 16) / w;
  const std::uint64_t stepY = (static_cast<std::uint64_t>(in->h) << 16) / h;
  for (int j = 0; j < h; ++j) {
    const auto sy = static_cast<int>((stepY * j + stepY / 2) >> 16);
    const auto* from =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(in->pixels) + sy * in->pitch);
    auto* to = reinterpret_cast<Uint32*>(static_cast<Uint8*>(out->pixels) + j * out->pitch);
    for (int i = 0; i < w; ++i) {
      to[i] = from[(stepX * i + stepX / 2) >> 16];
    }
  }
  return Owned<SDL_Texture>(SDL_CreateTextureFromSurface(kit_.renderer.get(), out.get()));
}

// The sprite already at the size it is drawn, when the software renderer
// would scale it and the copy would not be clipped (a clipped scaled copy
// samples a little differently); else null.
SDL_Texture* SizedCopy(Sprite& sprite, const SDL_FRect& to) {
  const SDL_Rect at{static_cast<int>(to.x), static_cast<int>(to.y), static_cast<int>(to.w),
                    static_cast<int>(to.h)};
  if (!kit_.software || sprite.picture == nullptr || at.w <= 0 || at.h <= 0 ||
      (at.w == sprite.w && at.h == sprite.h) || at.x < 0 || at.y < 0 || at.x + at.w > kit_.width ||
      at.y + at.h > kit_.height) {
    return nullptr;
  }
  const int key = at.w << 16 | at.h;
  if (auto found = sprite.sized.find(key); found != sprite.sized.end()) {
    return found->second.get();
  }
  if (sprite.sized.size() >= kMostSizes) {
    return nullptr;
  }
  Owned<SDL_Texture> made = MakeSized(sprite, at.w, at.h);
  SDL_Texture* copy = made.get();
  if (made != nullptr) {
    sprite.sized.emplace(key, std::move(made));
  }
  return copy;
}

// A filled rectangle blended over the window's surface with the very sums of
// SDL's software renderer, which does it one pixel and one division at a time:
// a veil over the whole field cost over a millisecond that way. False when
// this renderer or surface is not one it knows.
bool FillBlended(SDL_Rect box, Uint8 r, Uint8 g, Uint8 b, Uint8 a) {
  SDL_Surface* surface = present::Canvas();
  if (surface == nullptr || SDL_BYTEORDER != SDL_LIL_ENDIAN) {
    return false;
  }
  const Uint32 order = surface->format->format;
  // The bytes of a pixel, first to last: blue, green, red (the desktop's), or
  // red, green, blue (the browser's canvas); then the unused or alpha byte.
  const bool blueFirst = order == SDL_PIXELFORMAT_RGB888 || order == SDL_PIXELFORMAT_ARGB8888;
  if (!blueFirst && order != SDL_PIXELFORMAT_BGR888 && order != SDL_PIXELFORMAT_ABGR8888) {
    return false;
  }
  const SDL_Rect all{0, 0, surface->w, surface->h};
  if (SDL_IntersectRect(&box, &all, &box) == SDL_FALSE) {
    return true;
  }
  SDL_RenderFlush(kit_.renderer.get());  // what was drawn before lies underneath
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) {
    return false;
  }
  // The unused top byte of RGB888 is blended too, where nothing shows it.
  const unsigned keep = 255u - a;
  const Uint8 firstAdd = static_cast<Uint8>((blueFirst ? b : r) * a / 255u);
  const Uint8 thirdAdd = static_cast<Uint8>((blueFirst ? r : b) * a / 255u);
  const Uint8 add[4] = {firstAdd, static_cast<Uint8>(g * a / 255u), thirdAdd, a};
  Uint8* const first = static_cast<Uint8*>(surface->pixels) + box.y * surface->pitch + box.x * 4;
  const int pitch = surface->pitch;
  const int rows = box.h;
  const int pixels = box.w;
  for (int y = 0; y < rows; ++y) {
    kit::BlendRow(first + y * pitch, pixels, keep, add);
  }
  if (SDL_MUSTLOCK(surface)) {
    SDL_UnlockSurface(surface);
  }
  return true;
}

// Endings that do not come through the window's events: SIGHUP and SIGQUIT
// (SDL itself turns SIGTERM and SIGINT into a quit event), and the window
// taken away by another program. Watched from before SDL opens the display,
// so that SDL's X error handler passes such errors on, and puts the watch
// back when it closes the display.
void WatchForEndings() {
  platform::CatchEndingSignals();
  platform::WatchForLostWindow();
}

bool AskedToEnd() { return platform::TakeEndingSignal() || platform::WindowLost(); }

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

// Remembered until the window exists.
int SetWindowIconResource(int resourceId) {
  kit_.iconResource = resourceId;
  return 0;
}

int ChangeWindowMode(bool windowed) {
  kit_.windowed = windowed;
  return 0;
}

int KitInit() {
  if (kit_.window != nullptr) {
    return -1;
  }
  // The software renderer draws into the window's own surface, not into an
  // OpenGL texture.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  kit_system::BeforeTheWindow();
  // Where the program carries its icon as a resource (Windows), SDL gives the
  // window that one; elsewhere the hints are ignored.
  if (kit_.iconResource == kGameIcon) {
    const std::string resource = std::to_string(kGameIcon);
    SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON, resource.c_str());
    SDL_SetHint(SDL_HINT_WINDOWS_INTRESOURCE_ICON_SMALL, resource.c_str());
  }
  // On a Wayland session the game is a Wayland client, on Xwayland only when
  // Wayland cannot be used; a player's SDL_VIDEODRIVER still chooses.
  if (const char* wayland = std::getenv("WAYLAND_DISPLAY");
      wayland != nullptr && wayland[0] != 0 && std::getenv("SDL_VIDEODRIVER") == nullptr) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland,x11");
  }
  WatchForEndings();
  platform::DeclareDpiAware();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    Fail(std::string("cannot open a window: ") + SDL_GetError() +
         ". Start the game from a desktop session (DISPLAY or WAYLAND_DISPLAY names the display).");
    return -1;
  }
  if (IsUnseenDriverNotAskedFor(SDL_GetCurrentVideoDriver())) {
    Fail(
        "cannot open a window: no display was found. Start the game from a desktop session "
        "(DISPLAY or WAYLAND_DISPLAY names the display).");
    return -1;
  }
  IMG_Init(IMG_INIT_PNG);
  TTF_Init();
  // Hidden until the first frame is shown: the rest of the set-up (sprites,
  // faces, the record) can take a while, and a window that shows before the
  // game looks at its events would let a close in that time go unheard.
  // Where the system sizes the window in its own pixels (a page's canvas),
  // SDL must not scale it again for the device.
  int givenW = 0;
  int givenH = 0;
  const Uint32 highDpi = platform::RoomGivenToWindow(givenW, givenH) ? 0 : SDL_WINDOW_ALLOW_HIGHDPI;
  const Uint32 flags =
      SDL_WINDOW_HIDDEN | highDpi | (kit_.windowed ? 0 : SDL_WINDOW_FULLSCREEN);
  kit_.window.reset(SDL_CreateWindow(kit_.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, kit_.width, kit_.height, flags));
  if (kit_.window == nullptr) {
    Fail(std::string("cannot open a window: ") + SDL_GetError());
    return -1;
  }
  ShowWindowIcon();
  // Sized for the desktop's scale, which the window's display tells.
  kit_.native = NativeWindowOf(kit_.window.get());
  present::Open(kit_.window.get(), kit_.native, {kit_.width, kit_.height});
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // the desktop's own full screen
  kit_.renderer = CreateRenderer();
  const char* askedRenderer = std::getenv("SDL_RENDER_DRIVER");
  if (kit_.renderer == nullptr && askedRenderer != nullptr && askedRenderer[0] != 0) {
    Fail(std::string("cannot draw in the window: ") + SDL_GetError() +
         ". Unset SDL_RENDER_DRIVER (" + askedRenderer + ") to use the default renderer.");
    return -1;
  }
  SDL_RendererInfo info{};
  // No software renderer on the window where it has no surface (Wayland):
  // the frame is then drawn in software all the same, and streamed.
  kit_.software =
      kit_.renderer == nullptr || (SDL_GetRendererInfo(kit_.renderer.get(), &info) == 0 &&
                                   (info.flags & SDL_RENDERER_SOFTWARE) != 0);
  if (kit_.software) {
    // The same renderer, drawing into the field's own surface.
    kit_.renderer.reset();
    kit_.renderer = present::SoftwareRenderer();
    if (kit_.renderer == nullptr) {
      Fail(std::string("cannot draw in the window: ") + SDL_GetError());
      return -1;
    }
  }
  // Only now: for OpenGL (also the streamed frame's) SDL makes the window
  // anew, and the first one is gone.
  kit_.native = NativeWindowOf(kit_.window.get());
  platform::WatchWindow(kit_.native);
  present::Start(kit_.renderer.get(), kit_.software, kit_.native);
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  kit_.random.seed(static_cast<std::uint32_t>(millis.count()));
  RestartSteps();
  return 0;
}

int SelectBackBuffer() { return kit_.renderer != nullptr ? 0 : -1; }

bool KitFailed() { return kit_.failed; }

int KitEnd() {
  platform::LetGoOfLostWindow(kit_.native);
  text::CloseAll();
  kit_.sprites.clear();
  present::Close(kit_.renderer);
  kit_.window.reset();
  if (TTF_WasInit() != 0) {
    TTF_Quit();
  }
  IMG_Quit();
  SDL_Quit();
  kit_ = Kit{};
  return 0;
}

// --- Resources -------------------------------------------------------------

int LoadSprite(const char* path) {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  // Only a regular file: a FIFO or a device would block the loader for ever.
  constexpr std::size_t kLargestSprite = 64 * 1024 * 1024;
  Owned<SDL_Surface> surface;
  std::vector<unsigned char> bytes;
  const platform::ReadResult read =
      platform::ReadWholeRegularFile(platform::PathFromUtf8(path), bytes, kLargestSprite);
  std::string refused;
  if (read.status == platform::ReadStatus::Read) {
    refused = kit::RefusedSprite(bytes.data(), read.bytes, {kit_.width, kit_.height});
  }
  std::string libraryWords;  // libpng's own lines: told after the game's, not before
  if (read.status == platform::ReadStatus::Read && refused.empty()) {
    libraryWords = platform::HoldStandardError([&] {
      surface.reset(IMG_LoadTyped_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(read.bytes)),
                                     1, "PNG"));
    });
  }
  Sprite sprite;
  const Uint32 format = present::PictureFormat();
  if (surface != nullptr && kit_.software && format != SDL_PIXELFORMAT_ARGB8888) {
    // In the canvas's order: drawn unscaled it then takes SDL's quick blend.
    surface.reset(SDL_ConvertSurfaceFormat(surface.get(), format, 0));
  }
  if (surface != nullptr) {
    sprite.texture.reset(SDL_CreateTextureFromSurface(kit_.renderer.get(), surface.get()));
    sprite.w = surface->w;
    sprite.h = surface->h;
    if (kit_.software) {
      sprite.picture.reset(SDL_ConvertSurfaceFormat(surface.get(), format, 0));
    }
  }
  if (sprite.texture == nullptr) {
    const std::string why = read.status == platform::ReadStatus::Missing ? "the file is missing"
                            : read.status == platform::ReadStatus::Unreadable ? read.problem
                            : !refused.empty()
                                ? refused
                                : std::string("not a picture the game can use: ") + SDL_GetError();
    Fail(std::string("cannot load ") + path + " (" + why + "). " + platform::RepairAdvice(false));
    std::fputs(libraryWords.c_str(), stderr);
    return -1;
  }
  std::fputs(libraryWords.c_str(), stderr);
  kit_.sprites.push_back(std::move(sprite));
  return static_cast<int>(kit_.sprites.size()) - 1;
}

int ShowProblem(const char* text) {
  if (ShowBox(SDL_MESSAGEBOX_WARNING, text)) {
    RestartSteps();  // the time the box was up is no frame to catch up
  }
  return 0;
}

void SetFontPlan(const kit::FontPlan& plan) { text::SetPlan(plan); }

int CreateFontToHandle(const char* face, int size, int thickness, int fontKind) {
  if (kit_.window == nullptr) {
    return -1;
  }
  const int font = text::OpenFont(face, size, thickness, fontKind == kit::kFontAntialiasedEdge);
  if (font < 0 && !kit_.failed) {
    Fail(
        "cannot find a font face to draw the game's texts with: DATA/font is missing or "
        "damaged and the system offers none. " +
        platform::RepairAdvice(true));
  }
  return font;
}

int PrepareText(std::uint32_t colour, int font, const char* line) {
  if (!text::IsFont(font) || kit_.renderer == nullptr) {
    return -1;
  }
  text::Prepare(font, line, colour);
  return 0;
}

// --- The frame -----------------------------------------------------------------

int PresentFrame() {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  if ((SDL_GetWindowFlags(kit_.window.get()) & SDL_WINDOW_HIDDEN) != 0) {
    SDL_ShowWindow(kit_.window.get());
    if (kit_.windowed) {
      present::Shown();  // its frame is known once it shows
    }
  }
  present::Present();
  return 0;
}

int PumpWindowMessages() {
  kit_.tapped.fill(false);
  return TakeWindowMessages(false);
}

// The keys that go down while the game waits paused still count for the
// step after it.
int TakeWindowMessages(bool whilePaused) {
  if (kit_.window == nullptr) {
    return -1;
  }
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
    if (event.type == SDL_QUIT) {
      platform::EndIfDisplayIsLost(kit_.native);
      return -1;
    }
    // A finger put on the field stands for Return, where a player may have
    // no keyboard; the finger itself moves the cursor (SDL's touch mouse).
    if (event.type == SDL_FINGERDOWN) {
      kit_.tapped[SDL_SCANCODE_RETURN] = true;
      continue;
    }
    if (event.type == SDL_KEYDOWN && event.key.repeat == 0) {
      kit_.tapped[event.key.keysym.scancode] = true;
      if (event.key.keysym.scancode == SDL_SCANCODE_F11) {
        present::ToggleFullScreen();
      }
      continue;
    }
    if (event.type == SDL_SYSWMEVENT) {
      present::OnSystemMessage(event.syswm.msg);
      continue;
    }
    if (event.type != SDL_WINDOWEVENT) {
      continue;
    }
    present::OnWindowEvent(event.window);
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
      case SDL_WINDOWEVENT_EXPOSED:
        if (whilePaused) {
          present::ShowAgain();
        }
        break;
      default:
        break;
    }
  }
  if (AskedToEnd()) {
    return -1;
  }
  present::Follow();
  return 0;
}

bool WindowMinimised() { return kit_.minimised; }
bool WindowUnfocused() { return kit_.unfocused; }

int ClearBackBuffer() {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  SDL_SetRenderDrawBlendMode(kit_.renderer.get(), SDL_BLENDMODE_NONE);
  SDL_SetRenderDrawColor(kit_.renderer.get(), 0, 0, 0, 255);
  return SDL_RenderClear(kit_.renderer.get()) == 0 ? 0 : -1;
}

// --- Drawing -------------------------------------------------------------------

int SetBlend(int mode, int parameter) {
  kit_.blendMode = mode;
  kit_.blendParam = std::clamp(parameter, 0, 255);
  return 0;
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
  // The plain copy is far cheaper on the software renderer, unscaled most.
  if (angle == 0 && !mirrored) {
    if (SDL_Texture* sized = SizedCopy(*sprite, to)) {
      ApplyBlend(sized, transparent);
      const SDL_Rect at{static_cast<int>(to.x), static_cast<int>(to.y), static_cast<int>(to.w),
                        static_cast<int>(to.h)};
      return SDL_RenderCopy(kit_.renderer.get(), sized, nullptr, &at);
    }
    ApplyBlend(sprite->texture.get(), transparent);
    return SDL_RenderCopyF(kit_.renderer.get(), sprite->texture.get(), nullptr, &to);
  }
  ApplyBlend(sprite->texture.get(), transparent);
  return SDL_RenderCopyExF(kit_.renderer.get(), sprite->texture.get(), nullptr, &to,
                           angle * 180 / std::numbers::pi, nullptr,
                           mirrored ? SDL_FLIP_HORIZONTAL : SDL_FLIP_NONE);
}

int DrawRectangle(int x1, int y1, int x2, int y2, std::uint32_t colour, bool filled) {
  if (kit_.renderer == nullptr) {
    return -1;
  }
  const SDL_Rect box{std::min(x1, x2), std::min(y1, y2), std::abs(x2 - x1), std::abs(y2 - y1)};
  // An empty box is nothing; SDL would widen it to a line of pixels.
  if (DrawsNothing() || box.w == 0 || box.h == 0) {
    return 0;
  }
  Uint8 alpha = 255;
  SDL_BlendMode mode = SDL_BLENDMODE_NONE;
  if (kit_.blendMode == kit::kBlendAlpha) {
    mode = SDL_BLENDMODE_BLEND;
    alpha = static_cast<Uint8>(kit_.blendParam);
  } else if (kit_.blendMode == kit::kBlendAdditive) {
    mode = SDL_BLENDMODE_ADD;
    alpha = static_cast<Uint8>(kit_.blendParam);
  }
  const auto r = static_cast<Uint8>(colour >> 16 & 0xFF);
  const auto g = static_cast<Uint8>(colour >> 8 & 0xFF);
  const auto b = static_cast<Uint8>(colour & 0xFF);
  if (filled && mode == SDL_BLENDMODE_BLEND && FillBlended(box, r, g, b, alpha)) {
    return 0;
  }
  SDL_SetRenderDrawBlendMode(kit_.renderer.get(), mode);
  SDL_SetRenderDrawColor(kit_.renderer.get(), r, g, b, alpha);
  return (filled ? SDL_RenderFillRect(kit_.renderer.get(), &box)
                 : SDL_RenderDrawRect(kit_.renderer.get(), &box)) == 0
             ? 0
             : -1;
}

int DrawTextFormatted(int x, int y, std::uint32_t colour, int font, const char* format, ...) {
  if (!text::IsFont(font) || kit_.renderer == nullptr) {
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
    text::TrimPartialCharacter(line, kTextBytes);
  }
  if (line[0] == 0 || DrawsNothing()) {
    return 0;
  }
  const text::Line rendered = text::GetLine(kit_.renderer.get(), font, line, colour);
  if (rendered.texture == nullptr) {
    return -1;
  }
  ApplyBlend(rendered.texture, true);
  const SDL_Rect to{x - rendered.outline, y - rendered.outline, rendered.w, rendered.h};
  return SDL_RenderCopy(kit_.renderer.get(), rendered.texture, nullptr, &to) == 0 ? 0 : -1;
}

// --- Input and chance ----------------------------------------------------------

// Held now, or went down since the last frame: a tap shorter than a frame
// still counts once.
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
  return SDL_GetKeyboardState(nullptr)[key] != 0 || kit_.tapped[key] ? 1 : 0;
}

// Field pixels, also when the cursor is outside the window. SDL clamps its
// own window-relative position, so the system is asked where it can be.
int GetMousePosition(int* x, int* y) {
  *x = 0;
  *y = 0;
  if (kit_.window == nullptr) {
    return -1;
  }
  kit::Point at;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver != nullptr &&
      (std::strcmp(driver, "emscripten") == 0 || std::strcmp(driver, "wayland") == 0)) {
    // No place on a desktop to ask for: SDL's position in the window is all there is.
    SDL_GetMouseState(&at.x, &at.y);
  } else if (!platform::CursorInWindow(kit_.native, at.x, at.y)) {
    int gx = 0;
    int gy = 0;
    int wx = 0;
    int wy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    SDL_GetWindowPosition(kit_.window.get(), &wx, &wy);
    at = {gx - wx, gy - wy};
  }
  const kit::Point field = present::ToField(at);
  *x = field.x;
  *y = field.y;
  return 0;
}

int RandomInt(int n) {
  if (n <= 0) {
    return 0;
  }
  return std::uniform_int_distribution<int>(0, n)(kit_.random);
}

// --- For the kit's tests and the benchmarks --------------------------------------

SDL_Renderer* KitRenderer() { return kit_.renderer.get(); }
SDL_Window* KitWindow() { return kit_.window.get(); }

KitCounters KitCountersNow() {
  const text::Counters counters = text::CountersNow();
  return {counters.renders, counters.textureCreations};
}

void KitSetTextCache(bool on) { text::SetCache(on); }

std::string KitFontFile(int font) { return text::FontFile(font); }

std::vector<std::string> KitFallbackFiles(int font) { return text::FallbackFiles(font); }

RendererChoice ChooseRenderer(bool gpuDevice, const std::string& openGlRenderer) {
  if (!gpuDevice) {
    return RendererChoice::Software;
  }
  // Mesa's rasterisers on the CPU, and Windows' own one.
  for (const char* onTheCpu :
       {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "Microsoft Basic Render Driver"}) {
    if (openGlRenderer.find(onTheCpu) != std::string::npos) {
      return RendererChoice::Software;
    }
  }
  return RendererChoice::Accelerated;
}

void KitAssumeGpuDevice(bool on) { assumeGpuDevice = on; }

std::string KitOpenGlRendererSeen() { return kit_.openGlRenderer; }
