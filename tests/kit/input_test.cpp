// What the game reads each frame: the keys it knows, the cursor, and chance.
#include <gtest/gtest.h>

#include <set>

#include "kit/kit.h"
#include "kit/kit_fixture.h"

namespace {

using namespace kittest;

class InputTest : public KitTest {};

TEST_F(InputTest, RandomIntCoversZeroToNInclusive) {
  std::set<int> seen;
  for (int i = 0; i < 2000; ++i) {
    const int v = RandomInt(5);
    ASSERT_GE(v, 0);
    ASSERT_LE(v, 5);
    seen.insert(v);
  }
  EXPECT_EQ(seen.size(), 6u);
  EXPECT_EQ(RandomInt(0), 0);
  EXPECT_EQ(RandomInt(-3), 0);
}

TEST_F(InputTest, OnlyTheGamesKeysAreKnown) {
  EXPECT_EQ(IsKeyDown(kit::kKeyReturn), 0);
  EXPECT_EQ(IsKeyDown(0x9C), 0);  // keypad Enter
  EXPECT_EQ(IsKeyDown(-1), 0);
  EXPECT_EQ(IsKeyDown(100000), 0);
}

// The cursor is asked of the window on the screen: for OpenGL SDL makes the
// window anew, and a question about the first one would end the game.
TEST_F(InputTest, TheCursorIsAskedOfTheWindowOnTheScreen) {
  int x = -1;
  int y = -1;
  EXPECT_EQ(GetMousePosition(&x, &y), 0);
  EXPECT_EQ(PumpWindowMessages(), 0) << "the window was taken for lost";
}

}  // namespace
