// The page has no fonts of the system's: only the game's own, from its data.
#include "platform/fonts.h"

namespace platform {

FontSource FindFont(const char*, int, FontNeed, char32_t) { return {}; }

}  // namespace platform
