// The X11 desktop's scale as a rule of its own, for its tests.
#pragma once

namespace platform {

// GDK_SCALE when it is a number of at least 1, else the X server's Xft.dpi
// resource / 96, else 1. `resources` is the server's resource database as
// text (what `xrdb -query` prints); either may be null.
double X11DesktopScale(const char* gdkScale, const char* resources);

}  // namespace platform
