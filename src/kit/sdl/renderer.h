// Which renderer the kit draws with: the GPU's where the machine has one and
// OpenGL does not run on the CPU there, else SDL's software renderer
// (renderer.cpp).
#pragma once

#include <SDL.h>

#include <string>

#include "kit/sdl/sdl_owned.h"

enum class RendererChoice { Software, Accelerated };

// The accelerated renderer where the machine has a GPU device and OpenGL, when
// that is what the renderer uses, does not run on the CPU. `openGlRenderer` is
// OpenGL's GL_RENDERER string: empty when not known (before trying, or a
// renderer that is not OpenGL).
RendererChoice ChooseRenderer(bool gpuDevice, const std::string& openGlRenderer);

namespace kitsdl {

// The accelerated renderer for the kit's window, as ChooseRenderer or
// SDL_RENDER_DRIVER says; null for the software one (present.h's, drawing
// into the kit's own canvas) or when none can be made.
Owned<SDL_Renderer> CreateRenderer();

}  // namespace kitsdl
