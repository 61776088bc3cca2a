#!/usr/bin/env python3
"""The Windows build, purumokka.exe, in a real window under Wine in Xvfb.

The same desktop as e2e_test.py (Xvfb, openbox, xdotool). Wine runs the
program through tools/windows/wine-run in the repository's Wine prefix; a
persistent wineserver should be running (./test --windows starts one).
Prints one line per case with its time, then a summary.
"""
import argparse
import os
import sys
import time

from xdesk import (CAPTION, RECORD_BYTES, Desktop, Failure, Game, check, count_pixels, is_red,
                   run_cases, uneven_blocks, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "tools", "windows", "wine-run")


class WineGame(Game):
    """The game run by Wine from a folder holding DATA/ and SYSTEM/."""

    def start(self, expect_window=True, runtime=None, env=None, timeout=30):
        return self.launch([WINE_RUN, self.binary], dict(env or self.desktop.env), expect_window,
                           timeout)


def case_window(desktop, args):
    game = WineGame(desktop, args.game, args.data).start()
    try:
        check(desktop.windows_named(CAPTION) == [game.window], "one window with the caption")
        _, _, w, h = game.client_box()
        check((w, h) == (800, 600), f"client area is {w} x {h}")
        icon = desktop.run("xprop", "-id", game.window, "_NET_WM_ICON")
        check("Icon (" in icon, f"the window has no icon: {icon[:80]!r}")
    finally:
        game.cleanup()


def case_title(desktop, args):
    game = WineGame(desktop, args.game, args.data).start()
    try:
        game.check_title(timeout=10)
        if args.screenshot:
            box = desktop.geometry(game.window)
            desktop.run("import", "-window", "root", "-crop",
                        f"{box[2]}x{box[3]}+{box[0]}+{box[1]}", "+repage", args.screenshot,
                        check_rc=True)
    finally:
        game.cleanup()


def tap(desktop, game, key):
    """Press and release in one frame: the game counts such a tap too."""
    desktop.xdotool("windowfocus", "--sync", game.window)
    desktop.xdotool("key", "--window", game.window, key)


def case_play_hit_and_retry_gate(desktop, args):
    game = WineGame(desktop, args.game, args.data).start()
    try:
        game.mouse(0, 0)
        time.sleep(0.3)
        tap(desktop, game, "Return")
        # With the cursor on the dots' corner the first frames hit.
        wait_for(lambda: game.record_identity(), 5, "the record after the hit")
        hit_at = time.monotonic()
        check(os.path.getsize(game.record) == RECORD_BYTES, "the record's size")
        # The record under its own name, no temporary left; the folder's lock
        # file lives as long as the game.
        held = set(os.listdir(os.path.dirname(game.record))) - {".lock"}
        check(held == {os.path.basename(game.record)}, f"SYSTEM holds {held}")
        count, slot, best = game.record_ints(11, 13, 10)
        check(count == 1, f"play count {count}")
        check(slot >= 0 and best == slot, f"score {slot}, best {best}")
        saved = game.record_identity()

        game.mouse(400, 300)
        time.sleep(max(0.0, hit_at + 2.5 - time.monotonic()))
        tap(desktop, game, "Return")  # 2.5 s after the hit (seen when its save lands): too early
        time.sleep(0.5)
        check(game.record_identity() == saved, "Return before the gate was taken")

        time.sleep(max(0.0, hit_at + 5.5 - time.monotonic()))
        tap(desktop, game, "Return")  # past the 4.27 s gate
        wait_for(lambda: game.record_identity() != saved, 3, "the retry's save")
        check(game.record_ints(11) == [1], "the retry counted a play")
        check(game.process.poll() is None, "the game ended by itself")
    finally:
        game.cleanup()


def case_second_copy(desktop, args):
    game = WineGame(desktop, args.game, args.data).start()
    try:
        started = time.monotonic()
        second = WineGame(desktop, args.game, args.data, folder=game.folder)
        second.start(expect_window=False)
        rc = second.process.wait(timeout=15)
        check(rc == 0, f"the second copy ended with {rc}")
        check(desktop.windows_named(CAPTION) == [game.window], "second copy opened a window")
        check(game.process.poll() is None, "the first copy ended")
        print(f"         (the second copy ended after {time.monotonic() - started:.2f} s)")
    finally:
        game.cleanup()


def case_close(desktop, args):
    game = WineGame(desktop, args.game, args.data).start()
    try:
        time.sleep(0.5)
        desktop.xdotool("key", "--clearmodifiers", "alt+F4")
        rc = game.process.wait(timeout=10)
        check(rc == 0, f"exit status {rc} after alt+F4")
        check(not desktop.windows_named(CAPTION), "the window is still there")
    finally:
        game.cleanup()


def case_desktop_dpi(desktop, args):
    """With the prefix's DPI at 192 (200 %) the game declares itself DPI-aware
    and draws its own 2 x 2 blocks in a 1600 x 1200 client area, sharp, not
    an 800 x 600 window blown up. On a 3840 x 2160 screen, where it fits."""
    big = Desktop(3840, 2160)
    dpi_key = r"HKCU\Control Panel\Desktop"
    big.run(WINE_RUN, "reg", "add", dpi_key, "/v", "LogPixels", "/t", "REG_DWORD", "/d", "192",
            "/f", check_rc=True)
    try:
        game = WineGame(big, args.game, args.data).start()
        try:
            _, _, w, h = game.client_box()
            check((w, h) == (1600, 1200), f"client area is {w} x {h}")
            time.sleep(1)
            pixels, _ = game.field()
            check(count_pixels(pixels, is_red) > 4000, "no red dots")
            uneven = uneven_blocks(pixels, w, h, 2)
            check(uneven == 0, f"{uneven} rows of 2 x 2 blocks hold more than one colour")
        finally:
            game.cleanup()
    finally:
        # The prefix serves every other case at Windows' own 96 dpi.
        big.run(WINE_RUN, "reg", "delete", dpi_key, "/v", "LogPixels", "/f")
        big.close()


CASES = [
    ("window: caption, 800 x 600, icon", case_window),
    ("title: white title over moving red dots", case_title),
    ("a play ends in a hit and saves; the retry gate", case_play_hit_and_retry_gate),
    ("a second copy exits at once, without a window", case_second_copy),
    ("alt+F4 ends with 0", case_close),
    ("at 192 dpi: a 1600 x 1200 client area of 2 x 2 blocks", case_desktop_dpi),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True, help="purumokka.exe")
    parser.add_argument("--data", required=True)
    parser.add_argument("--only", help="run the cases whose function name contains this")
    parser.add_argument("--screenshot", help="save the title under Wine as this PNG")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.data = os.path.abspath(args.data)

    desktop = Desktop()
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
        return run_cases(CASES, args.only, desktop, args)
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
