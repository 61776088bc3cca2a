// The kit's set-up and shut-down: the window, made hidden until the first
// frame, sized for the desktop's scale, with its renderer; and everything
// undone again at the end.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_syswm.h>
#include <SDL_ttf.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/kit.h"
#include "kit/sdl/events.h"
#include "kit/sdl/kit_state.h"
#include "kit/sdl/lines.h"
#include "kit/sdl/loop.h"
#include "kit/sdl/messages.h"
#include "kit/sdl/present.h"
#include "kit/sdl/renderer.h"
#include "kit/sdl/system.h"
#include "kit/sdl/unscaled_draw.h"
#include "kit/sdl/window_fit.h"
#include "platform/display.h"
#include "platform/window.h"

// The game's icon as a PNG, made from packaging/icons/64.png by the build.
extern const unsigned char kWindowIconPng[];
extern const std::size_t kWindowIconPngSize;

namespace kitsdl {

Kit kit_;

}  // namespace kitsdl

using namespace kitsdl;

namespace {

constexpr int kGameIcon = 101;  // the game's icon number, kept on purpose (see docs/FIXED.md)

void SilentLog(void*, int, SDL_LogPriority, const char*) {}

// Drivers that show nothing: for tests, or what SDL falls back to without a display.
bool IsUnseenDriver(const char* driver) {
  return driver == nullptr || std::strcmp(driver, "offscreen") == 0 ||
         std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "evdev") == 0;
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
      native.surface = wm.info.wl.surface;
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

}  // namespace

namespace kitsdl {

void KnowTheWindow() {
  kit_.native = NativeWindowOf(kit_.window.get());
  platform::WatchWindow(kit_.native);
  platform::NameWindowForOlderTools(kit_.native, kit_.caption.c_str());
}

}  // namespace kitsdl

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

// The game always asks for a window; full screen is F11's once it shows.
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
  const Uint32 flags = SDL_WINDOW_HIDDEN | highDpi;
  kit_.window.reset(SDL_CreateWindow(kit_.caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, kit_.width, kit_.height, flags));
  if (kit_.window == nullptr) {
    Fail(std::string("cannot open a window: ") + SDL_GetError());
    return -1;
  }
  ShowWindowIcon();
  // Sized for the desktop's scale, which the window's display tells.
  kit_.native = NativeWindowOf(kit_.window.get());
  present::Open({kit_.width, kit_.height});
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);  // the desktop's own full screen
  kit_.renderer = CreateRenderer();
  const char* askedRenderer = std::getenv("SDL_RENDER_DRIVER");
  if (kit_.renderer == nullptr && askedRenderer != nullptr && askedRenderer[0] != 0 &&
      std::strcmp(askedRenderer, "software") != 0) {
    Fail(std::string("cannot draw in the window: ") + SDL_GetError() +
         ". Unset SDL_RENDER_DRIVER (" + askedRenderer + ") to use the default renderer.");
    return -1;
  }
  SDL_RendererInfo info{};
  // No renderer: the software one, on the kit's own canvas.
  kit_.software =
      kit_.renderer == nullptr || (SDL_GetRendererInfo(kit_.renderer.get(), &info) == 0 &&
                                   (info.flags & SDL_RENDERER_SOFTWARE) != 0);
  if (kit_.software) {
    // On the window as it is now: for OpenGL tried and refused SDL makes it anew.
    kit_.renderer.reset();
    kit_.native = NativeWindowOf(kit_.window.get());
    kit_.renderer = present::SoftwareRenderer();
    if (kit_.renderer == nullptr) {
      Fail(std::string("cannot draw in the window: ") + SDL_GetError());
      return -1;
    }
  }
  // Only now: for OpenGL (also the streamed frame's) SDL makes the window
  // anew, and the first one is gone.
  KnowTheWindow();
  present::Start();
  const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  kit_.random.seed(static_cast<std::uint32_t>(millis.count()));
  RestartSteps();
  return 0;
}

int SelectBackBuffer() { return kit_.renderer != nullptr ? 0 : -1; }

bool KitFailed() { return kit_.failed; }

void KitWhenDisplayIsLost(void (*lastWork)()) { platform::WhenDisplayIsLost(lastWork); }

int KitEnd() {
  platform::LetGoOfLostWindow(kit_.native);
  text::CloseAll();
  ForgetWhatIsLeft();
  kit_.sprites.clear();
  present::Close();
  kit_.window.reset();
  if (TTF_WasInit() != 0) {
    TTF_Quit();
  }
  IMG_Quit();
  SDL_Quit();
  kit_ = Kit{};
  return 0;
}
