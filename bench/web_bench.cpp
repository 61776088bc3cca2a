// The frame costs of bench.cpp's scenes, measured inside the page, and the
// page's own pacing: steps per second on the page's clock, and the intervals
// between browser frames around the saves of ten hits. Run by bench/web_run,
// which reads the summary from the console line "bench: {...}".
#include <SDL.h>
#include <emscripten.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kit/kit.h"
#include "main/frame.h"
#include "platform/page.h"
#include "scenes.h"

using bench::Median;
using bench::PlayAtLevel5;

namespace {

constexpr int kFrames = 600;
constexpr int kHits = 10;
constexpr int kHitEvery = 60;  // browser frames between hits: a second

Game* game = nullptr;

void ResultAt(int resultFade) {
  GameState& g = game->state;
  g.resultFade = resultFade - 1;
  RunFrame(*game);
}

// Every dot on the player: this frame is the hit's, and hands its save over.
int hitScore = 5000;
void Hit() {
  GameState& g = game->state;
  bench::ReadyToHit(g);
  g.score = ++hitScore;
  RunFrame(*game);
}

struct Scene {
  const char* name;
  std::function<void()> prepare;
  std::function<void()> draw;
  bool waitForSaves = false;  // hits are seconds apart: a frame only once the last save is stored
};

std::vector<Scene> scenes;
std::size_t current = 0;
std::vector<double> samples;
std::map<std::string, double> medians;

// After the scenes: the game's own loop, as the page runs it. The first
// frame's step is step 0, at the clock's start: steps per second count those
// after it.
long long stepsRun = 0;
int pacedFrames = 0;
double pacedFrom = 0;
double lastFrameAt = 0;
std::vector<double> intervals;  // between browser frames, around the hits
double worstAroundSaves = 0;
int above20 = 0;

void Finish(double seconds) {
  std::string json = "{\"scene_median_ms\": {";
  const char* separator = "";
  for (const auto& [name, ms] : medians) {
    char entry[160];
    std::snprintf(entry, sizeof entry, "%s\"%s\": %.4f", separator, name.c_str(), ms);
    json += entry;
    separator = ", ";
  }
  char rest[400];
  std::snprintf(rest, sizeof rest,
                "}, \"pacing\": {\"seconds\": %.3f, \"steps\": %lld, \"steps_per_second\": %.4f, "
                "\"median_interval_ms\": %.3f}, \"hits\": {\"hits\": %d, "
                "\"worst_interval_ms\": %.3f, \"intervals_above_20_ms\": %d}}",
                seconds, stepsRun, static_cast<double>(stepsRun - 1) / seconds, Median(intervals),
                kHits, worstAroundSaves, above20);
  json += rest;
  std::printf("bench: %s\n", json.c_str());
  emscripten_cancel_main_loop();
}

// The game's loop as main_web.cpp runs it, for kFrames * 2 browser frames; a
// hit every second for the first ten, its save going to the page's keeper.
void PacedFrame() {
  const double now = emscripten_get_now();
  if (pacedFrames == 0) {
    pacedFrom = now;
    game->record.keepRecord = true;
    PlayAtLevel5(game->state);
  } else {
    const double interval = now - lastFrameAt;
    intervals.push_back(interval);
    const int sinceHit = pacedFrames % kHitEvery;
    if (pacedFrames <= kHits * kHitEvery + 5 && pacedFrames > kHitEvery && sinceHit <= 5) {
      worstAroundSaves =
          std::max(worstAroundSaves, interval);  // the hit's frame and the five after
      above20 += interval > 20 ? 1 : 0;
    }
  }
  lastFrameAt = now;
  for (int steps = StepsDue(); steps > 0; --steps) {
    if (pacedFrames % kHitEvery == 0 && pacedFrames > 0 && pacedFrames <= kHits * kHitEvery) {
      ClearBackBuffer();
      Hit();
      PresentFrame();
    } else {
      GameStep(*game);
    }
    ++stepsRun;
  }
  if (game->state.phase != Phase::Play) {
    PlayAtLevel5(game->state);
  }
  if (++pacedFrames > 2 * kFrames) {
    Finish((now - pacedFrom) / 1000);
  }
}

void BenchFrame() {
  if (current == scenes.size()) {
    PacedFrame();
    return;
  }
  Scene& scene = scenes[current];
  if (samples.empty() && scene.prepare) {
    scene.prepare();
  }
  if (scene.waitForSaves && game->record.saver.Busy()) {
    return;
  }
  const double start = emscripten_get_now();
  ClearBackBuffer();
  scene.draw();
  PresentFrame();
  PumpWindowMessages();
  samples.push_back(emscripten_get_now() - start);
  if (samples.size() == kFrames) {
    medians[scene.name] = Median(samples);
    std::printf("bench: %s %.3f ms\n", scene.name, medians[scene.name]);
    samples.clear();
    ++current;
  }
}

}  // namespace

int main() {
  game = new Game;
  game->dataFolder = "/DATA";
  game->record.recordPath = std::filesystem::path("/SYSTEM") / game->record.recordPath.filename();
  if (SetUpGame(*game) != SetUpOutcome::Running) {
    std::printf("bench: the game did not start\n");
    return 1;
  }
  GameState& g = game->state;
  scenes = {
      {"floor", nullptr, [] {}},
      {"sprite floor", [&] { PlayAtLevel5(g); }, [&] { bench::DrawSpriteFloor(g); }},
      {"title frame", [&] { g.phase = Phase::Title; }, [] { RunFrame(*game); }},
      {"play frame, level 5", [&] { PlayAtLevel5(g); }, [] { RunFrame(*game); }},
      {"worst result frame",
       [&] {
         PlayAtLevel5(g);
         g.phase = Phase::Result;
         g.score = g.best = 123456;
         g.prevBest = 100000;
         g.playNo = 25;
       },
       [] { ResultAt(357); }},
      {"fading result frame", nullptr, [] { ResultAt(100); }},
      {"hit frame with save", [&] { game->record.keepRecord = true; }, Hit, true},
      {"hit frame without save", [&] { game->record.keepRecord = false; }, Hit},
  };
  page::GameSays("running");
  emscripten_set_main_loop(BenchFrame, 0, false);
  return 0;
}
