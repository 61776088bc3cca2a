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
import sys
import time

from cases import CASES, WINE, WineGame
from xdesk import Desktop, Failure, run_cases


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
        return run_cases(CASES, args.only, desktop, args, WINE)
    finally:
        desktop.close()


if __name__ == "__main__":
    sys.exit(main())
