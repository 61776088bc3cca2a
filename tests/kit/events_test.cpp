// The window's events as PumpWindowMessages takes them: key taps, the pause
// without focus, and the endings that come as signals.
#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "kit/kit.h"
#include "kit/kit_fixture.h"
#include "kit/sdl/present.h"
#include "kit/sdl/test_hooks.h"

namespace {

using namespace kittest;

class EventsTest : public KitTest {};

void SendKeyTap(SDL_Scancode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.scancode = key;
  SDL_PushEvent(&event);
  event.type = SDL_KEYUP;
  SDL_PushEvent(&event);
}

// A press and release between two frames still counts, once, in the next one.
TEST_F(EventsTest, AKeyTapShorterThanAFrameCountsInTheNextFrame) {
  for (const SDL_Scancode key : {SDL_SCANCODE_RETURN, SDL_SCANCODE_RIGHT}) {
    SendKeyTap(key);
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(key == SDL_SCANCODE_RETURN ? kit::kKeyReturn : kit::kKeyRight), 1);
    EXPECT_EQ(IsKeyDown(kit::kKeyLeft), 0);
    ASSERT_EQ(PumpWindowMessages(), 0);
    EXPECT_EQ(IsKeyDown(kit::kKeyReturn), 0) << "only in the frame after the tap";
    EXPECT_EQ(IsKeyDown(kit::kKeyRight), 0);
  }
}

void SendWindowEvent(Uint8 what) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(KitWindow());
  event.window.event = what;
  SDL_PushEvent(&event);
}

// A key tapped as the game waits paused (with the focus coming back, say)
// counts in the step after the pause, once.
TEST_F(EventsTest, AKeyTappedWhilePausedCountsAfterThePause) {
  SendWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
  ASSERT_EQ(PumpWindowMessages(), 0);
  ASSERT_TRUE(GamePaused());
  SendWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
  SendKeyTap(SDL_SCANCODE_RETURN);
  EXPECT_EQ(StepsDue(), 0) << "the pause ends; the clock starts anew at the next call";
  ASSERT_FALSE(GamePaused());
  ASSERT_EQ(PumpWindowMessages(), 0);
  EXPECT_EQ(IsKeyDown(kit::kKeyReturn), 1) << "the tap made while paused was lost";
  ASSERT_EQ(PumpWindowMessages(), 0);
  EXPECT_EQ(IsKeyDown(kit::kKeyReturn), 0) << "only in the step after the pause";
}

// Generous: the machine running the tests may be loaded.
constexpr auto kPatience = std::chrono::seconds(60);

// SIGHUP (the terminal or the session closing) and SIGQUIT close the game as
// the close box does, also while it waits paused without focus.
TEST_F(EventsTest, SighupAndSigquitCloseTheGameAlsoWhilePaused) {
  for (const int signal : {SIGHUP, SIGQUIT}) {
    ASSERT_EQ(PumpWindowMessages(), 0);
    raise(signal);
    EXPECT_EQ(PumpWindowMessages(), -1) << strsignal(signal);

    SendWindowEvent(SDL_WINDOWEVENT_FOCUS_LOST);
    ASSERT_EQ(PumpWindowMessages(), 0);
    ASSERT_TRUE(GamePaused());
    const int shownBefore = present::TimesShownAgain();
    std::atomic<bool> pumped{false};
    std::atomic<bool> paused{false};
    std::atomic<bool> focusGivenBack{false};
    std::thread later([&, signal] {
      // The game shows its frame again when the window is uncovered only
      // while it waits paused: once it has, the signal comes to a paused game.
      const auto giveUp = std::chrono::steady_clock::now() + kPatience;
      while (!pumped && present::TimesShownAgain() == shownBefore &&
             std::chrono::steady_clock::now() < giveUp) {
        SendWindowEvent(SDL_WINDOWEVENT_EXPOSED);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      paused = present::TimesShownAgain() != shownBefore;
      if (paused) {
        kill(getpid(), signal);
        // A signal the paused game misses fails the test instead of hanging it.
        while (!pumped && std::chrono::steady_clock::now() < giveUp) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
      }
      if (!pumped) {
        focusGivenBack = true;
        SendWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
      }
    });
    const int closed = StepsDue();  // waits while paused
    pumped = true;
    later.join();
    ASSERT_TRUE(paused) << "the game never waited paused without focus";
    EXPECT_EQ(closed, -1) << strsignal(signal) << " while paused";
    EXPECT_FALSE(focusGivenBack) << strsignal(signal) << " was heard only once the game resumed";
    if (!focusGivenBack) {
      SendWindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED);
    }
    ASSERT_EQ(PumpWindowMessages(), 0);
    ASSERT_FALSE(GamePaused());
  }
}

}  // namespace
