// The SDL kit's own state, which its files share: the window and renderer
// KitInit makes, the sprites, the blend mode and the keys tapped since the
// last frame (the game's clock is loop.cpp's). One Kit, from KitInit to KitEnd (set_up.cpp).
#pragma once

#include <SDL.h>

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "kit/kit.h"
#include "kit/sdl/sdl_owned.h"
#include "kit/sprite_rows.h"
#include "platform/window.h"

namespace kitsdl {

// What is kept of a sprite's picture from frame to frame (kit/sprite_rows.h):
// its pixels as they are added at one strength, and where each row is clear
// or opaque.
struct Faded {
  std::vector<std::uint32_t> pixels;
  int strength = -1;
  std::vector<kit::RowSpan> spans;
};

// A sprite's picture made at one size, for the software renderer.
struct SizedPicture {
  Owned<SDL_Texture> texture;
  Owned<SDL_Surface> picture;
  Faded faded;
};

// A sprite's picture turned as SDL turns it for one box and angle, its corner
// (x, y) from the box's whole-pixel corner.
struct TurnedPicture {
  Owned<SDL_Surface> picture;
  int x = 0;
  int y = 0;
  Faded faded;
};

struct Sprite {
  Owned<SDL_Texture> texture;
  int w = 0;
  int h = 0;
  // For the software renderer: the picture, and copies of it made at the
  // sizes it is drawn at (keyed by width << 16 | height). A scaled copy there
  // blends pixel by pixel; an unscaled one takes SDL's fast blitter.
  Owned<SDL_Surface> picture;
  Faded faded;
  std::unordered_map<int, SizedPicture> sized;
  // Keyed by what SDL turns a copy by (turned_copies.cpp): the box's size,
  // the flip, the turned box and SDL's fixed-point sine and cosine, which a
  // wobble repeats from round to round where its angles differ by a hair.
  std::map<std::tuple<float, float, int, int, int, int, int, int, int, int>, TurnedPicture> turned;
};

struct Kit {
  int width = 640;
  int height = 480;
  bool windowed = false;  // the game asks for a window; full screen is F11's
  std::string caption;
  int iconResource = 0;
  bool failed = false;  // set-up failed for a reason the player was told
  // The sprites go before the renderer, and the renderer before the window.
  Owned<SDL_Window> window;
  platform::NativeWindow native;  // the window as the system knows it
  Owned<SDL_Renderer> renderer;
  bool software = false;       // the renderer is SDL's software one
  std::string openGlRenderer;  // what OpenGL said it runs on, when asked
  std::vector<Sprite> sprites;
  int blendMode = kit::kBlendNone;
  int blendParam = 255;
  std::mt19937 random;
  bool minimised = false;
  bool unfocused = false;
  std::array<bool, SDL_NUM_SCANCODES> tapped{};  // went down since the last frame
  bool tapsFromPause = false;                    // taken while paused: kept for the next frame
};

extern Kit kit_;

// The window as the system knows it, watched for its loss and named for the
// older tools: again whenever SDL makes it anew (for OpenGL).
void KnowTheWindow();

}  // namespace kitsdl
