#!/usr/bin/env python3
"""Draws the game's two sprites into DATA/image with nothing but the standard library.

  赤点.png       the dot: 100 x 100, a glossy red disc filling the image
  プレイヤー.png  the player: 30 x 30, a little mocha pudding, centred

Both are drawn at 4 x 4 samples a pixel, so their edges are smooth.
Run it from anywhere: python3 tools/make_sprites.py
"""
import math
import os
import struct
import zlib

SAMPLES = 4
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "DATA", "image")


def write_png(path, size, pixels):
    """pixels: rows of (r, g, b, a) tuples, straight alpha."""
    raw = b"".join(b"\0" + bytes(c for px in row for c in px) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header)
                + chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def render(size, shade):
    """Averages shade(x, y) -> (r, g, b, a) over a grid of samples in each pixel."""
    rows = []
    for py in range(size):
        row = []
        for px in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    r, g, b, a = shade(px + (sx + 0.5) / SAMPLES, py + (sy + 0.5) / SAMPLES)
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = SAMPLES * SAMPLES
            alpha = acc[3] / n
            if alpha <= 0:
                row.append((0, 0, 0, 0))
            else:
                row.append(tuple(round(min(255, c / acc[3])) for c in acc[:3])
                           + (round(alpha * 255),))
        rows.append(row)
    return rows


def mix(a, b, t):
    t = max(0.0, min(1.0, t))
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def dot(x, y):
    c, radius = 50.0, 50.0
    d = math.hypot(x - c, y - c)
    if d > radius:
        return (0, 0, 0, 0)
    # Lit from the upper left: a bright core fading to a deep rim.
    light = math.hypot(x - 36.0, y - 34.0) / 70.0
    colour = mix((255, 92, 80), (176, 0, 12), light)
    colour = mix(colour, (120, 0, 8), (d - 44.0) / 6.0)
    gloss = math.hypot((x - 34.0) / 16.0, (y - 26.0) / 10.0)
    if gloss < 1.0:
        colour = mix(colour, (255, 230, 225), (1.0 - gloss) * 0.85)
    return colour + (1.0,)


def player(x, y):
    c = 15.0
    dx, dy = x - c, y - c
    d = math.hypot(dx, dy)
    outline, radius = 13.5, 12.0
    if d > outline:
        return (0, 0, 0, 0)
    if d > radius:
        return (255, 255, 255, 1.0)  # a white rim keeps it readable over red and black
    # A pudding: caramel cap over a mocha body.
    colour = (196, 136, 84) if dy > -3.5 + 1.2 * math.sin(dx * 0.9) else (96, 52, 26)
    colour = mix(colour, (0, 0, 0), (d - 8.0) / 12.0)
    for ex in (-4.0, 4.0):
        if math.hypot(dx - ex, (dy - 1.5) / 1.4) < 1.6:
            return (24, 12, 8, 1.0)
    if math.hypot(dx + 5.0, dy + 7.0) < 2.0:
        colour = mix(colour, (255, 240, 220), 0.8)
    if abs(dy - 6.0) < 0.7 and abs(dx) < 2.2:
        colour = (120, 30, 30)
    return colour + (1.0,)


def main():
    os.makedirs(OUT, exist_ok=True)
    write_png(os.path.join(OUT, "赤点.png"), 100, render(100, dot))
    write_png(os.path.join(OUT, "プレイヤー.png"), 30, render(30, player))


if __name__ == "__main__":
    main()
