#include "main/font_plan.h"

#include "platform/paths.h"

namespace {

// Every character the game's texts can draw, as tools/make_fonts derives it
// from the sources: the brush face's share and the one it leaves to the
// second face (its ⇒ is an empty glyph). A shipped face that cannot draw all
// of its share is a damaged copy, and passed over.
// clang-format off
// Written by tools/make_fonts: begin
constexpr const char* kBrushCharacters =
    " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"
    "うおでとめりアイカコスタットプベモヤラリルレー体初南回度書正残点目祥秒行調赤難！％";
constexpr const char* kSecondFaceCharacters = "⇒";
// Written by tools/make_fonts: end
// clang-format on

}  // namespace

kit::FontPlan GameFontPlan(const std::filesystem::path& fontFolder) {
  kit::FontPlan plan;
  plan.folder = platform::Utf8Of(fontFolder);
  // The Kouzan brush face cut down to the game's characters, and a face for
  // the ones it leaves blank.
  plan.face = {"kouzan-gyosho-subset.ttf", kBrushCharacters};
  plan.fallback = {"dejavu-sans-subset.ttf", kSecondFaceCharacters};
  // The same brush faces where the system has them installed.
  plan.families = {"KouzanBrushFontGyousyo", "KouzanBrushFont"};
  // As on the desktop the game was first written for: see docs/FIXED.md.
  plan.emboldenFrom = 600;
  return plan;
}
