// The browser as the game's system: the page's clock, the one copy a browser
// profile may run, the record's folder the page keeps, no signals, no fonts
// but the game's own, and a canvas the page sizes. Files are Emscripten's
// (files.cpp and files_posix.cpp over its file system); the messages go to the
// console (complaints_posix.cpp).
#include <emscripten.h>

#include <cmath>

#include "platform/clock.h"
#include "platform/display.h"
#include "platform/endings.h"
#include "platform/folders.h"
#include "platform/fonts.h"
#include "platform/locks.h"
#include "platform/window.h"

namespace platform {

// --- The clock -------------------------------------------------------------

std::int64_t MonotonicNs() { return std::llround(emscripten_get_now() * 1e6); }

// The page never waits: the browser calls each frame when it is due.
void SleepUntilNs(std::int64_t) {}

void LowerThisThreadsPriority() {}

// --- One copy per browser profile ------------------------------------------

namespace {

// What the page learnt from the browser's Web Locks before the program
// started (web/pre.js): 0 taken, 1 held by another tab, 2 not available, with
// the reason in Module.oneCopyProblem.
EM_JS(int, OneCopyLockState, (), { return Module.oneCopy === 'taken' ? 0 : Module.oneCopy === 'held' ? 1 : 2; });
EM_JS(void, OneCopyProblem, (char* into, int size), {
  stringToUTF8(Module.oneCopyProblem || "no lock", into, size);
});

}  // namespace

LockResult TakeSingleCopyLock(const std::string&, std::string& problem) {
  switch (OneCopyLockState()) {
    case 0:
      return LockResult::Taken;
    case 1:
      return LockResult::HeldByOther;
    default: {
      char why[256] = "";
      OneCopyProblem(why, sizeof why);
      problem = why;
      return LockResult::Unavailable;
    }
  }
}

// The browser lets go of it when the tab closes.
void ReleaseSingleCopyLock() {}

// The record's folder is the profile's own, and the profile runs one copy.
FolderLock LockFolder(const std::filesystem::path&, std::string&) {
  return {LockResult::Taken, -1};
}

void ReleaseFolderLock(FolderLock& lock) { lock = {}; }

// --- Folders ---------------------------------------------------------------

std::filesystem::path ExecutableFolder() { return "/"; }

std::filesystem::path HomeFolder() { return {}; }

// The page's files come from its server, checked as they arrive (page.js).
std::string RepairAdvice(bool) {
  return "Reload the page; if it says so again, the page's files on its server are damaged.";
}

bool MakePrivateFolder(const std::filesystem::path& folder, std::string& problem) {
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) {
    problem = "cannot make " + folder.string() + ": " + error.message();
    return false;
  }
  return true;
}

// Nobody else reaches into the page's own storage.
bool IsFolderOnlyThisUserControls(const std::filesystem::path& folder, std::string&,
                                  std::filesystem::path* real) {
  if (real != nullptr) {
    *real = folder;
  }
  return true;
}

// --- Endings: a tab closes without asking ------------------------------------

void CatchEndingSignals() {}
bool TakeEndingSignal() { return false; }
void EndAtOnceOnSignal(const char*, const char*) {}
void StopEndingAtOnce() {}

// --- Fonts: only the game's own, from its data -------------------------------

FontSource FindFont(const char*, int, FontNeed, char32_t) { return {}; }

// --- The canvas --------------------------------------------------------------

namespace {
// What WebGL runs on, as the browser names it behind its generic "WebKit
// WebGL": a GPU, or a rasteriser on the processor (SwiftShader, llvmpipe),
// where the game's own software drawing is quicker. Without the name, no GPU.
EM_JS(int, WebGlOnAGpu, (), {
  try {
    var gl = document.createElement('canvas').getContext('webgl');
    if (!gl) return 0;
    var info = gl.getExtension('WEBGL_debug_renderer_info');
    var name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
    var lose = gl.getExtension('WEBGL_lose_context');
    if (lose) lose.loseContext();
    Module.webGlRenderer = name;
    return name && !/SwiftShader|llvmpipe|softpipe|Software|Basic Render/i.test(name) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});
}  // namespace

bool HasGpuDevice() { return WebGlOnAGpu() != 0; }
bool CursorInWindow(const NativeWindow&, int&, int&) { return false; }
void WatchForLostWindow() {}
void WatchWindow(const NativeWindow&) {}
bool WindowLost() { return false; }
void LetGoOfLostWindow(const NativeWindow&) {}
void WhenDisplayIsLost(void (*)()) {}
void EndIfDisplayIsLost(const NativeWindow&) {}

void DeclareDpiAware() {}
// The page gives the canvas its size (web/page.js), in device pixels.
double DesktopScale(const NativeWindow&) { return 1.0; }

namespace {
EM_JS(int, CanvasPixels, (int* w, int* h), {
  var size = Module.canvasPixels;
  if (!size) return 0;
  HEAP32[w >> 2] = size[0];
  HEAP32[h >> 2] = size[1];
  return 1;
});
}  // namespace

bool RoomGivenToWindow(int& w, int& h) { return CanvasPixels(&w, &h) != 0 && w > 0 && h > 0; }
bool HeldFullScreen(const NativeWindow&) { return false; }
bool MayChangeFullScreen(const NativeWindow&, const void*) { return false; }
FullScreenBy WhoMakesFullScreen(const NativeWindow&) { return FullScreenBy::System; }

}  // namespace platform
