// The sizes the game is built around, in pixels.
#pragma once

// The field is the window's client area. The window is opened at this size,
// the dots bounce off its edges, the player is kept inside it, and the texts
// of the title and the result screen are placed at fractions of it
// (GameState's screenW and screenH).
constexpr int kFieldWidth = 800;
constexpr int kFieldHeight = 600;

// The sprites in DATA/image are drawn to these sizes with the figure centred
// (tools/make_sprites.py), so that each picture matches its hit circle: a dot
// at scale rd_r is kDotImageSize x rd_r across and hits within half of that;
// the player hits within kPlayerImageRadius x its scale.
constexpr double kDotImageSize = 100;
constexpr double kPlayerImageRadius = 15;
constexpr double kPlayerScale = 0.8;
