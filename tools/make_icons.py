#!/usr/bin/env python3
"""Draws the game's icon into packaging/icons at 48, 64, 128, 192, 256 and 512 px.

The pudding of the player sprite in front of red dots on the dark field,
drawn with make_sprites.py's shading at any size.
Run it from anywhere: python3 tools/make_icons.py
"""
import math
import os

import make_sprites

SIZES = (48, 64, 128, 192, 256, 512)
OUT = os.path.join(make_sprites.HERE, "..", "packaging", "icons")


def inside_field(u, v):
    """A rounded square, a little in from the edges."""
    margin, corner = 0.03, 0.16
    dx = max(abs(u - 0.5) - (0.5 - margin - corner), 0.0)
    dy = max(abs(v - 0.5) - (0.5 - margin - corner), 0.0)
    return math.hypot(dx, dy) <= corner


def icon(size):
    # (centre u, centre v, radius) of the dots, in units of the icon's side
    dots = ((0.14, 0.14, 0.24), (0.84, 0.26, 0.1))
    pudding = (0.56, 0.58, 0.36)

    def shade(x, y):
        u, v = x / size, y / size
        if not inside_field(u, v):
            return (0, 0, 0, 0)
        cu, cv, r = pudding
        top = make_sprites.player(15 + (u - cu) / r * 13.5, 15 + (v - cv) / r * 13.5)
        if top[3] > 0:
            return top
        for cu, cv, r in dots:
            top = make_sprites.dot(50 + (u - cu) / r * 50, 50 + (v - cv) / r * 50)
            if top[3] > 0:
                return top
        return make_sprites.mix((34, 26, 40), (10, 8, 14), v) + (1.0,)

    return make_sprites.render(size, shade)


def main():
    os.makedirs(OUT, exist_ok=True)
    for size in SIZES:
        make_sprites.write_png(os.path.join(OUT, f"{size}.png"), size, icon(size))


if __name__ == "__main__":
    main()
