/*
 * Implements the kit's functions without a window by writing each call into one shared recorder
 * and answering from values a test put there. Draw calls gather in a list that ClearBackBuffer
 * empties, so after a frame the list holds that frame's drawing. Tests script input, failures,
 * clock answers and random numbers through Rec, and read the drawing back through the filters.
 * Reset has to come before a new scenario, since the recorder outlives a single test.
 */
#include "recording_kit.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "kit/kit.h"

namespace rec {

namespace {
Recorder recorder;

// Stamps the call with the blend in force at that moment, so a test can check a sprite's blend
// without replaying the SetBlend calls before it.
void Record(Call call) {
  call.blend = recorder.blend;
  call.param = recorder.param;
  recorder.calls.push_back(std::move(call));
}

// A negative image matches any image. The result holds copies in drawing order, which stay valid
// after the next clear.
std::vector<Call> Filter(Op op, int image) {
  std::vector<Call> out;
  for (const Call& c : recorder.calls) {
    if (c.op == op && (image < 0 || c.image == image)) {
      out.push_back(c);
    }
  }
  return out;
}

// Zero fails and keeps failing, a positive count is used up by one, and a negative count succeeds
// for good. Starting from 2, the answers are 0, 0, -1, -1.
int Succeeds(int& left) {
  if (left == 0) {
    return -1;
  }
  if (left > 0) {
    --left;
  }
  return 0;
}
}  // namespace

Recorder& Rec() { return recorder; }
void Reset() { recorder = Recorder{}; }

std::vector<Call> Sprites(int image) { return Filter(Op::Sprite, image); }
std::vector<Call> Texts() { return Filter(Op::Text, -1); }
std::vector<Call> Rectangles() { return Filter(Op::Rectangle, -1); }

Call TextStartingWith(const std::string& prefix) {
  for (const Call& c : recorder.calls) {
    // rfind with position 0 can match only at the very start of the text, so this is a starts-with
    // test.
    if (c.op == Op::Text && c.text.rfind(prefix, 0) == 0) {
      return c;
    }
  }
  return Call{};
}

// Works because the default Call returned when nothing matches does not have Text as its op.
bool DrewText(const std::string& prefix) { return TextStartingWith(prefix).op == Op::Text; }

}  // namespace rec

using rec::recorder;

int SetScreenMode(int, int, int, int) {
  recorder.setUp.push_back("SetScreenMode");
  return 0;
}
int SetKitLogFile(bool) {
  recorder.setUp.push_back("SetKitLogFile");
  return 0;
}
int SetWindowTitle(const char* caption) {
  recorder.setUp.push_back(std::string("SetWindowTitle:") + caption);
  return 0;
}
int SetWindowIconResource(int) {
  recorder.setUp.push_back("SetWindowIconResource");
  return 0;
}
int ChangeWindowMode(bool) {
  recorder.setUp.push_back("ChangeWindowMode");
  return 0;
}
int KitInit() {
  recorder.setUp.push_back("KitInit");
  return recorder.kitFails ? -1 : 0;
}
int SelectBackBuffer() {
  recorder.setUp.push_back("SelectBackBuffer");
  return 0;
}
int KitEnd() {
  recorder.ended = true;
  // ended is already set when the hook runs, and an empty hook is skipped because calling an empty
  // std::function throws.
  if (recorder.atKitEnd) {
    recorder.atKitEnd();
  }
  return 0;
}
bool KitFailed() { return recorder.kitFails; }

int LoadSprite(const char* path) {
  recorder.setUp.push_back(std::string("LoadSprite:") + path);
  if (std::strcmp(path, "DATA/image/赤点.png") == 0) {
    return rec::kDotImage;
  }
  if (std::strcmp(path, "DATA/image/プレイヤー.png") == 0) {
    return rec::kPlayerImage;
  }
  // An unknown path still lands in the set-up list but gets -1 as its handle.
  return -1;
}

// Kept apart from the set-up list: it has no place in the order the game
// always called its set-up in.
void SetFontPlan(const kit::FontPlan& plan) {
  recorder.fontFolder = plan.folder;
  recorder.fontsBeforeFolder = recorder.fonts.size();
}

int ShowProblem(const char* text) {
  recorder.shown.push_back(text);
  return 0;
}

// Kept apart from the set-up list, like the font plan.
int PrepareText(std::uint32_t, int font, const char* text) {
  recorder.prepared.push_back({font, text});
  return 0;
}

int CreateFontToHandle(const char* face, int size, int thickness, int kind) {
  recorder.setUp.push_back("CreateFontToHandle");
  recorder.fonts.push_back({face, size, thickness, kind});
  // The size already counts the new font, hence the - 1: the first handle is 200, the fourth 203.
  return 200 + static_cast<int>(recorder.fonts.size()) - 1;
}

int StepsDue() {
  // Once the scripted answers run out, each turn owes one step.
  if (recorder.stepsDue.empty()) {
    return 1;
  }
  const int steps = recorder.stepsDue.front();
  recorder.stepsDue.pop_front();
  return steps;
}
bool GamePaused() { return recorder.paused; }
void PauseWithoutFocus(bool on) { recorder.pauseWithoutFocus = on; }

int PresentFrame() {
  // Counted before the outcome is decided, so the failing call is in the total: presentsLeft 5
  // ends with 6 presents. Pumps and clears count the same way.
  ++recorder.presents;
  return rec::Succeeds(recorder.presentsLeft);
}
int PumpWindowMessages() {
  ++recorder.pumps;
  return rec::Succeeds(recorder.pumpsLeft);
}
int ClearBackBuffer() {
  ++recorder.clears;
  // Starts the next frame's list. The blend is left alone and carries over.
  recorder.calls.clear();
  return rec::Succeeds(recorder.clearsLeft);
}

int SetBlend(int mode, int parameter) {
  recorder.blend = mode;
  // Kept within 0 to 255, so a fade that runs to 300 is recorded as 255.
  recorder.param = std::clamp(parameter, 0, 255);
  // An otherwise default entry marks the place of the blend change among the draw calls; it
  // carries the new values because they were stored first.
  rec::Record(rec::Call{});
  return 0;
}

int DrawSpriteRotated(int x, int y, double scale, double angle, int image, bool transparent,
                      bool mirrored) {
  rec::Call c;
  c.op = rec::Op::Sprite;
  c.x = x;
  c.y = y;
  c.scale = scale;
  c.angle = angle;
  c.image = image;
  c.transparent = transparent;
  c.mirrored = mirrored;
  rec::Record(c);
  return 0;
}

int DrawRectangle(int x1, int y1, int x2, int y2, std::uint32_t colour, bool filled) {
  rec::Call c;
  c.op = rec::Op::Rectangle;
  c.x = x1;
  c.y = y1;
  c.x2 = x2;
  c.y2 = y2;
  c.colour = colour;
  c.filled = filled;
  rec::Record(c);
  return 0;
}

int DrawTextFormatted(int x, int y, std::uint32_t colour, int font, const char* format, ...) {
  char line[2048];
  va_list args;
  va_start(args, format);
  // Writes at most 2047 bytes and a terminator; a longer line is cut, not overrun.
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  rec::Call c;
  c.op = rec::Op::Text;
  c.x = x;
  c.y = y;
  c.colour = colour;
  c.font = font;
  c.text = line;
  rec::Record(c);
  return 0;
}

int IsKeyDown(int scanCode) { return recorder.keys.count(scanCode) != 0 ? 1 : 0; }

int GetMousePosition(int* x, int* y) {
  *x = recorder.mouseX;
  *y = recorder.mouseY;
  return 0;
}

int RandomInt(int n) {
  recorder.randomBounds.push_back(n);
  // Scripted numbers go first and are returned as they are, without a check against n.
  if (!recorder.randoms.empty()) {
    const int v = recorder.randoms.front();
    recorder.randoms.pop_front();
    return v;
  }
  // The sequence depends on the seed alone, so it repeats after each Reset.
  recorder.seed = recorder.seed * 1103515245u + 12345u;
  // The range includes n itself: n = 3 takes the remainder by 4 and gives 0 to 3. Zero or a
  // negative n gives 0. The shift drops the low bits, which repeat quickly in this kind of
  // generator.
  return n <= 0 ? 0 : static_cast<int>((recorder.seed >> 8) % (static_cast<unsigned>(n) + 1));
}
