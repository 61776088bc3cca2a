// The kit's set-up and end: once it has ended, the frame's calls fail.
#include <SDL.h>
#include <gtest/gtest.h>

#include "kit/kit.h"
#include "kit/kit_fixture.h"

namespace {

using namespace kittest;

class KitSetUpTest : public KitTest {};

TEST_F(KitSetUpTest, TheFrameCallsFailOnceTheKitIsGone) {
  EXPECT_EQ(PresentFrame(), 0);
  EXPECT_EQ(PumpWindowMessages(), 0);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  EXPECT_EQ(PumpWindowMessages(), -1);
  KitEnd();
  EXPECT_EQ(PresentFrame(), -1);
  EXPECT_EQ(PumpWindowMessages(), -1);
  EXPECT_EQ(ClearBackBuffer(), -1);
  EXPECT_EQ(LoadSprite("DATA/image/赤点.png"), -1);
  EXPECT_EQ(CreateFontToHandle("正調祥南行書体P", 20, 1, kit::kFontAntialiasedEdge), -1);
}

}  // namespace
