// The kit seen from its tests and the benchmarks (test_hooks.h).
#include "kit/sdl/test_hooks.h"

#include "kit/sdl/kit_state.h"
#include "kit/sdl/lines.h"
#include "kit/sdl/unscaled_draw.h"

using namespace kitsdl;

SDL_Renderer* KitRenderer() {
  DrawWhatIsLeft();  // the canvas as drawn so far, for SDL's calls on it
  return kit_.renderer.get();
}
SDL_Window* KitWindow() { return kit_.window.get(); }

// A snapshot by value; later drawing does not change it.
KitCounters KitCountersNow() {
  const text::Counters counters = text::CountersNow();
  return {counters.renders, counters.textureCreations};
}

void KitSetTextCache(bool on) { text::SetCache(on); }

void KitDrawThroughSdlOnly(bool on) { DrawThroughSdlOnly(on); }

std::string KitFontFile(int font) { return text::FontFile(font); }

std::vector<std::string> KitFallbackFiles(int font) { return text::FallbackFiles(font); }
