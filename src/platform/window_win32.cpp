// The window on Windows: the cursor, and the display adapter.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

#include "platform/window.h"

namespace platform {

// The primary display adapter, unless it is Windows' own adapter without a
// driver of its maker (which draws on the processor) or a rasteriser on the CPU.
bool HasGpuDevice() {
  DISPLAY_DEVICEW device{};
  device.cb = sizeof device;
  for (DWORD i = 0; EnumDisplayDevicesW(nullptr, i, &device, 0); ++i) {
    if ((device.StateFlags & DISPLAY_DEVICE_PRIMARY_DEVICE) != 0) {
      const std::wstring name = device.DeviceString;
      for (const wchar_t* onTheCpu :
           {L"Basic Render", L"Basic Display", L"llvmpipe", L"softpipe", L"swrast", L"Software"}) {
        if (name.find(onTheCpu) != std::wstring::npos) {
          return false;
        }
      }
      return true;
    }
  }
  return false;
}

bool CursorInWindow(const NativeWindow& window, int& x, int& y) {
  const HWND hwnd = reinterpret_cast<HWND>(window.window);
  POINT point{};
  if (hwnd == nullptr || !GetCursorPos(&point) || !ScreenToClient(hwnd, &point)) {
    return false;
  }
  x = point.x;
  y = point.y;
  return true;
}

}  // namespace platform
