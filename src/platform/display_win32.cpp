// The desktop's scale on Windows: the DPI of the window's monitor. The calls
// that know about monitors are looked up at run time, so that the game still
// starts on a Windows that lacks them (it is then shown at the system's DPI).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include "platform/display.h"

namespace platform {

namespace {

constexpr double kUnscaledDpi = 96;

// A function of a system library, or null where this Windows lacks it.
template <typename Function>
Function Lookup(const wchar_t* library, const char* name) {
  HMODULE module = GetModuleHandleW(library);
  if (module == nullptr) {
    module = LoadLibraryW(library);
  }
  if (module == nullptr) {
    return nullptr;
  }
  return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

}  // namespace

// Per-monitor v2 (Windows 10 1703 and later), else per-monitor (8.1), else
// the system's DPI (Vista). A manifest that has already said so wins.
void DeclareDpiAware() {
  using SetContext = BOOL(WINAPI*)(HANDLE);
  const auto perMonitorV2 = reinterpret_cast<HANDLE>(static_cast<INT_PTR>(-4));
  if (const auto set = Lookup<SetContext>(L"user32.dll", "SetProcessDpiAwarenessContext");
      set != nullptr && set(perMonitorV2)) {
    return;
  }
  using SetAwareness = HRESULT(WINAPI*)(int);
  constexpr int kPerMonitorAware = 2;  // PROCESS_PER_MONITOR_DPI_AWARE
  if (const auto set = Lookup<SetAwareness>(L"shcore.dll", "SetProcessDpiAwareness");
      set != nullptr && SUCCEEDED(set(kPerMonitorAware))) {
    return;
  }
  SetProcessDPIAware();
}

double DesktopScale(const NativeWindow& window) {
  const HWND hwnd = reinterpret_cast<HWND>(window.window);
  using ForWindow = UINT(WINAPI*)(HWND);
  if (const auto forWindow = Lookup<ForWindow>(L"user32.dll", "GetDpiForWindow");
      forWindow != nullptr && hwnd != nullptr) {
    if (const UINT dpi = forWindow(hwnd); dpi > 0) {
      return dpi / kUnscaledDpi;
    }
  }
  using ForMonitor = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
  constexpr int kEffectiveDpi = 0;  // MDT_EFFECTIVE_DPI
  if (const auto forMonitor = Lookup<ForMonitor>(L"shcore.dll", "GetDpiForMonitor");
      forMonitor != nullptr && hwnd != nullptr) {
    UINT x = 0;
    UINT y = 0;
    if (SUCCEEDED(
            forMonitor(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), kEffectiveDpi, &x, &y)) &&
        x > 0) {
      return x / kUnscaledDpi;
    }
  }
  const HDC screen = GetDC(nullptr);
  const int dpi = screen != nullptr ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  if (screen != nullptr) {
    ReleaseDC(nullptr, screen);
  }
  return dpi > 0 ? dpi / kUnscaledDpi : 1;
}

// Windows has no full-screen state of its own: a program makes its window
// cover the monitor, as SDL does on F11.
bool HeldFullScreen(const NativeWindow&) { return false; }

bool MayChangeFullScreen(const NativeWindow&, const void*) { return false; }

bool RoomGivenToWindow(int&, int&) { return false; }

FullScreenBy WhoMakesFullScreen(const NativeWindow&) { return FullScreenBy::System; }

// The system makes the full screen itself: nothing is asked of a window manager.
void AskForFullScreen(const NativeWindow&, bool) {}
void FixWindowSize(const NativeWindow&, int, int) {}

bool PlaceUnmanagedWindow(const NativeWindow&, int, int) { return false; }

}  // namespace platform
