// What the SDL kit's tests share: the kit opened as the game opens it, on
// SDL's offscreen video driver unless KIT_TEST_VIDEODRIVER names another, and
// the pixels it drew read back. ctest runs the tests again on a display under
// Xvfb with KIT_TEST_VIDEODRIVER=x11 and SDL_RENDER_DRIVER=opengl: the same
// pictures on OpenGL, within each test's tolerances.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace kittest {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Rgb& c);

Rgb Pixel(int x, int y);
std::vector<Uint32> Screen();
// The pixels of a box, clipped to the window.
std::vector<Uint32> Box(int x1, int y1, int x2, int y2);
void ExpectNear(Rgb actual, Rgb expected, int tolerance = 2);
// The largest difference between two pixels in any of their colours.
int ChannelDifference(Uint32 a, Uint32 b);

// The game's set-up of the kit, up to a cleared back buffer.
void OpenKit();
// The whole field in one colour.
void Background(int r, int g, int b);
std::string RendererName();

// The kit opened before each test and ended after it.
class KitTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenKit(); }
  void TearDown() override;

  // A w x h sprite of one colour, saved as PNG and loaded through the kit.
  int SolidSprite(int w, int h, SDL_Color colour);

  const testfiles::TempFolder folder;
  int sprites = 0;
};

}  // namespace kittest
