// The frame's scaler alone, frame after frame at one size, as the kit calls
// it once per frame at present: the 800 x 600 field into the box it is shown
// in on the window or the screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "kit/scaler.h"
#include "kit/screen_fit.h"

namespace {

void Scale(benchmark::State& state, kit::Size screen, kit::Box box) {
  std::vector<std::uint32_t> frame(800 * 600);
  std::mt19937 random(1);
  for (std::uint32_t& p : frame) {
    p = random();
  }
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(screen.w) * screen.h);
  kit::FrameScaler scaler;
  const kit::PixelsIn in{frame.data(), 800, 600, 800 * 4};
  const kit::PixelsOut out{shown.data(), screen.w, screen.h, screen.w * 4};
  for (auto _ : state) {
    scaler.Draw(in, out, box);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * box.w * box.h);
}

// Windows at the desktop's scale; the field's own size where the frame is
// handed over in memory of the window system's (Wayland).
BENCHMARK_CAPTURE(Scale, window_800x600_own, kit::Size{800, 600}, kit::Box{0, 0, 800, 600});
BENCHMARK_CAPTURE(Scale, window_1000x750_sharp, kit::Size{1000, 750}, kit::Box{0, 0, 1000, 750});
BENCHMARK_CAPTURE(Scale, window_1200x900_sharp, kit::Size{1200, 900}, kit::Box{0, 0, 1200, 900});
BENCHMARK_CAPTURE(Scale, window_1600x1200_whole, kit::Size{1600, 1200}, kit::Box{0, 0, 1600, 1200});
BENCHMARK_CAPTURE(Scale, window_2400x1800_whole, kit::Size{2400, 1800}, kit::Box{0, 0, 2400, 1800});
// Full screens, between the bands.
BENCHMARK_CAPTURE(Scale, screen_1920x1080_sharp, kit::Size{1920, 1080},
                  kit::Box{240, 0, 1440, 1080});
BENCHMARK_CAPTURE(Scale, screen_3840x2160_sharp, kit::Size{3840, 2160},
                  kit::Box{480, 0, 2880, 2160});

}  // namespace

BENCHMARK_MAIN();
