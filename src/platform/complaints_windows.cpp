// Messages and UTF-16 on Windows. Paths are UTF-8 in the game and UTF-16 in
// Windows' calls: every call is a ...W one, given path.native().
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>

#include "platform/complaints.h"
#include "platform/os.h"
#include "platform/utf16.h"

namespace platform {

namespace os {

std::string Utf8(const std::wstring& wide) {
  if (wide.empty()) {
    return {};
  }
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size,
                      nullptr, nullptr);
  return text;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) {
    return {};
  }
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

Error LastError() { return GetLastError(); }

std::string Why(const std::string& what, Error error) {
  wchar_t* message = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, error, MAKELANGID(LANG_ENGLISH, SUBLANG_DEFAULT),
      reinterpret_cast<wchar_t*>(&message), 0, nullptr);
  std::wstring text = length > 0 ? std::wstring(message, length) : std::wstring();
  LocalFree(message);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L'.')) {
    text.pop_back();
  }
  if (text.empty()) {
    text = L"error " + std::to_wstring(error);
  }
  return what + ": " + Utf8(text);
}

std::string Shown(const std::filesystem::path& path) { return Utf8(path.native()); }

}  // namespace os

// A program without a console has no standard error: the debugger's log
// (DebugView, or Wine's) still shows the line.
void Complain(const std::string& line) {
  std::fprintf(stderr, "purumokka: %s\n", line.c_str());
  std::fflush(stderr);
  OutputDebugStringW((L"purumokka: " + os::Wide(line) + L"\n").c_str());
}

// The picture library here (stb_image) writes nothing of its own.
std::string HoldStandardError(const std::function<void()>& body) {
  body();
  return "";
}

// A program's missing standard handles stay missing on Windows: writing to
// them fails, and no file takes their place.
void KeepStandardStreamsOpen() {}

}  // namespace platform
