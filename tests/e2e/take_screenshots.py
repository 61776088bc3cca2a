#!/usr/bin/env python3
"""Takes the README's screenshots from the real game under Xvfb.

  python3 tests/e2e/take_screenshots.py [--game build/release/purumokka]

Writes docs/title.png, docs/play.png (level 5) and docs/result.png (the result
screen of a first play, which is always a new best); then, on a 3840 x 2160
screen whose desktop runs at 200 % (Xft.dpi 192), docs/scale2.png (a play at
level 5 in the 1600 x 1200 window) and docs/fullscreen.png (the same play after
F11, the whole screen shown at a quarter of its size). --only scaled takes the
last two alone. Needs the packages that ./test installs (xvfb, openbox,
xdotool, imagemagick, x11-xserver-utils).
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


def start_level_5(desktop, game, x, y):
    """A play at level 5, half a second in, the pudding at window (x, y)."""
    game.mouse(x, y)
    desktop.key("Return")
    for _ in range(5):
        time.sleep(0.05)
        desktop.key("Right", hold=0.05)
    time.sleep(0.6)


def scaled(game_binary):
    """Each from a play at level 5 that has not ended yet when it is taken."""
    big = Desktop(3840, 2160)
    subprocess.run(["xrdb", "-merge"], input="Xft.dpi: 192\n", text=True, env=big.env, check=True)

    def take(name, full_screen, grab):
        for _ in range(10):
            game = Game(big, game_binary, os.path.join(ROOT, "DATA"),
                        env={"GDK_SCALE": None}).start()
            try:
                if full_screen:
                    big.key("F11")
                    wait_for(lambda: game.client_box()[2:] == (3840, 2160), 10, "full screen")
                _, _, w, h = game.client_box()
                start_level_5(big, game, w * 7 // 10, h * 7 // 10)
                path = os.path.join(ROOT, "docs", name)
                subprocess.run(["import", "-window", *grab(game), path], env=big.env, check=True)
                if not os.path.exists(game.record):
                    print("wrote", os.path.relpath(path, ROOT))
                    return
            finally:
                game.cleanup()
        raise SystemExit(f"every play ended before {name} was taken")

    try:
        take("scale2.png", False, lambda game: [game.window])
        take("fullscreen.png", True, lambda game: ["root", "-resize", "25%"])
    finally:
        big.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", default=os.path.join(ROOT, "build", "release", "purumokka"))
    parser.add_argument("--only", choices=["scaled"], help="take only the scaled screenshots")
    args = parser.parse_args()
    os.makedirs(os.path.join(ROOT, "docs"), exist_ok=True)
    if args.only == "scaled":
        scaled(os.path.abspath(args.game))
        return
    desktop = Desktop()
    game = Game(desktop, os.path.abspath(args.game), os.path.join(ROOT, "DATA")).start()
    try:
        # The title once it has faded in, with its prompt showing.
        time.sleep(4.3)
        best_moment(desktop, game, 1.3,
                    lambda p, w: count_pixels(area(p, w, 296, 480, 220, 40), is_white),
                    "title.png")

        start_level_5(desktop, game, 560, 420)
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
    scaled(os.path.abspath(args.game))


if __name__ == "__main__":
    main()
