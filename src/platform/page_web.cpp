// The program's side of the page (page.h); the page's side is in src/web.
#include "platform/page.h"

#include <emscripten.h>

#include <sstream>

namespace page {

namespace {

EM_JS(int, OneCopyStateJs, (), {
  return Module.oneCopy === "taken" ? 0 : Module.oneCopy === "held" ? 1 : 2;
});
// The page's texts: 0 why the lock is unavailable, 1 why the record's folder
// could not be read, 2 the keeper's problems (taken once written). Written
// into `into` when they fit; returns their length in bytes with the end's 0.
EM_JS(int, PageTextJs, (int what, char* into, int size), {
  var text = what == 0 ? (Module.oneCopyProblem || "no lock")
           : what == 1 ? (Module.recordUnreadable || "")
           : Module.recordKeeper.problems.join("\n");
  var bytes = lengthBytesUTF8(text) + 1;
  if (bytes <= size) {
    stringToUTF8(text, into, size);
    if (what == 2) Module.recordKeeper.takeProblems();
  }
  return bytes;
});
// The browser names what WebGL runs on behind its generic "WebKit WebGL":
// a GPU, or a rasteriser on the processor (SwiftShader, llvmpipe). Without
// the name, no GPU.
EM_JS(int, WebGlOnAGpuJs, (), {
  try {
    var gl = document.createElement("canvas").getContext("webgl");
    if (!gl) return 0;
    var info = gl.getExtension("WEBGL_debug_renderer_info");
    var name = info ? String(gl.getParameter(info.UNMASKED_RENDERER_WEBGL)) : "";
    var lose = gl.getExtension("WEBGL_lose_context");
    if (lose) lose.loseContext();
    return name && !/SwiftShader|llvmpipe|softpipe|Software|Basic Render/i.test(name) ? 1 : 0;
  } catch (e) {
    return 0;
  }
});
EM_JS(int, CanvasPixelsJs, (int* w, int* h), {
  var size = Module.canvasPixels;
  if (!size) return 0;
  HEAP32[w >> 2] = size[0];
  HEAP32[h >> 2] = size[1];
  return 1;
});
// The frame's pixels are the canvas's image, read where they lie in the
// program's memory: one copy, the browser's. The image is made again when the
// memory grows, which leaves the old view empty.
EM_JS(int, PutFrameJs, (const void* pixels, int w, int h, int x, int y, int bw, int bh), {
  var canvas = Module.canvas;
  var shown = Module.frameShown;
  if (!canvas) return -1;
  if (!shown || shown.canvas !== canvas) {
    // Opaque: the page need not blend the canvas with what lies behind it.
    var context = canvas.getContext("2d", {alpha: false});
    if (!context) return -1;
    shown = Module.frameShown = {canvas: canvas, context: context, image: null};
  }
  var image = shown.image;
  if (!image || shown.pixels !== pixels || image.width !== w || image.height !== h ||
      image.data.buffer !== HEAPU8.buffer) {
    image = shown.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, w * h * 4), w, h);
    shown.pixels = pixels;
  }
  shown.context.putImageData(image, 0, 0, x, y, bw, bh);
  return 0;
});
EM_JS(int, HiddenJs, (), { return document.hidden ? 1 : 0; });
EM_JS(int, FieldHasFocusJs, (), { return Module.hasFocus() ? 1 : 0; });
EM_JS(void, GameSaysJs, (const char* what), { Module.gameSays(UTF8ToString(what)); });
EM_JS(int, KeeperStartJs, (const char* path, const void* bytes, int size), {
  if (!Module.recordKeeper) return 0;
  Module.recordKeeper.start(UTF8ToString(path), bytes, size);
  return 1;
});
EM_JS(void, KeeperSaveJs, (), { Module.recordKeeper.save(); });
EM_JS(int, KeeperPendingJs, (), { return Module.recordKeeper.pending; });

enum Text { kOneCopyProblem, kRecordUnreadable, kKeeperProblems };

std::string TextOf(Text what) {
  char small[256];
  const int bytes = PageTextJs(what, small, sizeof small);
  if (bytes <= static_cast<int>(sizeof small)) {
    return small;
  }
  std::string text(static_cast<std::size_t>(bytes), '\0');
  PageTextJs(what, text.data(), bytes);
  text.resize(static_cast<std::size_t>(bytes) - 1);
  return text;
}

}  // namespace

OneCopy OneCopyState() {
  switch (OneCopyStateJs()) {
    case 0:
      return OneCopy::Taken;
    case 1:
      return OneCopy::Held;
    default:
      return OneCopy::Unavailable;
  }
}

std::string OneCopyProblem() { return TextOf(kOneCopyProblem); }
std::string RecordUnreadable() { return TextOf(kRecordUnreadable); }
bool WebGlOnAGpu() { return WebGlOnAGpuJs() != 0; }
bool CanvasPixels(int& w, int& h) { return CanvasPixelsJs(&w, &h) != 0 && w > 0 && h > 0; }
int PutFrame(const void* pixels, int w, int h, int x, int y, int bw, int bh) {
  return PutFrameJs(pixels, w, h, x, y, bw, bh);
}
bool Hidden() { return HiddenJs() != 0; }
bool FieldHasFocus() { return FieldHasFocusJs() != 0; }
void GameSays(const char* what) { GameSaysJs(what); }

bool KeeperStart(const std::string& path, const void* bytes, int size) {
  return KeeperStartJs(path.c_str(), bytes, size) != 0;
}

void KeeperSave() { KeeperSaveJs(); }
int KeeperPending() { return KeeperPendingJs(); }

std::vector<std::string> KeeperTakeProblems() {
  std::vector<std::string> problems;
  std::istringstream lines(TextOf(kKeeperProblems));
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty()) {
      problems.push_back(line);
    }
  }
  return problems;
}

}  // namespace page
