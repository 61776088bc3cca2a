// What the kit's own tests and the benchmarks may see of the SDL kit, and
// the switches they may turn. The game itself uses none of it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>
#include <vector>

struct KitCounters {
  std::uint64_t textRenders = 0;       // lines turned into pixels by SDL_ttf
  std::uint64_t textureCreations = 0;  // textures made after start-up
};

SDL_Renderer* KitRenderer();
SDL_Window* KitWindow();
KitCounters KitCountersNow();

// With the cache off every line is rendered afresh: the reference the cached
// path must match pixel for pixel.
void KitSetTextCache(bool on);

// With it on, every sprite and line of text is drawn through SDL's own blit:
// the reference the kit's own rows must match byte for byte.
void KitDrawThroughSdlOnly(bool on);

// The font file CreateFontToHandle chose for a handle ("" for none).
std::string KitFontFile(int font);

// The files of the faces a font has opened for characters its own leaves
// blank, in the order they are tried.
std::vector<std::string> KitFallbackFiles(int font);

// Take the machine as one with a GPU device (renderer.cpp).
void KitAssumeGpuDevice(bool on);
// The GL_RENDERER string KitInit saw ("" when it did not try OpenGL).
std::string KitOpenGlRendererSeen();
