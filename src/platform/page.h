// The page around the program, in the browser: every call between the two
// goes through here, and each one's page side is listed in src/web/README.md
// (the fields of Emscripten's Module object the page and the program share).
// Only the browser's files include this.
#pragma once

#include <string>
#include <vector>

namespace page {

// The Web Lock that keeps a second tab out, as pre.js found it before the
// program started.
enum class OneCopy { Taken, Held, Unavailable };
OneCopy OneCopyState();
std::string OneCopyProblem();  // why the lock is unavailable

// Why the page could not read the record's folder from the browser's
// storage; "" when it could.
std::string RecordUnreadable();

// What WebGL runs on: true for a GPU, false for a rasteriser on the
// processor or no WebGL at all.
bool WebGlOnAGpu();

// The canvas's size in device pixels, as the page fits it to the window;
// false before the page has sized it.
bool CanvasPixels(int& w, int& h);

// Puts the frame (rows of R, G, B and opacity, `w` × `h`, no gap between
// rows) into the canvas, the box x, y, bw × bh of it only. -1 when the canvas
// gives no 2D context (another kind was made of it).
int PutFrame(const void* pixels, int w, int h, int x, int y, int bw, int bh);

// The facts the game's pause is made of: the tab hidden, the field (the
// canvas) holding the keyboard's focus.
bool Hidden();
bool FieldHasFocus();

// The game's state as the page shows it: "running", "second copy",
// "failed" or "ended".
void GameSays(const char* what);

// The record keeper (pre.js): at each save it takes the record's bytes from
// where KeeperStart said they are (they stay there, the record's one copy,
// as long as the page runs) and stores them in the browser's storage, off the
// frame. False from KeeperStart where the page has no keeper: the saves then
// go nowhere.
bool KeeperStart(const std::string& path, const void* bytes, int size);
void KeeperSave();
int KeeperPending();  // saves asked for and not yet stored
std::vector<std::string> KeeperTakeProblems();

}  // namespace page
