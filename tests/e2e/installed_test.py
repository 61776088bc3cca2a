#!/usr/bin/env python3
"""The Debian package's game, as a player who installed it starts it.

Extracts the package with dpkg -x into a temporary root, starts
usr/games/purumokka with HOME in a temporary folder and no XDG_DATA_HOME,
plays once and checks that the record is kept in the player's data folder and
nothing is written anywhere else. Once from an empty folder elsewhere; once
from the home folder, as the menu entry (which has no Path=) starts it, with a
DATA/ and a SYSTEM/ of the player's own there, which are not the installed
game's.
"""
import argparse
import glob
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import traceback

from cases import LINUX
from xdesk import (RECORD_BYTES, RECORD_NAME, Desktop, Failure, Game, check, count_pixels, is_red,
                   wait_for)


def tree(root):
    """Every path under root with its size and time, to see that nothing changed."""
    found = {}
    for folder, _, files in os.walk(root):
        for name in [folder] + [os.path.join(folder, f) for f in files]:
            st = os.lstat(name)
            found[name] = (st.st_mode, st.st_size, st.st_mtime_ns)
    return found


def case_installed(desktop, deb, from_home):
    scratch = tempfile.mkdtemp(prefix="purumokka-installed-")
    root, home, start = (os.path.join(scratch, name) for name in ("root", "home", "start"))
    for folder in (home, start):
        os.makedirs(folder)
    if from_home:
        start = home
        os.makedirs(os.path.join(home, "DATA", "image"))
        os.makedirs(os.path.join(home, "SYSTEM"))
    at_start = tree(start)
    subprocess.run(["dpkg", "-x", deb, root], check=True)
    installed = tree(root)
    game = Game(desktop, os.path.join(root, "usr", "games", "purumokka"), None, folder=start,
                env={"HOME": home, "XDG_DATA_HOME": None})
    system = os.path.join(home, ".local", "share", "purumokka", "SYSTEM")
    game.record = os.path.join(system, RECORD_NAME)
    try:
        game.start()
        wait_for(lambda: count_pixels(game.field()[0], is_red) > 1000, LINUX.react,
                 "red dots: the sprites were not found", interval=0.25)
        entry = os.path.join(root, "usr", "share", "applications",
                             "io.github.purumokka.Purumokka.desktop")
        with open(entry, encoding="utf-8") as f:
            wm_class = [line.split("=", 1)[1].strip() for line in f
                        if line.startswith("StartupWMClass=")]
        classes = desktop.run("xprop", "-id", game.window, "WM_CLASS")
        check(wm_class and f'"{wm_class[0]}"' in classes,
              f"the menu entry's StartupWMClass {wm_class} is not the window's {classes.strip()}")

        game.mouse(0, 0)
        time.sleep(LINUX.settle)
        LINUX.press(desktop, game, "Return")
        # With the cursor on the dots' corner the first frames hit.
        wait_for(game.record_identity, LINUX.react, "the record after the hit")
        check(len(game.record_bytes()) == RECORD_BYTES, "the record's size")
        mode = stat.S_IMODE(os.stat(system).st_mode)
        check(mode == 0o700, f"SYSTEM has mode {mode:o}")

        started = time.monotonic()
        desktop.xdotool("key", "--clearmodifiers", "alt+F4")
        game.exited_cleanly(started, LINUX.end, "the close box")
        out, err = game.process.communicate()
        check(err == b"", f"the game complained: {err!r}")
        # In the home folder the game makes .local, which changes the folder's time.
        kept = lambda found: {path: seen for path, seen in found.items()  # noqa: E731
                              if not (from_home and (path == home or path.startswith(
                                  os.path.join(home, ".local"))))}
        after = kept(tree(start))
        check(after == kept(at_start),
              f"the game wrote into its start folder: {sorted(set(after) ^ set(kept(at_start)))}")
        check(tree(root) == installed, "the game changed its installed files")
    finally:
        game.stop()
        shutil.rmtree(scratch, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--deb-folder", required=True, help="where the package was made")
    args = parser.parse_args()
    debs = glob.glob(os.path.join(args.deb_folder, "purumokka_*.deb"))
    if len(debs) != 1:
        print(f"expected one package in {args.deb_folder}, found {debs}")
        return 1

    desktop = Desktop()
    passed = failed = 0
    try:
        for from_home, name in ((False, "started elsewhere"),
                                (True, "started in a home with a DATA/ and a SYSTEM/")):
            started = time.monotonic()
            try:
                case_installed(desktop, debs[0], from_home)
                passed, verdict = passed + 1, "ok"
            except Exception as e:  # noqa: BLE001 - every failure is reported the same way
                failed, verdict = failed + 1, f"FAILED: {e}"
                if not isinstance(e, Failure):
                    traceback.print_exc()
            print(f"{time.monotonic() - started:6.2f} s  installed from the package, {name}: "
                  f"{verdict}", flush=True)
    finally:
        desktop.close()
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
