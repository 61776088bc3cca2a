// The game kit: window, pacing, drawing, fonts, input and random numbers.
// Free functions with integer handles; -1 means none or failure.
// The game links the SDL implementation (src/kit/sdl); the logic tests link
// a recording kit that scripts input and records every draw call.
#pragma once

#include <cstdint>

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

}  // namespace kit

int SetScreenMode(int width, int height, int bitsPerPixel, int refreshRate);
int SetKitLogFile(bool on);
int SetWindowTitle(const char* caption);
int SetWindowIconResource(int resourceId);
int ChangeWindowMode(bool windowed);
int KitInit();
int SelectBackBuffer();
int KitEnd();

int LoadSprite(const char* path);
int CreateFontToHandle(const char* face, int size, int thickness, int fontKind);

int PresentFrame();
int PumpWindowMessages();
int ClearBackBuffer();

int SetBlend(int mode, int parameter);
std::uint32_t PackColor(int red, int green, int blue);
int DrawSpriteRotated(int x, int y, double scale, double angle, int image, bool transparent,
                      bool mirrored);
int DrawRectangle(int x1, int y1, int x2, int y2, std::uint32_t colour, bool filled);
int DrawTextFormatted(int x, int y, std::uint32_t colour, int font, const char* format, ...)
    __attribute__((format(printf, 5, 6)));

int IsKeyDown(int scanCode);
int GetMousePosition(int* x, int* y);
int RandomInt(int n);
