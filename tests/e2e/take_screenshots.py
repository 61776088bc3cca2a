#!/usr/bin/env python3
"""Takes the README's screenshots from the real game under Xvfb.

  python3 tests/e2e/take_screenshots.py [--game build/release/purumokka]

Writes docs/title.png, docs/play.png (level 5) and docs/result.png (the result
screen of a first play, which is always a new best). Needs the packages that
./test installs (xvfb, openbox, xdotool, imagemagick).
"""
import argparse
import os
import subprocess
import time

from xdesk import Desktop, Game, count_pixels, is_white, wait_for

# It lives beside the end-to-end tests, whose desktop helper it shares.
ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))


def is_magenta(r, g, b):
    return r > 200 and b > 200 and g < 60


def is_yellow(r, g, b):
    return r > 200 and g > 200 and b < 60


def save(desktop, game, name):
    x, y, w, h = game.client_box()
    path = os.path.join(ROOT, "docs", name)
    subprocess.run(["import", "-window", "root", "-crop", f"{w}x{h}+{x}+{y}", "+repage", path],
                   env=desktop.env, check=True)
    print("wrote", os.path.relpath(path, ROOT))


def best_moment(desktop, game, seconds, score, name):
    """Watches the field for a while and keeps the frame that scores highest."""
    best, best_score, width = None, -1, 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        pixels, width = game.field()
        s = score(pixels, width)
        if s > best_score:
            best, best_score = pixels, s
    path = os.path.join(ROOT, "docs", name)
    ppm = b"P6 %d %d 255\n" % (width, len(best) // (3 * width)) + best
    subprocess.run(["convert", "ppm:-", path], input=ppm, check=True)
    print("wrote", os.path.relpath(path, ROOT))


def area(pixels, width, x, y, w, h):
    rows = [pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3] for r in range(h)]
    return b"".join(rows)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", default=os.path.join(ROOT, "build", "release", "purumokka"))
    args = parser.parse_args()
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    desktop = Desktop()
    game = Game(desktop, os.path.abspath(args.game), os.path.join(ROOT, "DATA")).start()
    try:
        # The title once it has faded in, with its prompt showing.
        time.sleep(4.3)
        best_moment(desktop, game, 1.3,
                    lambda p, w: count_pixels(area(p, w, 296, 480, 220, 40), is_white),
                    "title.png")

        # A play at level 5, half a second in.
        game.mouse(560, 420)
        desktop.key("Return")
        for _ in range(5):
            time.sleep(0.05)
            desktop.key("Right", hold=0.05)
        time.sleep(0.6)
        save(desktop, game, "play.png")

        # Back to level 0 and a long play, then its result screen with every
        # blinking line showing.
        for _ in range(5):
            desktop.key("Left", hold=0.05)
            time.sleep(0.05)
        game.mouse(400, 300)
        wait_for(lambda: os.path.exists(game.record), 60, "the hit", interval=0.05)
        time.sleep(5.3)
        best_moment(desktop, game, 1.5,
                    lambda p, w: min(count_pixels(p, is_magenta), count_pixels(p, is_yellow),
                                     count_pixels(area(p, w, 296, 480, 220, 40), is_white)),
                    "result.png")
    finally:
        game.cleanup()
        desktop.close()


if __name__ == "__main__":
    main()
