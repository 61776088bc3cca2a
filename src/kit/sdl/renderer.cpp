// The renderer's choice, and what OpenGL says it runs on.
#include "kit/sdl/renderer.h"

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "kit/sdl/kit_state.h"
#include "kit/sdl/test_hooks.h"
#include "platform/window.h"

using namespace kitsdl;

namespace {

bool assumeGpuDevice = false;

// OpenGL's own name for what it runs on, or "" when the renderer is not OpenGL.
std::string OpenGlRendererOf(SDL_Renderer* renderer) {
  SDL_RendererInfo info{};
  if (SDL_GetRendererInfo(renderer, &info) != 0 || std::strncmp(info.name, "opengl", 6) != 0) {
    return "";
  }
  constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
  using GetString = const unsigned char* (*)(unsigned);
  const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
  const unsigned char* name = getString != nullptr ? getString(kGlRenderer) : nullptr;
  return name != nullptr ? reinterpret_cast<const char*>(name) : "";
}

}  // namespace

namespace kitsdl {

// SDL_RENDER_DRIVER, when set, chooses. Otherwise the GPU where there is one;
// without a GPU device OpenGL is not even tried: it would only run on the CPU,
// and making its context costs about 170 ms and 90 MB.
Owned<SDL_Renderer> CreateRenderer() {
  // SDL's software renderer on the window is never made: it would make SDL's
  // own window surface, on X11 memory any local user can attach.
  if (const char* asked = std::getenv("SDL_RENDER_DRIVER"); asked != nullptr && asked[0] != 0) {
    return std::strcmp(asked, "software") == 0
               ? nullptr
               : Owned<SDL_Renderer>(SDL_CreateRenderer(kit_.window.get(), -1, 0));
  }
  const bool gpuDevice = assumeGpuDevice || platform::HasGpuDevice();
  if (ChooseRenderer(gpuDevice, "") == RendererChoice::Accelerated) {
    Owned<SDL_Renderer> gpu(SDL_CreateRenderer(kit_.window.get(), -1, SDL_RENDERER_ACCELERATED));
    if (gpu != nullptr) {
      kit_.openGlRenderer = OpenGlRendererOf(gpu.get());
      if (ChooseRenderer(gpuDevice, kit_.openGlRenderer) == RendererChoice::Accelerated) {
        return gpu;
      }
    }
  }
  return nullptr;
}

}  // namespace kitsdl

RendererChoice ChooseRenderer(bool gpuDevice, const std::string& openGlRenderer) {
  if (!gpuDevice) {
    return RendererChoice::Software;
  }
  // Mesa's rasterisers on the CPU, and Windows' own one.
  for (const char* onTheCpu :
       {"llvmpipe", "softpipe", "swrast", "Software Rasterizer", "Microsoft Basic Render Driver"}) {
    if (openGlRenderer.find(onTheCpu) != std::string::npos) {
      return RendererChoice::Software;
    }
  }
  return RendererChoice::Accelerated;
}

void KitAssumeGpuDevice(bool on) { assumeGpuDevice = on; }

std::string KitOpenGlRendererSeen() { return kit_.openGlRenderer; }
