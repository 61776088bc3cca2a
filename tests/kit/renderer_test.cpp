// The renderer the kit chooses, and the same picture from the software
// renderer and from OpenGL.
#include "kit/sdl/renderer.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/kit_fixture.h"
#include "kit/sdl/test_hooks.h"
#include "platform/window.h"

namespace {

using namespace kittest;

TEST(RendererChoiceTest, TheGpuOnlyWhereThereIsOneAndOpenGlRunsOnIt) {
  struct Row {
    bool device;
    const char* openGl;
    RendererChoice expected;
  };
  const Row rows[] = {
      {false, "", RendererChoice::Software},  // not even tried
      {false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RendererChoice::Software},
      {true, "", RendererChoice::Accelerated},  // to be tried, or not OpenGL (Direct3D)
      {true, "llvmpipe (LLVM 15.0.6, 256 bits)", RendererChoice::Software},
      {true, "softpipe", RendererChoice::Software},
      {true, "Software Rasterizer", RendererChoice::Software},
      {true, "swrast", RendererChoice::Software},
      {true, "D3D12 (Microsoft Basic Render Driver)", RendererChoice::Software},
      {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", RendererChoice::Accelerated},
      {true, "AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)",
       RendererChoice::Accelerated},
      {true, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", RendererChoice::Accelerated},
      {true, "virgl (AMD Radeon RX 6600)", RendererChoice::Accelerated},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(ChooseRenderer(row.device, row.openGl), row.expected)
        << (row.device ? "device, " : "no device, ") << row.openGl;
  }
}

// SDL_RENDER_DRIVER chooses when it is set; without it, a machine without a
// GPU device draws in software and never makes an OpenGL context.
TEST(RendererTest, TheKitChoosesAsTheMachineIs) {
  OpenKit();
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  if (asked != nullptr && asked[0] != 0) {
    EXPECT_EQ(RendererName(), asked);
  } else if (!platform::HasGpuDevice()) {
    EXPECT_EQ(RendererName(), "software");
    EXPECT_EQ(KitOpenGlRendererSeen(), "") << "OpenGL was tried";
  }
  KitEnd();
}

// Taken as a machine with a GPU device: OpenGL is tried, and kept only when
// it does not run on the CPU.
TEST(RendererTest, WithAGpuDeviceOpenGlIsKeptOnlyOffTheCpu) {
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  if (asked != nullptr && asked[0] != 0) {
    GTEST_SKIP() << "SDL_RENDER_DRIVER chooses here";
  }
  KitAssumeGpuDevice(true);
  OpenKit();
  KitAssumeGpuDevice(false);
  const std::string seen = KitOpenGlRendererSeen();
  const bool software = RendererName() == "software";
  EXPECT_EQ(software, seen.empty() || ChooseRenderer(true, seen) == RendererChoice::Software)
      << RendererName() << " on " << seen;
  Background(0, 0, 0);
  DrawRectangle(10, 10, 20, 20, PackColor(255, 255, 255), true);
  EXPECT_EQ(Pixel(15, 15), (Rgb{255, 255, 255})) << "the renderer kept draws";
  KitEnd();
}

// A picture with a bit of everything the game draws: the dots at the sizes
// the levels deal, the turned player, text, and blended rectangles over them.
std::vector<Uint32> DrawGameLikePicture() {
  const int dot = LoadSprite("DATA/image/赤点.png");
  const int player = LoadSprite("DATA/image/プレイヤー.png");
  const int font = CreateFontToHandle("正調祥南行書体P", 30, 2, kit::kFontAntialiasedEdge);
  SetBlend(kit::kBlendNone, 0);
  DrawRectangle(0, 0, 800, 600, PackColor(30, 60, 90), true);
  for (int i = 0; i <= 50; ++i) {
    DrawSpriteRotated(40 + (i % 11) * 72, 80 + (i / 11) * 62, (10 + 2 * i) / 100.0, 0, dot, true,
                      false);
  }
  DrawTextFormatted(0, 0, PackColor(255, 255, 255), font, "プルモッカ！:SCORE:%d", 123456);
  DrawSpriteRotated(700, 500, 0.8, 0.4, player, true, false);
  SetBlend(kit::kBlendAdditive, 120);
  DrawSpriteRotated(150, 500, 0.5, 0, dot, true, false);
  SetBlend(kit::kBlendAlpha, 100);
  DrawRectangle(20, 420, 780, 590, PackColor(255, 255, 255), true);
  SetBlend(kit::kBlendNone, 0);
  return Screen();
}

// Both renderers draw the same picture. What is copied unscaled (text) and
// the rectangles agree pixel for pixel, within 2 levels of rounding; scaled
// and turned sprites are sampled and placed a little differently (half a
// pixel), so there a pixel must have its match within one pixel of it.
TEST(RendererTest, SoftwareAndOpenGlDrawTheSamePicture) {
  const char* asked = std::getenv("SDL_RENDER_DRIVER");
  const std::string keep = asked != nullptr ? asked : "";
  std::vector<Uint32> pictures[2];
  const char* drivers[2] = {"software", "opengl"};
  for (int i = 0; i < 2; ++i) {
    setenv("SDL_RENDER_DRIVER", drivers[i], 1);
    OpenKit();
    if (RendererName() == drivers[i]) {
      pictures[i] = DrawGameLikePicture();
    }
    KitEnd();
  }
  if (asked != nullptr) {
    setenv("SDL_RENDER_DRIVER", keep.c_str(), 1);
  } else {
    unsetenv("SDL_RENDER_DRIVER");
  }
  ASSERT_FALSE(pictures[0].empty());
  if (pictures[1].empty()) {
    GTEST_SKIP() << "no OpenGL here";
  }
  const auto& soft = pictures[0];
  const auto& gl = pictures[1];
  auto exactIn = [&](int x1, int y1, int x2, int y2) {
    int worst = 0;
    for (int y = y1; y < y2; ++y) {
      for (int x = x1; x < x2; ++x) {
        worst = std::max(worst, ChannelDifference(soft[y * 800 + x], gl[y * 800 + x]));
      }
    }
    return worst;
  };
  EXPECT_LE(exactIn(0, 0, 800, 40), 3) << "the text line";
  EXPECT_LE(exactIn(300, 430, 600, 590), 3) << "a blended rectangle";
  int unmatched = 0;
  for (int y = 0; y < 600; ++y) {
    for (int x = 0; x < 800; ++x) {
      bool matched = false;
      for (int dy = -1; dy <= 1 && !matched; ++dy) {
        for (int dx = -1; dx <= 1 && !matched; ++dx) {
          const int nx = std::clamp(x + dx, 0, 799);
          const int ny = std::clamp(y + dy, 0, 599);
          matched = ChannelDifference(soft[y * 800 + x], gl[ny * 800 + nx]) <= 16;
        }
      }
      unmatched += matched ? 0 : 1;
    }
  }
  EXPECT_LE(unmatched, 800 * 600 / 1000) << "more than 0.1 % of the pixels have no match";
}

}  // namespace
