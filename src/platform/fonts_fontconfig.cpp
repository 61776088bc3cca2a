// The system's font faces through fontconfig (Linux).
#include <fontconfig/fontconfig.h>

#include <algorithm>

#include "platform/fonts.h"

namespace platform {

namespace {

// Finds a font file for a family, weight and need by asking fontconfig for its closest match and
// then checking it. Fontconfig offers a nearest face even when none really fits, so FindFont has
// these helpers inspect the match's own family names, languages or characters. A match that fails
// its check leaves the result empty, and Found then returns false.
bool HasFamily(FcPattern* pattern, const char* family) {
  FcChar8* name = nullptr;
  // A face can carry several family names, for instance in different languages, so each is
  // compared.
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) {
      return true;
    }
  }
  return false;
}

bool SpeaksJapanese(FcPattern* pattern) {
  FcLangSet* langs = nullptr;
  // FcLangEqual demands the language itself; a match differing only in territory is not enough.
  // The set still belongs to the pattern and is not freed here.
  return FcPatternGetLangSet(pattern, FC_LANG, 0, &langs) == FcResultMatch &&
         FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
}

bool HasCharacter(FcPattern* pattern, FcChar32 character) {
  FcCharSet* characters = nullptr;
  return FcPatternGetCharSet(pattern, FC_CHARSET, 0, &characters) == FcResultMatch &&
         FcCharSetHasChar(characters, character) != 0;
}

}  // namespace

FontSource FindFont(const char* family, int weight, FontNeed need, char32_t character) {
  // Initialised once for all calls; a failure is remembered, and later calls return an empty
  // result.
  static const bool ready = FcInit() != 0;
  FontSource found;
  if (!ready) {
    return found;
  }
  FcPattern* pattern = FcPatternCreate();
  if (family != nullptr) {
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  }
  if (need == FontNeed::Japanese) {
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  }
  if (need == FontNeed::Character) {
    FcCharSet* characters = FcCharSetCreate();
    FcCharSetAddChar(characters, character);
    FcPatternAddCharSet(pattern, FC_CHARSET, characters);
    FcCharSetDestroy(characters);
  }
  // Fontconfig has its own weight scale: OpenType 700 becomes 200. The clamp keeps the input
  // within what the conversion accepts.
  FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(std::clamp(weight, 1, 1000)));
  // FcFontMatch expects both substitutions beforehand, the configuration's rules first and then
  // the defaults.
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) {
    return found;
  }
  FcChar8* file = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    const bool fits = need == FontNeed::Anything ||
                      (need == FontNeed::Family && HasFamily(match, family)) ||
                      (need == FontNeed::Japanese && SpeaksJapanese(match)) ||
                      (need == FontNeed::Character && HasCharacter(match, character));
    if (fits) {
      // Used when the match states no weight, giving 400 after conversion.
      int fcWeight = FC_WEIGHT_REGULAR;
      // Copied because `file` points into the match, which is destroyed below.
      found.file = reinterpret_cast<const char*>(file);
      FcPatternGetInteger(match, FC_INDEX, 0, &found.index);
      FcPatternGetInteger(match, FC_WEIGHT, 0, &fcWeight);
      // This is the weight found, not the one asked for: a request for 700 met by a regular face
      // reports 400.
      found.weight = FcWeightToOpenType(fcWeight);
    }
  }
  FcPatternDestroy(match);
  return found;
}

}  // namespace platform
