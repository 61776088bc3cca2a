// The game's fonts as handles: made from the faces the font plan names
// (faces.cpp), their lines rendered ahead of the frame that first draws them
// (lines.cpp).
#include <string>

#include "kit/kit.h"
#include "kit/sdl/faces.h"
#include "kit/sdl/kit_state.h"
#include "kit/sdl/lines.h"
#include "kit/sdl/messages.h"
#include "platform/folders.h"

using namespace kitsdl;

void SetFontPlan(const kit::FontPlan& plan) { text::SetPlan(plan); }

int CreateFontToHandle(const char* face, int size, int thickness, int fontKind) {
  if (kit_.window == nullptr) {
    return -1;
  }
  const int font = text::OpenFont(face, size, thickness, fontKind == kit::kFontAntialiasedEdge);
  if (font < 0 && !kit_.failed) {
    Fail(
        "cannot find a font face to draw the game's texts with: DATA/font is missing or "
        "damaged and the system offers none. " +
        platform::RepairAdvice(true));
  }
  return font;
}

int PrepareText(std::uint32_t colour, int font, const char* line) {
  if (!text::IsFont(font) || kit_.renderer == nullptr) {
    return -1;
  }
  text::Prepare(font, line, colour);
  return 0;
}
