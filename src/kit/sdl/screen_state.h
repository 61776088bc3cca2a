// The window as the kit shows it, kept by three files: window_fit.cpp (its
// size at the desktop's scale and its place on the usable screen),
// full_screen.cpp (F11's and the desktop's full screen) and present.cpp
// (where the frame goes in the window). Nothing else includes it.
#pragma once

#include <SDL.h>

#include "kit/screen_fit.h"
#include "kit/sdl/kit_state.h"

namespace present {

struct Screen {
  kit::Size field;

  double scale = 1;           // the desktop's scale the window was sized for
  kit::Size windowed;         // the client size asked for that scale
  bool moved = false;         // since the scale was last looked at
  bool stateChanged = false;  // the window manager's full-screen state may have changed

  // Full screen as F11 or the desktop asked last. A window manager answers
  // a change later: while one is asked of it (`asking`), F11 only changes
  // what is wanted, and what it says meanwhile is no word of the desktop's.
  bool wanted = false;
  bool asking = false;
  bool asked = false;
  Uint64 askedAt = 0;
  // Full screen that SDL was not asked for: the window manager's, asked by
  // F11 or by the desktop itself; or the game's own, without a window
  // manager, in place of `before`.
  bool managerHolds = false;
  bool filled = false;
  // Out of full screen, until SDL has seen the window given back (its size
  // no longer `fullSize`) or kAnswerWaitMs have passed since `leftAt`: SDL
  // would size and place the window at the full screen's corner meanwhile.
  bool leaving = false;
  kit::Size fullSize;
  Uint64 leftAt = 0;
  // SDL's own full-screen state as the game last asked or saw it: where the
  // system makes full screen at once, a change the game did not ask for is
  // the desktop's own (a compositor's shortcut on Wayland).
  bool sdlSeen = false;
  SDL_Rect before{};
  bool visible = false;     // shown, so its frame can be known
  kit::Size fixedSent;      // the one size a Wayland compositor was told, once shown
  kit::WindowFrame border;  // the window manager's frame the size was fitted with

  // Where the frame goes: the window's size in pixels and the field's box in
  // it; `resized` until the frame is placed again after a change of size.
  kit::Size drawable;
  kit::Box shown;
  bool resized = true;
};

extern Screen screen_;

inline SDL_Window* Window() { return kitsdl::kit_.window.get(); }
inline const platform::NativeWindow& Native() { return kitsdl::kit_.native; }

// A window manager that has not answered in this time will not.
constexpr Uint64 kAnswerWaitMs = 1000;

// window_fit.cpp
kit::Size WindowSize();

// full_screen.cpp
bool SdlFullScreen();
bool IsFullScreen();
// What the window manager or the system holds now, and what F11 asked:
// asked of it, or taken as asked.
void FollowFullScreen();

// present.cpp: the frame's place follows the window's size; a presenter
// shows the frame once the kit is open.
void PlaceFrame();
bool Presenting();

}  // namespace present
