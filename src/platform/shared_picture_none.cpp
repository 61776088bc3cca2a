// Where the window system shares no memory with the game for its frame
// (Windows, the browser): the frame goes through the display library.
#include "platform/shared_picture.h"

namespace platform {

bool OpenSharedPicture(const NativeWindow&, PixelMasks&) { return false; }
SharedPixels SharedPictureMemory(int, int) { return {}; }
bool ShowSharedPicture(int, int, int, int, int, int, bool) { return false; }
bool ReadWindowPixels(int, int, std::uint32_t*) { return false; }
void CloseSharedPicture() {}

}  // namespace platform
