#!/usr/bin/env python3
"""The Windows build, purumokka.exe, in a real window under Wine in Xvfb.

The same desktop and the same cases as e2e_test.py (cases.py), with Wine's
timing profile. Wine runs the program through tools/windows/wine-run in the
repository's Wine prefix; `tools/windows/wine-run --start` should have started
its wineserver (./test --windows does). Prints one line per case with its
time, then a summary.
"""
import argparse
import os
import subprocess
import sys
import time

from cases import CASES, WINE, WINE_RUN, WineGame
from xdesk import (Desktop, Failure, check, count_pixels, is_red, run_cases, uneven_blocks,
                   wait_for)


def case_desktop_dpi(desktop, args, p):
    """With the prefix's DPI at 192 (200 %) the game declares itself DPI-aware
    and draws its own 2 x 2 blocks in a 1600 x 1200 client area, sharp, not
    an 800 x 600 window blown up."""
    dpi_key = r"HKCU\Control Panel\Desktop"
    desktop.run(WINE_RUN, "reg", "add", dpi_key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "192",
            "/f", check_rc=True)
    try:
        game = p.game(desktop, args.game, args.data).start()
        try:
            _, _, w, h = game.client_box()
            check((w, h) == (1600, 1200), f"client area is {w} x {h}")
            # The title's dots glow in over its first seconds.
            pixels = wait_for(lambda: (lambda f: f if count_pixels(f, is_red) > 4000 else None)(
                game.field()[0]), p.title, "red dots on the title", interval=0.5)
            uneven = uneven_blocks(pixels, w, h, 2)
            check(uneven == 0, f"{uneven} rows of 2 x 2 blocks hold more than one colour")
        finally:
            game.cleanup()
    finally:
        # The prefix serves every other case at Windows' own 96 dpi.
        desktop.run(WINE_RUN, "reg", "delete", dpi_key, "/v", "LogPixels", "/f")


def case_full_screen_f11(desktop, args, p):
    """F11 under Wine (Direct3D): the whole 3840 x 2160 screen, the field
    2880 x 2160 between black bands; F11 again gives the window back where
    it was."""
    big = desktop
    game = p.game(big, args.game, args.data).start()
    try:
        windowed = game.client_box()
        p.press(big, game, "F11")
        wait_for(lambda: game.client_box() == (0, 0, 3840, 2160), p.react, "full screen",
                 interval=0.2)

        def field_between_bands():
            pixels, width = big.screenshot()
            rows = [pixels[(y * width) * 3:(y * width + width) * 3] for y in range(0, 2160, 8)]
            bands = b"".join(r[:480 * 3] + r[3360 * 3:] for r in rows)
            field = b"".join(r[480 * 3:3360 * 3] for r in rows)
            return not any(bands) and count_pixels(field, is_red) > 5000
        wait_for(field_between_bands, p.react, "the field between black bands", interval=0.5)
        p.press(big, game, "F11")
        # The window may take its size before its place (Wine and the window
        # manager answer in turns), and may settle its frame a few pixels off.
        last = []

        def back_where_it_was():
            box = game.client_box()
            last[:] = [box]
            near = abs(box[0] - windowed[0]) <= 8 and abs(box[1] - windowed[1]) <= 8
            return box if box[2:] == windowed[2:] and near else None
        try:
            wait_for(back_where_it_was, p.react, "the window back", interval=0.2)
        except Failure:
            raise Failure(f"the window came back at {last[0] if last else '?'}, "
                          f"not {windowed}") from None
        check(game.process.poll() is None, "the game ended")
    finally:
        game.cleanup()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True, help="purumokka.exe")
    parser.add_argument("--data", required=True)
    parser.add_argument("--only", help="run the cases whose function name contains this")
    parser.add_argument("--screenshot", help="save the title under Wine as this PNG")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.data = os.path.abspath(args.data)

    # A 3840 x 2160 screen, on which the window at 192 dpi fits. Wine's
    # server keeps the screens of the display it first ran on for every later
    # program (./test starts it before there is any display: 1024 x 768), so
    # it is started again on this one.
    desktop = Desktop(3840, 2160)
    for step in ("--stop", "--start"):
        subprocess.run([WINE_RUN, step], env=desktop.env, check=True)
    try:
        # A new Wine prefix is not ready for windows at once (the first ones
        # fail with "Couldn't create window"), and its first window waits for
        # Wine to list the system's fonts: start until a window shows, untimed.
        deadline = time.monotonic() + 300
        while True:
            warm_up = WineGame(desktop, args.game, args.data)
            try:
                warm_up.start(timeout=240)
                break
            except Failure as e:
                if time.monotonic() > deadline:
                    raise
                print(f"warming Wine up: {e}", flush=True)
                time.sleep(2)
            finally:
                warm_up.cleanup()
        return run_cases(CASES + [
            ("at 192 dpi: a 1600 x 1200 client area of 2 x 2 blocks", case_desktop_dpi),
            ("F11: the field between black bands, and the window back", case_full_screen_f11),
        ], args.only, desktop, args, WINE)
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
