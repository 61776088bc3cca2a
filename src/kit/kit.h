// The game kit: window, the clock, drawing, fonts, input and random numbers.
// Free functions with integer handles; -1 means none or failure.
// The game links the SDL implementation (src/kit/sdl); the logic tests link
// a recording kit that scripts input and records every draw call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace kit {

// SetBlend modes. The parameter is clamped to 0..255.
constexpr int kBlendNone = 0;      // parameter ignored
constexpr int kBlendAlpha = 1;     // opacity parameter / 255
constexpr int kBlendAdditive = 2;  // source x parameter / 255 added

// Key codes are the classic PC scan codes the game was written against.
constexpr int kKeyReturn = 0x1C;  // the main Return key; keypad Enter is another key
constexpr int kKeyLeft = 0xCB;
constexpr int kKeyRight = 0xCD;

// CreateFontToHandle kinds: anti-aliased, with or without a 1-pixel black edge.
constexpr int kFontAntialiased = 4;
constexpr int kFontAntialiasedEdge = 35;

// A face the game brings along, in its font folder.
struct ShippedFace {
  std::string file;
  // UTF-8: what it must draw, or it is taken for damaged and passed over.
  std::string mustDraw;
};

// How the game's fonts find their faces beyond the one each asks for.
struct FontPlan {
  std::string folder;  // the game's own faces; "" for none
  // Drawn with when the asked-for face is not installed, before any face of
  // the system.
  ShippedFace face;
  // The first face asked for a character the chosen face leaves blank.
  ShippedFace fallback;
  // Installed families tried after the shipped face, before any face with
  // Japanese and then any face at all.
  std::vector<std::string> families;
  // A weight at least this heavy, asked of a face that has none, is emboldened.
  int emboldenFrom = 600;
};

}  // namespace kit

// Set-up. The game calls these in the order it always has; some of them do
// nothing on this kit and are kept on purpose (see docs/FIXED.md).
int SetScreenMode(int width, int height, int bitsPerPixel,
                  int refreshRate);  // the window's size; depth and rate are not used
int SetKitLogFile(bool on);          // off: SDL's own log is silenced
int SetWindowTitle(const char* caption);
int SetWindowIconResource(int resourceId);  // 101: the game's icon, which the program carries
int ChangeWindowMode(bool windowed);
// Opens the window. -1 when it cannot be opened (then KitFailed() is true).
int KitInit();
int SelectBackBuffer();  // nothing to do: SDL always draws into the back buffer
int KitEnd();

// True once set-up has failed for a reason the player was told on stderr
// (no display, a sprite that cannot be loaded, no font face at all): the run
// then ends with 1.
bool KitFailed();

// Where the display library would end the process when the connection to
// the display breaks, `lastWork` runs first (it may wait for the disk); then
// the run ends with 1. Before KitInit.
void KitWhenDisplayIsLost(void (*lastWork)());

// Shows the player a problem the game plays on with, where standard error
// reaches nobody (Windows: a message box, and the game waits until it is
// closed). Elsewhere nothing: the line on stderr is there.
int ShowProblem(const char* text);

int LoadSprite(const char* path);
// For the fonts created after it, until KitEnd. Shipped faces that are
// missing or damaged are passed over (a damaged one is named on stderr).
void SetFontPlan(const kit::FontPlan& plan);
// -1 when no face at all can be found: the kit then has failed (KitFailed).
int CreateFontToHandle(const char* face, int size, int thickness, int fontKind);
// Renders a text's words ahead of the frame that first draws them (that frame
// would otherwise pay for it); the numbers in it are rendered as they come.
int PrepareText(std::uint32_t colour, int font, const char* text);

// The game's clock, 60 steps a second on every system (kit/steps.h): the
// steps due now. The desktop's loop first sleeps until the next one is due;
// the browser, which calls each of its frames at the display's rate, gets the
// steps that frame owes (0, 1, or more after a late frame). While the game is
// paused none are due: the desktop waits here, asleep, until it plays on, and
// the clock then starts anew. -1 once the window has closed meanwhile.
int StepsDue();

// Whether the game is paused: its window minimised or without focus (the
// page: hidden, or the field without the keyboard's focus).
bool GamePaused();
// Whether losing focus pauses the game; on until said otherwise.
void PauseWithoutFocus(bool on);

// Each step: the last frame shown, the window's messages taken (a close
// makes it -1), the back buffer cleared for the next.
int PresentFrame();
int PumpWindowMessages();
int ClearBackBuffer();

int SetBlend(int mode, int parameter);

constexpr std::uint32_t PackColor(int red, int green, int blue) {
  return static_cast<std::uint32_t>(std::clamp(red, 0, 255)) << 16 |
         static_cast<std::uint32_t>(std::clamp(green, 0, 255)) << 8 |
         static_cast<std::uint32_t>(std::clamp(blue, 0, 255));
}

int DrawSpriteRotated(int x, int y, double scale, double angle, int image, bool transparent,
                      bool mirrored);
// Corners are sorted; the right and bottom edges are not part of the box.
int DrawRectangle(int x1, int y1, int x2, int y2, std::uint32_t colour, bool filled);
int DrawTextFormatted(int x, int y, std::uint32_t colour, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

int IsKeyDown(int scanCode);
int GetMousePosition(int* x, int* y);
// A uniform integer from 0 to n, both included (the dots' deal relies on n
// itself coming up). 0 when n <= 0.
int RandomInt(int n);
