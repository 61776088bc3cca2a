// Frame costs, start-up, memory and pacing of the game on the real SDL kit.
// Every scene is timed from the clear to the end of the present, called
// without the loop's clock (which sleeps in StepsDue, not in the frame's
// calls); the summary gives each median against the two floors.
#include <SDL.h>
#include <SDL_syswm.h>
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "kit/sdl/events.h"
#include "kit/sdl/test_hooks.h"
#include "main/frame.h"
#include "platform/display.h"
#include "record/record_writer.h"
#include "scenes.h"

extern char** environ;

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

using bench::Median;
using bench::PlayAtLevel5;

namespace {

std::map<std::string, std::vector<double>> samples;  // milliseconds per frame
std::map<std::string, std::string> scenePixels;      // the window's size in pixels, "WxH"
std::string videoDriver;
std::string rendererName;

double Since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double Worst(const std::vector<double>& v) {
  return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Beside the build, on the same kind of disk as the game's own SYSTEM folder
// (a tmpfs would make the save's fsync free).
fs::path Folder() {
  static const fs::path folder = [] {
    fs::path f = fs::current_path() / ("bench-scratch-" + std::to_string(getpid()));
    fs::create_directories(f / "SYSTEM");
    return f;
  }();
  return folder;
}

// A set-up game with its record in a scratch folder. Nothing waits in the
// frame calls: the loop's clock waits, in StepsDue.
std::unique_ptr<Game> NewGame() {
  auto game = std::make_unique<Game>();
  game->record.recordPath = Folder() / "SYSTEM" / "SCORE.プルモッカ！";
  SetUpGame(*game);
  videoDriver = SDL_GetCurrentVideoDriver() != nullptr ? SDL_GetCurrentVideoDriver() : "none";
  SDL_RendererInfo info{};
  if (KitRenderer() != nullptr && SDL_GetRendererInfo(KitRenderer(), &info) == 0) {
    rendererName = info.name;
  }
  return game;
}

// Times each frame of the loop: clear, draw, present. `between`, untimed,
// comes after each.
void TimeFrames(benchmark::State& state, const std::string& name, const std::function<void()>& draw,
                const std::function<void()>& between = {}) {
  int w = 0;
  int h = 0;
  SDL_GetWindowSizeInPixels(KitWindow(), &w, &h);
  scenePixels[name] = std::to_string(w) + "x" + std::to_string(h);
  for (auto _ : state) {
    const auto start = Clock::now();
    ClearBackBuffer();
    draw();
    PresentFrame();
    PumpWindowMessages();
    samples[name].push_back(Since(start));
    if (between) {
      between();
    }
  }
}

void Floor(benchmark::State& state) {
  auto game = NewGame();
  TimeFrames(state, "floor", [] {});
  KitEnd();
}

void SpriteFloor(benchmark::State& state) {
  auto game = NewGame();
  GameState& g = game->state;
  PlayAtLevel5(g);
  TimeFrames(state, "sprite floor", [&] { bench::DrawSpriteFloor(g); });
  KitEnd();
}

void TitleFrame(benchmark::State& state) {
  auto game = NewGame();
  TimeFrames(state, "title frame", [&] { RunFrame(*game); });
  KitEnd();
}

void PlayFrameLevel5(benchmark::State& state) {
  auto game = NewGame();
  PlayAtLevel5(game->state);
  TimeFrames(state, "play frame, level 5", [&] { RunFrame(*game); });
  KitEnd();
}

// The game's window w x h at the screen's corner, as a full screen of that
// size shows the same (Xvfb has no window manager to ask for one).
void SizeAtTheCorner(int w, int h) {
  SDL_SetWindowPosition(KitWindow(), 0, 0);
  SDL_SetWindowSize(KitWindow(), w, h);
  PumpWindowMessages();
}

// A frame with the window larger than the field, the frame scaled at
// present: at the desktop's scale, as GDK_SCALE gives it on X11 or the
// output's scale on Wayland, or as large as a 3840 x 2160 screen in full
// screen (Xvfb has no window manager to ask for one, so the window is given
// the screen's size, which shows the same). Skipped when the window is not
// w x h pixels: on Wayland the output's scale is set outside
// (bench/wayland_run.py).
void Scaled(benchmark::State& state, const std::string& name, const char* gdkScale, int w, int h,
            bool play) {
  if (gdkScale != nullptr) {
    setenv("GDK_SCALE", gdkScale, 1);
  }
  auto game = NewGame();
  ClearBackBuffer();
  PresentFrame();  // shown, at the size the desktop's scale gives it
  if (gdkScale == nullptr) {
    SizeAtTheCorner(w, h);
  }
  int shownW = 0;
  int shownH = 0;
  SDL_GetWindowSizeInPixels(KitWindow(), &shownW, &shownH);
  if (shownW != w || shownH != h) {
    state.SkipWithError("the window did not take its size");
  }
  if (play) {
    PlayAtLevel5(game->state);
    TimeFrames(state, name, [&] { RunFrame(*game); });
  } else {
    TimeFrames(state, name, [] {});
  }
  KitEnd();
  unsetenv("GDK_SCALE");
}

void FloorScale2(benchmark::State& state) {
  Scaled(state, "floor, scale 2", "2", 1600, 1200, false);
}

void PlayFrameScale150(benchmark::State& state) {
  Scaled(state, "play frame, level 5, scale 1.5", "1.5", 1200, 900, true);
}

void PlayFrameScale2(benchmark::State& state) {
  Scaled(state, "play frame, level 5, scale 2", "2", 1600, 1200, true);
}

void PlayFrameFullScreen4k(benchmark::State& state) {
  Scaled(state, "play frame, level 5, full screen 4K", nullptr, 3840, 2160, true);
}

// A new best at play 25, so that every line of the result screen is drawn.
void ResultFrameAt(benchmark::State& state, const std::string& name, int resultFade) {
  auto game = NewGame();
  GameState& g = game->state;
  PlayAtLevel5(g);
  g.phase = Phase::Result;
  g.score = g.best = 123456;
  g.prevBest = 100000;
  g.playNo = 25;
  TimeFrames(state, name, [&] {
    g.resultFade = resultFade - 1;
    RunFrame(*game);
  });
  KitEnd();
}

// Frame 357: every blinking line visible, the retry prompt too.
void WorstResultFrame(benchmark::State& state) { ResultFrameAt(state, "worst result frame", 357); }

// Frame 100: the flash and the veil both still blend over the whole field.
void FadingResultFrame(benchmark::State& state) {
  ResultFrameAt(state, "fading result frame", 100);
}

// The frame of the hit, which hands the record's save to the writer (or,
// for comparison, saves nothing). Hits are seconds apart in a game: each save
// is let finish before the next hit, so that the disk's work for one does not
// fall into the next one's frame.
void HitFrameScene(benchmark::State& state, const std::string& name, bool save) {
  auto game = NewGame();
  game->record.keepRecord = save;
  GameState& g = game->state;
  PlayAtLevel5(g);
  RunFrame(*game);  // puts the player under the (unmoving) cursor
  int score = 5000;
  TimeFrames(
      state, name,
      [&] {
        bench::ReadyToHit(g);
        g.score = ++score;  // new numbers: the result lines are rendered afresh, as in a game
        RunFrame(*game);
        if (g.phase != Phase::Result) {
          state.SkipWithError("no hit");
        }
      },
      [&] { game->record.saver.Flush(); });
  KitEnd();
}

void HitFrame(benchmark::State& state) { HitFrameScene(state, "hit frame with save", true); }

void HitFrameNoSave(benchmark::State& state) {
  HitFrameScene(state, "hit frame without save", false);
}

// The record's save alone: temporary file, fsync, rename, fsync of the folder.
void Save(benchmark::State& state) {
  auto record = std::make_unique<ScoreRecord>();
  const fs::path path = Folder() / "SYSTEM" / "SCORE.プルモッカ！";
  for (auto _ : state) {
    record->ints[kPlayCountIndex] += 1;
    const auto start = Clock::now();
    if (!SaveRecord(*record, path).saved) {
      state.SkipWithError("save failed");
    }
    samples["record save"].push_back(Since(start));
  }
}

// --- Start-up and memory, each in a process of its own ----------------------

// A bare window: SDL with the same renderer, one cleared frame shown.
void BareWindow() {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Init(SDL_INIT_VIDEO);
  SDL_Window* window =
      SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 800, 600, 0);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
}

struct ChildResult {
  double ms = 0;
  long maxRssKiB = 0;
  std::string text;  // what it printed
};

// Runs this program (or `program`, another build of it) again as
// "--child=NAME" and returns what it printed (a time) and its peak memory. A
// fresh process, so that nothing of this one counts.
ChildResult RunChild(const char* name, const char* program = "/proc/self/exe") {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    const std::string arg = std::string("--child=") + name;
    execl(program, "purumokka_bench", arg.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipeFds[1]);
  std::string text;
  char chunk[256];
  for (ssize_t n; (n = read(pipeFds[0], chunk, sizeof chunk)) > 0;) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  return {std::atof(text.c_str()), usage.ru_maxrss, text};
}

// The X server's processor time so far, in seconds: the server is the other
// end of the window's connection. 0 where that cannot be told.
double ServerCpuSecondsOf(SDL_Window* window) {
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (window == nullptr || SDL_GetWindowWMInfo(window, &wm) != SDL_TRUE ||
      wm.subsystem != SDL_SYSWM_X11) {
    return 0;
  }
  ucred peer{};
  socklen_t size = sizeof peer;
  if (getsockopt(ConnectionNumber(wm.info.x11.display), SOL_SOCKET, SO_PEERCRED, &peer, &size) !=
      0) {
    return 0;
  }
  std::ifstream stat("/proc/" + std::to_string(peer.pid) + "/stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  const std::size_t name = text.rfind(')');
  if (name == std::string::npos) return 0;
  std::istringstream fields(text.substr(name + 2));  // from the state, field 3
  std::string skipped;
  for (int field = 3; field < 14; ++field) fields >> skipped;
  long user = 0;
  long system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

constexpr int kMemoryFrames = 10'000;

void BareWindowPaced(int w, int h, double seconds);
void ScenePaced(const std::string& scene, int w, int h, double seconds);

// What each child run does; it prints the milliseconds it timed.
int ChildMain(const std::string& name) {
  double ms = 0;
  // cpu-bare:W:H:SECONDS and cpu-scene:NAME:W:H:SECONDS print their own figures.
  char scene[16] = {};
  int w = 0;
  int h = 0;
  double seconds = 0;
  if (std::sscanf(name.c_str(), "cpu-bare:%d:%d:%lf", &w, &h, &seconds) == 3) {
    BareWindowPaced(w, h, seconds);
    return 0;
  }
  if (std::sscanf(name.c_str(), "cpu-scene:%15[a-z]:%d:%d:%lf", scene, &w, &h, &seconds) == 4) {
    ScenePaced(scene, w, h, seconds);
    fs::remove_all(Folder());
    return 0;
  }
  if (name == "bare-start") {
    const auto start = Clock::now();
    BareWindow();
    ms = Since(start);
  } else if (name == "game-start") {
    const auto start = Clock::now();
    auto game = std::make_unique<Game>();
    game->record.recordPath = Folder() / "SYSTEM" / "SCORE.プルモッカ！";
    SetUpGame(*game);
    ClearBackBuffer();
    PresentFrame();
    ms = Since(start);
  } else if (name == "bare-frames") {
    BareWindow();
    SDL_Renderer* renderer = SDL_GetRenderer(SDL_GetWindowFromID(1));
    for (int i = 0; i < kMemoryFrames; ++i) {
      SDL_Event e;
      while (SDL_PollEvent(&e) != 0) {
      }
      SDL_RenderClear(renderer);
      SDL_RenderPresent(renderer);
    }
  } else if (name == "game-frames") {
    // Title, then plays at level 5, then result screens: each kind of frame.
    auto game = NewGame();
    GameState& g = game->state;
    for (int i = 0; i < kMemoryFrames; ++i) {
      if (i == 2000 || i == 6000) {
        PlayAtLevel5(g);
      }
      if (i == 4000 || i == 8000) {
        g.phase = Phase::Result;
        g.resultFade = 0;
        g.score = g.best = 1000 + i;
        g.playNo = 25;
      }
      ClearBackBuffer();
      RunFrame(*game);
      PresentFrame();
      PumpWindowMessages();
    }
  }
  std::printf("%f\n", ms);
  fs::remove_all(Folder());
  return 0;
}

struct StartUp {
  double bareMs = 0;
  double gameMs = 0;
  double bareRssMiB = 0;
  double gameRssMiB = 0;
};

StartUp StartUpAndMemory() {
  std::vector<double> bare;
  std::vector<double> game;
  for (int i = 0; i < 7; ++i) {
    bare.push_back(RunChild("bare-start").ms);
    game.push_back(RunChild("game-start").ms);
  }
  const double bareMs = Median(bare);
  const double gameMs = Median(game);
  const ChildResult bareRss = RunChild("bare-frames");
  const ChildResult gameRss = RunChild("game-frames");

  std::printf("\nStart-up to the first frame shown (median of 7):\n");
  std::printf("  bare SDL window        %7.2f ms\n", bareMs);
  std::printf("  game                   %7.2f ms   (+%.2f ms)\n", gameMs, gameMs - bareMs);
  std::printf("Peak RSS over %d frames:\n", kMemoryFrames);
  std::printf("  bare SDL window        %7.1f MiB\n", bareRss.maxRssKiB / 1024.0);
  std::printf("  game                   %7.1f MiB   (+%.1f MiB)\n", gameRss.maxRssKiB / 1024.0,
              (gameRss.maxRssKiB - bareRss.maxRssKiB) / 1024.0);
  return {bareMs, gameMs, bareRss.maxRssKiB / 1024.0, gameRss.maxRssKiB / 1024.0};
}

// --- Pacing -----------------------------------------------------------------

struct Intervals {
  double seconds = 0;
  std::size_t steps = 0;
  double mean = 0;
  double worst = 0;
  long above = 0;  // intervals above the limit given
};

Intervals Summarise(const std::vector<double>& intervals, double seconds, double limit) {
  Intervals s;
  s.seconds = seconds;
  s.steps = intervals.size();
  for (double v : intervals) s.mean += v;
  s.mean /= std::max<std::size_t>(intervals.size(), 1);
  s.worst = Worst(intervals);
  s.above = std::count_if(intervals.begin(), intervals.end(), [&](double v) { return v > limit; });
  return s;
}

// The game's own loop turned for `seconds`: the intervals between its turns,
// in milliseconds, and the seconds they took.
std::vector<double> TurnIntervals(Game& game, double seconds, double* took = nullptr) {
  std::vector<double> intervals;
  const auto start = Clock::now();
  auto last = start;
  while (Clock::now() - start < std::chrono::duration<double>(seconds)) {
    if (!LoopTurn(game)) break;
    const auto now = Clock::now();
    intervals.push_back(std::chrono::duration<double, std::milli>(now - last).count());
    last = now;
  }
  if (took != nullptr) {
    *took = std::chrono::duration<double>(last - start).count();
  }
  return intervals;
}

Intervals Pacing(int seconds) {
  if (seconds <= 0) return {};
  auto game = NewGame();
  double took = 0;
  const std::vector<double> intervals = TurnIntervals(*game, seconds, &took);
  KitEnd();
  const Intervals s = Summarise(intervals, took, 33);
  std::printf("\nPacing over %.1f s of title frames in a window:\n", s.seconds);
  std::printf("  %zu steps: %.3f steps per second, mean interval %.3f ms, worst %.3f ms\n", s.steps,
              s.steps / s.seconds, s.mean, s.worst);
  std::printf("  intervals above 33 ms: %ld\n", s.above);
  return s;
}

constexpr int kSlowDiskMs = 200;
constexpr int kSlowDiskHits = 10;

struct SlowDisk {
  Intervals around;       // the frames around the ten hits
  double firstHitMs = 0;  // the interval of the run's first hit, before them
};

// Ten hits, a third of a second apart, at the game's own 60 Hz, with every
// save held up as on a slow disk: the frames around them must not wait. A
// first hit comes before them and is timed apart: it is where the result
// screen's words are drawn for the first time (some milliseconds of glyphs,
// the same without a save).
SlowDisk HitsOnASlowDisk() {
  auto game = NewGame();
  GameState& g = game->state;
  SetSaveDelayForBenchmarks(kSlowDiskMs);
  constexpr int kFrames = (kSlowDiskHits + 1) * 20 + 20;
  std::vector<double> intervals;
  SlowDisk result;
  auto start = Clock::now();
  auto last = start;
  for (int frame = 0; frame < kFrames; ++frame) {
    if (frame % 20 == 10 && frame < kFrames - 20) {
      PlayAtLevel5(g);
      g.playerRadius = 1000;  // anywhere is a hit
    }
    if (!LoopTurn(*game)) break;
    const auto now = Clock::now();
    const double interval = std::chrono::duration<double, std::milli>(now - last).count();
    if (frame == 10) {
      result.firstHitMs = interval;
    } else if (frame == 20) {
      start = now;
    } else if (frame > 20) {
      intervals.push_back(interval);
    }
    last = now;
  }
  KitEnd();
  SetSaveDelayForBenchmarks(0);
  result.around = Summarise(intervals, std::chrono::duration<double>(last - start).count(), 20);
  std::printf("\n%d hits at 60 Hz, each save held up %d ms (as on a slow disk):\n", kSlowDiskHits,
              kSlowDiskMs);
  std::printf("  %zu frame intervals: mean %.3f ms, worst %.3f ms, above 20 ms: %ld\n",
              result.around.steps, result.around.mean, result.around.worst, result.around.above);
  std::printf("  the run's first hit, before them: %.3f ms\n", result.firstHitMs);
  return result;
}

// --- Full screen: the frame rate, F11's switches and a close during one -----

platform::NativeWindow KitNativeWindow() {
  platform::NativeWindow native;
  SDL_SysWMinfo wm;
  SDL_VERSION(&wm.version);
  if (KitWindow() != nullptr && SDL_GetWindowWMInfo(KitWindow(), &wm) == SDL_TRUE &&
      wm.subsystem == SDL_SYSWM_X11) {
    native.display = wm.info.x11.display;
    native.window = wm.info.x11.window;
  }
  return native;
}

double ServerCpuSeconds() { return ServerCpuSecondsOf(KitWindow()); }

// F11 as the player presses it.
void PressF11() {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.windowID = SDL_GetWindowID(KitWindow());
  event.key.state = SDL_PRESSED;
  event.key.keysym.scancode = SDL_SCANCODE_F11;
  event.key.keysym.sym = SDLK_F11;
  SDL_PushEvent(&event);
}

struct PacedRun {
  double fps = 0;  // 1000 / the median interval
  double medianMs = 0;
  double worstMs = 0;
  double serverCpuPercent = 0;  // of one processor
};

// The game's own loop, a play at level 5, for `seconds`: the intervals
// between its turns and the X server's share of a processor meanwhile. The
// window is w x h at the screen's corner, as a full screen of that size
// shows the same; 0 x 0: the field's own size.
PacedRun PacedPlay(const char* name, int w, int h, int seconds) {
  auto game = NewGame();
  if (w > 0) {
    ClearBackBuffer();
    PresentFrame();
    SizeAtTheCorner(w, h);
  }
  PlayAtLevel5(game->state);
  const double serverBefore = ServerCpuSeconds();
  double took = 0;
  const std::vector<double> intervals = TurnIntervals(*game, seconds, &took);
  PacedRun run;
  run.serverCpuPercent = (ServerCpuSeconds() - serverBefore) / took * 100;
  KitEnd();
  run.medianMs = Median(intervals);
  run.worstMs = Worst(intervals);
  run.fps = run.medianMs > 0 ? 1000 / run.medianMs : 0;
  std::printf("  %-28s %6.1f fps (median interval %.2f ms, worst %.1f ms), X server %.1f %%\n",
              name, run.fps, run.medianMs, run.worstMs, run.serverCpuPercent);
  return run;
}

// openbox on the benchmark's display, from when the game's window shows
// until the object goes: F11 then asks a window manager, as on a desktop.
// The window is shown first, which openbox then takes over as it starts.
// Nobody clicks it: the game plays on without the focus.
class WindowManager {
 public:
  WindowManager() {
    PauseWithoutFocus(false);
    ClearBackBuffer();
    PresentFrame();
    char* args[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
    if (posix_spawnp(&pid_, "openbox", nullptr, nullptr, args, environ) != 0) {
      pid_ = 0;
    }
  }
  ~WindowManager() {
    PauseWithoutFocus(true);
    if (pid_ > 0) {
      kill(pid_, SIGCONT);
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Once it manages the game's window.
  bool Ready() const {
    const auto start = Clock::now();
    while (pid_ > 0 && Clock::now() - start < std::chrono::seconds(20)) {
      if (platform::WhoMakesFullScreen(KitNativeWindow()) ==
          platform::FullScreenBy::WindowManager) {
        return true;
      }
      PumpWindowMessages();
      SDL_Delay(50);
    }
    return false;
  }
  // Stopped, it answers nothing until it goes on: as a window manager on a
  // busy desktop answers late.
  void Answer(bool on) const {
    if (pid_ > 0) kill(pid_, on ? SIGCONT : SIGSTOP);
  }

 private:
  pid_t pid_ = 0;
};

struct Switches {
  double firstMs = 0;   // the longest interval around the first switch
  double medianMs = 0;  // ... around each later one, their median
  double worstMs = 0;   // ... and the longest of them
};

// F11 `count` times in a window at scale 2 (1600 x 1200 on 3840 x 2160),
// through openbox or, without one, as the game fills the screen itself: the
// longest interval between the loop's turns from each F11 to 1.5 s after it.
Switches F11Switches(const char* name, bool windowManager, int count) {
  setenv("GDK_SCALE", "2", 1);
  auto game = NewGame();
  std::unique_ptr<WindowManager> manager;
  if (windowManager) {
    manager = std::make_unique<WindowManager>();
    if (!manager->Ready()) {
      std::printf("  %-28s (no openbox to ask)\n", name);
      KitEnd();
      unsetenv("GDK_SCALE");
      return {};
    }
  }
  PlayAtLevel5(game->state);
  TurnIntervals(*game, 1.0);
  std::vector<double> worst;
  for (int i = 0; i < count; ++i) {
    PressF11();
    worst.push_back(Worst(TurnIntervals(*game, 1.5)));
  }
  KitEnd();
  manager.reset();
  unsetenv("GDK_SCALE");
  Switches s;
  if (worst.empty()) return s;
  s.firstMs = worst.front();
  const std::vector<double> later(worst.begin() + 1, worst.end());
  s.medianMs = Median(later);
  s.worstMs = Worst(later);
  std::printf("  %-28s first %.1f ms; later ones: median %.1f ms, worst %.1f ms\n", name, s.firstMs,
              s.medianMs, s.worstMs);
  return s;
}

struct CloseAfterF11 {
  double medianMs = 0;  // from the signal to KitEnd's return
  double worstMs = 0;
  int mostTurns = 0;  // turns of the loop that ran before it saw the close
};

// SIGTERM 50 ms after F11, the switch to full screen through openbox still
// under way, `count` times in a window at scale 2; with `answering` false,
// openbox answers nothing meanwhile.
CloseAfterF11 CloseRightAfterF11(const char* name, int count, bool answering) {
  setenv("GDK_SCALE", "2", 1);
  CloseAfterF11 result;
  std::vector<double> ms;
  for (int i = 0; i < count; ++i) {
    auto game = NewGame();
    WindowManager manager;
    if (!manager.Ready()) {
      KitEnd();
      break;
    }
    PlayAtLevel5(game->state);
    for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(500);) {
      LoopTurn(*game);
    }
    manager.Answer(answering);
    PressF11();
    for (const auto start = Clock::now(); Clock::now() - start < std::chrono::milliseconds(50);) {
      LoopTurn(*game);
    }
    const auto signalled = Clock::now();
    std::raise(SIGTERM);  // SDL's handler: a close at its next look at the events
    int turns = 0;
    while (LoopTurn(*game)) {
      ++turns;
    }
    KitEnd();
    ms.push_back(Since(signalled));
    manager.Answer(true);
    result.mostTurns = std::max(result.mostTurns, turns);
  }
  unsetenv("GDK_SCALE");
  if (ms.empty()) return result;
  result.medianMs = Median(ms);
  result.worstMs = Worst(ms);
  std::printf(
      "  %-28s median %.1f ms, worst %.1f ms; at most %d turns before the close was "
      "seen\n",
      name, result.medianMs, result.worstMs, result.mostTurns);
  return result;
}

struct FullScreen {
  PacedRun window;
  PacedRun full4k;
  Switches bare;
  Switches managed;
  CloseAfterF11 close;
  CloseAfterF11 closeUnanswered;
};

FullScreen FullScreenRuns(int seconds) {
  FullScreen f;
  if (seconds <= 0) return f;
  std::printf("\nA play at level 5 in the game's loop for %d s each:\n", seconds);
  f.window = PacedPlay("window, 800 x 600", 0, 0, seconds);
  f.full4k = PacedPlay("full screen, 3840 x 2160", 3840, 2160, seconds);
  std::printf("F11 ten times, the longest interval from each to 1.5 s after it:\n");
  f.bare = F11Switches("without a window manager", false, 10);
  f.managed = F11Switches("with openbox", true, 10);
  std::printf("SIGTERM 50 ms after F11, to the end of KitEnd:\n");
  f.close = CloseRightAfterF11("openbox answering", 5, true);
  f.closeUnanswered = CloseRightAfterF11("openbox not answering", 5, false);
  return f;
}

// --- Processor time per second, against a bare window ----------------------

constexpr double kCpuWarmUpSeconds = 1;

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

struct CpuMeter {
  SDL_Window* window;
  double cpu = ProcessCpuSeconds();
  double server = ServerCpuSecondsOf(window);
  Clock::time_point start = Clock::now();
  void Print() const {
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%f %f\n", (ProcessCpuSeconds() - cpu) / wall,
                (ServerCpuSecondsOf(window) - server) / wall);
  }
};

// A bare window that only clears and presents, 60 times a second, with the
// renderer and window surface the game's software path uses (on X11 SDL's
// shared-memory window surface): what any window of that size costs.
void BareWindowPaced(int w, int h, double seconds) {
  SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  SDL_Init(SDL_INIT_VIDEO);
  SDL_Window* window = SDL_CreateWindow("bare", 0, 0, w, h, 0);
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, 0);
  timespec next{};
  clock_gettime(CLOCK_MONOTONIC, &next);
  const auto frame = [&] {
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
    }
    SDL_SetRenderDrawColor(renderer, 0, 0, 0, 255);
    SDL_RenderClear(renderer);
    SDL_RenderPresent(renderer);
    next.tv_nsec += 1'000'000'000 / 60;
    if (next.tv_nsec >= 1'000'000'000) {
      next.tv_nsec -= 1'000'000'000;
      ++next.tv_sec;
    }
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
  };
  for (const auto start = Clock::now();
       Clock::now() - start < std::chrono::duration<double>(kCpuWarmUpSeconds);) {
    frame();
  }
  const CpuMeter meter{window};
  int frames = 0;
  for (const auto start = Clock::now();
       Clock::now() - start < std::chrono::duration<double>(seconds); ++frames) {
    frame();
  }
  meter.Print();
  const SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr || surface->w != w || surface->h != h) {
    std::fprintf(stderr, "the bare window did not take its size, %d x %d\n", w, h);
  }
  if (frames < seconds * 55) {
    std::fprintf(stderr, "the bare window showed %d frames in %g s\n", frames, seconds);
  }
}

// The game's own loop in one scene, as the player sees it: a fresh title; a
// play at level 5; the result screen once its fade has settled; or that play
// in a w x h window at the screen's corner (the full screen's size, which
// Xvfb without a window manager shows the same).
void ScenePaced(const std::string& scene, int w, int h, double seconds) {
  auto game = NewGame();
  PauseWithoutFocus(false);
  GameState& g = game->state;
  if (w > 0) {
    ClearBackBuffer();
    PresentFrame();
    SizeAtTheCorner(w, h);
  }
  if (scene != "title") {
    PlayAtLevel5(g);
  }
  if (scene == "result") {
    g.phase = Phase::Result;
    g.score = 5000;
    g.best = 123456;
    g.playNo = 24;
    g.resultFade = 256;
  }
  // The floor: the kit's own loop, which clears and shows the frame, nothing
  // drawn in it.
  const auto turns = [&](double s) {
    if (scene != "floor") {
      TurnIntervals(*game, s);
      return;
    }
    for (const auto start = Clock::now();
         Clock::now() - start < std::chrono::duration<double>(s);) {
      for (int steps = StepsDue(); steps > 0; --steps) {
        PumpWindowMessages();
        ClearBackBuffer();
        PresentFrame();
      }
    }
  };
  turns(kCpuWarmUpSeconds);
  const CpuMeter meter{KitWindow()};
  turns(seconds);
  meter.Print();
  KitEnd();
}

struct CpuScene {
  const char* name;
  const char* child;   // its --child= run
  const char* bare;    // the bare window it is held against
  double cpu = 0;      // processor seconds a second
  double server = 0;   // the X server's, meanwhile
  double earlier = 0;  // the same in the build held against (--against), if any
};

// Each scene's processor time per second, and the bare window's it is held
// against: the median of `rounds` runs each, the scenes taken in turns so
// that the machine's other work falls on all alike. With `against`, another
// build's bench, each run of this build is followed by the same run of that
// one, so that before and after come from one run.
std::vector<CpuScene> CpuRuns(double seconds, int rounds, const std::string& against) {
  std::vector<CpuScene> scenes = {
      {"bare window, 800 x 600", "cpu-bare:800:600", nullptr},
      {"floor: the kit's loop, nothing drawn", "cpu-scene:floor:0:0", "cpu-bare:800:600"},
      {"title", "cpu-scene:title:0:0", "cpu-bare:800:600"},
      {"play, level 5", "cpu-scene:play:0:0", "cpu-bare:800:600"},
      {"result screen", "cpu-scene:result:0:0", "cpu-bare:800:600"},
      {"bare window, 3840 x 2160", "cpu-bare:3840:2160", nullptr},
      {"full screen play, 3840 x 2160", "cpu-scene:play:3840:2160", "cpu-bare:3840:2160"},
  };
  if (seconds <= 0 || rounds <= 0) return {};
  const auto run = [&](const std::string& arg, const char* program, std::vector<double>& cpu,
                       std::vector<double>& server) {
    double c = 0;
    double x = 0;
    std::sscanf(RunChild(arg.c_str(), program).text.c_str(), "%lf %lf", &c, &x);
    cpu.push_back(c);
    server.push_back(x);
  };
  std::vector<std::vector<double>> cpu(scenes.size());
  std::vector<std::vector<double>> server(scenes.size());
  std::vector<std::vector<double>> earlier(scenes.size());
  std::vector<double> earlierServer;
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t i = 0; i < scenes.size(); ++i) {
      const std::string arg = std::string(scenes[i].child) + ":" + std::to_string(seconds);
      run(arg, "/proc/self/exe", cpu[i], server[i]);
      if (!against.empty()) {
        run(arg, against.c_str(), earlier[i], earlierServer);
      }
    }
  }
  std::map<std::string, double> bare;
  std::map<std::string, double> earlierBare;
  std::printf(
      "\nProcessor time per second at 60 Hz, %g s of each in a process of its own, median of "
      "%d:\n",
      seconds, rounds);
  if (!against.empty()) {
    std::printf("  (before: %s)\n", against.c_str());
    std::printf("  %-38s %10s %10s %10s %10s %12s\n", "scene", "before s/s", "x bare", "after s/s",
                "x bare", "X server s/s");
  } else {
    std::printf("  %-38s %10s %10s %12s\n", "scene", "cpu s/s", "x bare", "X server s/s");
  }
  const auto ratio = [](double cpu, double bare) { return bare > 0 ? cpu / bare : 0; };
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    CpuScene& scene = scenes[i];
    scene.cpu = Median(cpu[i]);
    scene.server = Median(server[i]);
    scene.earlier = against.empty() ? 0 : Median(earlier[i]);
    if (scene.bare == nullptr) {
      bare[scene.child] = scene.cpu;
      earlierBare[scene.child] = scene.earlier;
    }
    // A bare window is the measure, not measured against one.
    const auto times = [&](double ratio) {
      char text[32];
      std::snprintf(text, sizeof text, "%10.2f", ratio);
      return scene.bare == nullptr ? std::string(10, ' ') : std::string(text);
    };
    const std::string now = times(scene.bare ? ratio(scene.cpu, bare[scene.bare]) : 0);
    const std::string then = times(scene.bare ? ratio(scene.earlier, earlierBare[scene.bare]) : 0);
    if (!against.empty()) {
      std::printf("  %-38s %10.4f %s %10.4f %s %12.4f\n", scene.name, scene.earlier, then.c_str(),
                  scene.cpu, now.c_str(), scene.server);
    } else {
      std::printf("  %-38s %10.4f %s %12.4f\n", scene.name, scene.cpu, now.c_str(), scene.server);
    }
  }
  return scenes;
}

// --- The summary as JSON ------------------------------------------------------

void WriteJson(const std::string& file, const StartUp& startUp, const Intervals& pacing,
               const SlowDisk& slowDisk, const FullScreen& full, const std::vector<CpuScene>& cpu) {
  FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) {
    std::fprintf(stderr, "cannot write %s: %s\n", file.c_str(), std::strerror(errno));
    return;
  }
  std::fprintf(out, "{\n  \"video_driver\": \"%s\",\n  \"renderer\": \"%s\",\n",
               videoDriver.c_str(), rendererName.c_str());
  std::fprintf(out, "  \"scene_median_ms\": {");
  const char* separator = "\n";
  for (const auto& [name, v] : samples) {
    if (v.empty()) continue;
    std::fprintf(out, "%s    \"%s\": %.4f", separator, name.c_str(), Median(v));
    separator = ",\n";
  }
  std::fprintf(out, "\n  },\n  \"scene_pixels\": {");
  separator = "\n";
  for (const auto& [name, pixels] : scenePixels) {
    std::fprintf(out, "%s    \"%s\": \"%s\"", separator, name.c_str(), pixels.c_str());
    separator = ",\n";
  }
  std::fprintf(out, "\n  },\n  \"cpu_seconds_per_second\": {");
  separator = "\n";
  for (const CpuScene& scene : cpu) {
    std::fprintf(out, "%s    \"%s\": {\"process\": %.5f, \"x_server\": %.5f", separator, scene.name,
                 scene.cpu, scene.server);
    if (scene.earlier > 0) {
      std::fprintf(out, ", \"process_before\": %.5f", scene.earlier);
    }
    std::fprintf(out, "}");
    separator = ",\n";
  }
  std::fprintf(out, "\n  },\n");
  std::fprintf(out,
               "  \"start_up_ms\": {\"bare_window\": %.3f, \"game\": %.3f},\n"
               "  \"peak_rss_mib\": {\"bare_window\": %.2f, \"game\": %.2f},\n",
               startUp.bareMs, startUp.gameMs, startUp.bareRssMiB, startUp.gameRssMiB);
  std::fprintf(out,
               "  \"pacing\": {\"seconds\": %.3f, \"steps\": %zu, \"steps_per_second\": %.4f, "
               "\"mean_interval_ms\": %.4f, \"worst_interval_ms\": %.3f, "
               "\"intervals_above_33_ms\": %ld},\n",
               pacing.seconds, pacing.steps, pacing.seconds > 0 ? pacing.steps / pacing.seconds : 0,
               pacing.mean, pacing.worst, pacing.above);
  std::fprintf(out,
               "  \"hits_on_a_slow_disk\": {\"hits\": %d, \"save_delay_ms\": %d, "
               "\"intervals\": %zu, \"worst_interval_ms\": %.3f, "
               "\"intervals_above_20_ms\": %ld, \"first_hit_interval_ms\": %.3f},\n",
               kSlowDiskHits, kSlowDiskMs, slowDisk.around.steps, slowDisk.around.worst,
               slowDisk.around.above, slowDisk.firstHitMs);
  const auto paced = [&](const char* name, const PacedRun& r) {
    std::fprintf(out,
                 "    \"%s\": {\"fps\": %.2f, \"median_interval_ms\": %.3f, "
                 "\"worst_interval_ms\": %.3f, \"x_server_cpu_percent\": %.2f},\n",
                 name, r.fps, r.medianMs, r.worstMs, r.serverCpuPercent);
  };
  const auto switches = [&](const char* name, const Switches& s, const char* after) {
    std::fprintf(out,
                 "    \"%s\": {\"first_ms\": %.3f, \"median_ms\": %.3f, \"worst_ms\": %.3f}%s\n",
                 name, s.firstMs, s.medianMs, s.worstMs, after);
  };
  std::fprintf(out, "  \"full_screen\": {\n");
  paced("window_play", full.window);
  paced("full_screen_4k_play", full.full4k);
  switches("f11_switches_without_window_manager", full.bare, ",");
  switches("f11_switches_with_openbox", full.managed, ",");
  const auto closing = [&](const char* name, const CloseAfterF11& c, const char* after) {
    std::fprintf(out,
                 "    \"%s\": {\"median_ms\": %.3f, \"worst_ms\": %.3f, \"most_turns\": %d}%s\n",
                 name, c.medianMs, c.worstMs, c.mostTurns, after);
  };
  closing("sigterm_50_ms_after_f11", full.close, ",");
  closing("sigterm_50_ms_after_f11_unanswered", full.closeUnanswered, "\n  }\n}");
  std::fclose(out);
}

}  // namespace

BENCHMARK(Floor)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(SpriteFloor)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(TitleFrame)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayFrameLevel5)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(FloorScale2)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayFrameScale150)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayFrameScale2)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(PlayFrameFullScreen4k)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(WorstResultFrame)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(FadingResultFrame)->Iterations(600)->Unit(benchmark::kMillisecond);
BENCHMARK(HitFrame)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(HitFrameNoSave)->Iterations(100)->Unit(benchmark::kMillisecond);
BENCHMARK(Save)->Iterations(50)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  if (argc == 2 && std::strncmp(argv[1], "--child=", 8) == 0) {
    return ChildMain(argv[1] + 8);
  }
  int pacingSeconds = 60;
  int fullScreenSeconds = 10;
  bool framesOnly = false;  // the scenes alone: no start-up, memory, pacing or full screen
  bool cpuOnly = false;     // the processor time per second alone
  double cpuSeconds = 5;
  int cpuRounds = 3;
  std::string against;  // another build's bench, run in turns with this one
  std::string json;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--frames-only") == 0) {
      framesOnly = true;
      pacingSeconds = 0;
      fullScreenSeconds = 0;
    } else if (std::strcmp(argv[i], "--cpu-only") == 0) {
      cpuOnly = true;
    } else if (std::strncmp(argv[i], "--cpu-seconds=", 14) == 0) {
      cpuSeconds = std::atof(argv[i] + 14);
    } else if (std::strncmp(argv[i], "--cpu-rounds=", 13) == 0) {
      cpuRounds = std::atoi(argv[i] + 13);
    } else if (std::strncmp(argv[i], "--against=", 10) == 0) {
      against = argv[i] + 10;
    } else if (std::strncmp(argv[i], "--pacing-seconds=", 17) == 0) {
      pacingSeconds = std::atoi(argv[i] + 17);
    } else if (std::strncmp(argv[i], "--full-screen-seconds=", 22) == 0) {
      fullScreenSeconds = std::atoi(argv[i] + 22);
    } else if (std::strncmp(argv[i], "--json=", 7) == 0) {
      json = argv[i] + 7;
    } else if (std::strcmp(argv[i], "--json") == 0 && i + 1 < argc) {
      json = argv[++i];
    } else {
      rest.push_back(argv[i]);
    }
  }
  if (framesOnly) {
    cpuSeconds = 0;
  }
  if (cpuOnly) {
    const std::vector<CpuScene> cpu = CpuRuns(cpuSeconds, cpuRounds, against);
    if (!json.empty()) {
      WriteJson(json, {}, {}, {}, {}, cpu);
    }
    fs::remove_all(Folder());
    return 0;
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();

  const double floor = Median(samples["floor"]);
  const double spriteFloor = Median(samples["sprite floor"]);
  std::printf("\nMedian frame cost, clear to present (%s video driver, %s renderer):\n",
              videoDriver.c_str(), rendererName.c_str());
  std::printf("  %-36s %9s %8s %10s %14s\n", "scene", "pixels", "ms", "x floor", "x sprite floor");
  for (const char* name :
       {"floor", "floor, scale 2", "sprite floor", "title frame", "play frame, level 5",
        "play frame, level 5, scale 1.5", "play frame, level 5, scale 2",
        "play frame, level 5, full screen 4K", "worst result frame", "fading result frame",
        "hit frame with save", "hit frame without save"}) {
    if (samples[name].empty()) {
      continue;
    }
    const double m = Median(samples[name]);
    std::printf("  %-36s %9s %8.3f %10.2f %14.2f\n", name, scenePixels[name].c_str(), m, m / floor,
                m / spriteFloor);
  }
  const double play = Median(samples["play frame, level 5"]);
  if (play > 0) {
    std::printf("  hit frame / play frame, level 5: %.2f\n",
                Median(samples["hit frame with save"]) / play);
  }
  auto saves = samples["record save"];
  std::sort(saves.begin(), saves.end());
  if (!saves.empty()) {
    std::printf(
        "\nRecord save, 4,000,044 bytes: median %.2f ms, worst %.2f ms of %zu (frame: 16.7 ms)\n",
        Median(saves), saves.back(), saves.size());
  }
  const StartUp startUp = framesOnly ? StartUp{} : StartUpAndMemory();
  const Intervals pacing = Pacing(pacingSeconds);
  // Both are paced runs: --pacing-seconds=0 leaves them out.
  const SlowDisk slowDisk = pacingSeconds > 0 ? HitsOnASlowDisk() : SlowDisk{};
  const std::vector<CpuScene> cpu = CpuRuns(cpuSeconds, cpuRounds, against);
  // Last: openbox, once started, manages every window after it.
  const FullScreen fullScreen = FullScreenRuns(fullScreenSeconds);
  if (!json.empty()) {
    WriteJson(json, startUp, pacing, slowDisk, fullScreen, cpu);
  }
  fs::remove_all(Folder());
  return 0;
}
