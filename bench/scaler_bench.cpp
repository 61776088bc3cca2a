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

// A play at level 5 as the scaler sees it: 100 dots of 10 to 39 pixels, at
// up to 12 pixels a frame, and the score line, new every frame; into a
// picture that keeps the last (the window system's memory on X11), so that
// only what changed is drawn again.
struct Play {
  struct Dot {
    double x, y, dx, dy;
    int d;
  };
  std::vector<std::uint32_t> frame = std::vector<std::uint32_t>(800 * 600);
  std::vector<Dot> dots;
  std::mt19937 random{2};
  int frames = 0;

  Play() {
    for (int i = 0; i < 100; ++i) {
      dots.push_back({double(random() % 800), double(random() % 600), (random() % 1210) / 100.0,
                      (random() % 1210) / 100.0, 10 + int(random() % 30)});
    }
  }

  void Next() {
    std::fill(frame.begin(), frame.end(), 0xFF000000u);
    for (Dot& dot : dots) {
      dot.x += dot.dx;
      dot.y += dot.dy;
      if (dot.x < 0 || dot.x > 800 - dot.d) dot.dx = -dot.dx;
      if (dot.y < 0 || dot.y > 600 - dot.d) dot.dy = -dot.dy;
      const int r = dot.d / 2;
      for (int y = -r; y < r; ++y) {
        for (int x = -r; x < r; ++x) {
          const int px = int(dot.x) + r + x;
          const int py = int(dot.y) + r + y;
          if (x * x + y * y < r * r && px >= 0 && px < 800 && py >= 0 && py < 600) {
            frame[py * 800 + px] = 0xFFE01010u;
          }
        }
      }
    }
    ++frames;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 400; ++x) {
        frame[y * 800 + x] = ((x + frames) % 7 == 0) ? 0xFFFFFFFFu : 0xFF000000u;
      }
    }
  }
};

void ScalePlay(benchmark::State& state, kit::Size screen, kit::Box box, kit::Reuse reuse) {
  Play play;
  std::vector<std::uint32_t> shown(static_cast<std::size_t>(screen.w) * screen.h);
  kit::FrameScaler scaler;
  const kit::PixelsIn in{play.frame.data(), 800, 600, 800 * 4};
  const kit::PixelsOut out{shown.data(), screen.w, screen.h, screen.w * 4};
  play.Next();
  scaler.Draw(in, out, box, reuse == kit::Reuse::kNone ? reuse : kit::Reuse::kNext);
  for (auto _ : state) {
    state.PauseTiming();
    play.Next();
    state.ResumeTiming();
    scaler.Draw(in, out, box, reuse);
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

BENCHMARK_CAPTURE(ScalePlay, window_1200x900_play_whole, kit::Size{1200, 900},
                  kit::Box{0, 0, 1200, 900}, kit::Reuse::kNone);
BENCHMARK_CAPTURE(ScalePlay, window_1200x900_play_kept, kit::Size{1200, 900},
                  kit::Box{0, 0, 1200, 900}, kit::Reuse::kLast);
BENCHMARK_CAPTURE(ScalePlay, screen_1920x1080_play_whole, kit::Size{1920, 1080},
                  kit::Box{240, 0, 1440, 1080}, kit::Reuse::kNone);
BENCHMARK_CAPTURE(ScalePlay, screen_1920x1080_play_kept, kit::Size{1920, 1080},
                  kit::Box{240, 0, 1440, 1080}, kit::Reuse::kLast);
BENCHMARK_CAPTURE(ScalePlay, screen_3840x2160_play_whole, kit::Size{3840, 2160},
                  kit::Box{480, 0, 2880, 2160}, kit::Reuse::kNone);
BENCHMARK_CAPTURE(ScalePlay, screen_3840x2160_play_kept, kit::Size{3840, 2160},
                  kit::Box{480, 0, 2880, 2160}, kit::Reuse::kLast);

}  // namespace

BENCHMARK_MAIN();
