// A kit for the logic tests: input and random numbers are scripted, and every
// draw call is recorded with the blend state it was made in.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace rec {

enum class Op { Sprite, Rectangle, Text, Blend };

struct Call {
  Op op = Op::Blend;
  int x = 0;
  int y = 0;
  int x2 = 0;  // rectangles
  int y2 = 0;
  double scale = 0;  // sprites
  double angle = 0;
  int image = -1;
  bool transparent = false;
  bool mirrored = false;
  bool filled = false;  // rectangles
  std::uint32_t colour = 0;
  int blend = 0;  // the mode and clamped parameter in force (for Blend: the ones set)
  int param = 0;
  int font = -1;
  std::string text;
};

struct FontRequest {
  std::string face;
  int size;
  int thickness;
  int kind;
};

struct Recorder {
  std::vector<Call> calls;
  std::vector<std::string> setUp;  // set-up operations in the order called
  std::vector<FontRequest> fonts;
  std::string fontFolder;             // the font plan's folder, as last given
  std::size_t fontsBeforeFolder = 0;  // fonts created before that
  struct Prepared {
    int font;
    std::string text;
  };
  std::vector<Prepared> prepared;  // PrepareText's texts
  std::vector<std::string> shown;  // problems shown to the player
  std::set<int> keys;
  int mouseX = 0;
  int mouseY = 0;
  std::deque<int> randoms;        // scripted results, used first
  std::vector<int> randomBounds;  // every RandomInt argument
  std::uint32_t seed = 12345;     // then a fixed pseudo-random sequence
  int blend = 0;
  int param = 0;
  // Loop control: how many calls of each succeed before it fails (-1: never).
  int presentsLeft = -1;
  int pumpsLeft = -1;
  int clearsLeft = -1;
  // What StepsDue answers, turn by turn, and then 1 for ever.
  std::deque<int> stepsDue;
  bool paused = false;
  bool pauseWithoutFocus = true;
  int presents = 0;
  int pumps = 0;
  int clears = 0;
  bool ended = false;
  std::function<void()> atKitEnd;  // runs as KitEnd is called
  bool kitFails = false;           // KitInit fails, and KitFailed() says so
};

// The one recorder; Reset() before each test.
Recorder& Rec();
void Reset();

constexpr int kDotImage = 100;
constexpr int kPlayerImage = 101;

// Calls of one kind, in order.
std::vector<Call> Sprites(int image);
std::vector<Call> Texts();
std::vector<Call> Rectangles();
// The text call whose text starts with prefix, or a Call with op Blend if none.
Call TextStartingWith(const std::string& prefix);
bool DrewText(const std::string& prefix);

}  // namespace rec
