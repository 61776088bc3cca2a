// What the kit's own tests and the benchmarks may see of the SDL kit.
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

// The font file CreateFontToHandle chose for a handle ("" for none).
std::string KitFontFile(int font);

// The files of the faces a font has opened for characters its own leaves
// blank, in the order they are tried.
std::vector<std::string> KitFallbackFiles(int font);

enum class RendererChoice { Software, Accelerated };

// The accelerated renderer where the machine has a GPU device and OpenGL, when
// that is what the renderer uses, does not run on the CPU. `openGlRenderer` is
// OpenGL's GL_RENDERER string: empty when not known (before trying, or a
// renderer that is not OpenGL).
RendererChoice ChooseRenderer(bool gpuDevice, const std::string& openGlRenderer);

// For the kit's tests: take the machine as one with a GPU device.
void KitAssumeGpuDevice(bool on);
// The GL_RENDERER string KitInit saw ("" when it did not try OpenGL).
std::string KitOpenGlRendererSeen();
