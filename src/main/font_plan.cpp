#include "main/font_plan.h"

#include "platform/platform.h"

kit::FontPlan GameFontPlan(const std::filesystem::path& fontFolder) {
  kit::FontPlan plan;
  plan.folder = platform::Utf8Of(fontFolder);
  // The Kouzan brush face cut down to the game's characters, and a face for
  // the one it leaves blank (its ⇒ is an empty glyph). A file that cannot
  // draw what it is there for is taken for damaged.
  plan.face = {"kouzan-gyosho-subset.ttf", "プ"};
  plan.fallback = {"dejavu-sans-subset.ttf", "⇒"};
  // The same brush faces where the system has them installed.
  plan.families = {"KouzanBrushFontGyousyo", "KouzanBrushFont"};
  // As on the desktop the game was first written for: see docs/FIXED.md.
  plan.emboldenFrom = 600;
  return plan;
}
