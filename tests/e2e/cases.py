"""The end-to-end cases both builds pass: the Linux program (e2e_test.py) and
purumokka.exe under Wine (wine_test.py), each with a timing profile of its own.

Every wait is on a condition, long enough for a loaded 2-core machine; the few
fixed pauses are the game's own times (the retry gate) and short settles.
"""
import os
import struct
import time
from dataclasses import dataclass
from typing import Callable

from xdesk import (CAPTION, RECORD_BYTES, RECORD_NAME, SCREEN_H, SCREEN_W, Game, check,
                   wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
WINE_RUN = os.path.join(HERE, "..", "..", "tools", "windows", "wine-run")


class WineGame(Game):
    """purumokka.exe run by Wine from a folder holding DATA/ and SYSTEM/."""

    # Wine starts a program more slowly than Linux does, the more so when loaded.
    window_wait = 180

    def start(self, expect_window=True, runtime=None, env=None, timeout=None):
        return self.launch([WINE_RUN, self.binary], dict(env or self.desktop.env), expect_window,
                           timeout)


def hold(desktop, game, key):
    """Down long enough for a 60 Hz game to see it, then up."""
    desktop.key(key)


def tap(desktop, game, key):
    """Down and up in one frame, sent to the game's window: the game counts
    such a tap too, and Wine takes it where a held key can go astray."""
    desktop.xdotool("windowfocus", "--sync", game.window)
    desktop.xdotool("key", "--window", game.window, key)


@dataclass(frozen=True)
class Profile:
    game: type  # Game or WineGame
    press: Callable  # press(desktop, game, key)
    title: float  # seconds for the title to fade in (255 frames, 4.3 s, at full speed)
    react: float  # seconds for the game to answer: a save to land, a screen to change
    end: float  # seconds for the game to end once closed, or turned away as a second copy
    settle: float  # a pause after moving the pointer, before a key
    # Whether the window's place is checked: under Wine it moves by a few
    # pixels from run to run, as Wine and the window manager settle its frame.
    placed: bool
    # xprop's line for the window's icon: Wine hands over the .ico's 32 x 32.
    icon: str


LINUX = Profile(game=Game, press=hold, title=30, react=20, end=15, settle=0.2, placed=True,
                icon="Icon (64 x 64):")
WINE = Profile(game=WineGame, press=tap, title=60, react=30, end=30, settle=0.3,
               placed=False, icon="Icon (32 x 32):")


def prepared_record(best, count):
    data = bytearray(RECORD_BYTES)
    struct.pack_into("<ii", data, 40, best, count)
    struct.pack_into("<i", data, 0, 4242)  # a reserved integer
    return bytes(data)


def system_holds_only_the_record(game, what):
    """The record under its own name and no temporary beside it; while the
    game runs its lock file, .lock, is there too."""
    held = set(os.listdir(os.path.dirname(game.record)))
    if game.process.poll() is None:
        held -= {".lock"}
    check(held == {RECORD_NAME}, f"{what}: SYSTEM holds {sorted(held)}")


def case_window(desktop, args, p):
    game = p.game(desktop, args.game, args.data).start()
    try:
        check(desktop.windows_named(CAPTION) == [game.window], "one window with the caption")
        x, y, w, h = game.client_box()
        check((w, h) == (800, 600), f"client area is {w} x {h}")
        if p.placed:
            extents = desktop.run("xprop", "-id", game.window, "_NET_FRAME_EXTENTS")
            left, right, top, bottom = [int(v) for v in extents.split("=")[1].split(",")]
            frame_x, frame_y = x - left, y - top
            check(abs(frame_x - (SCREEN_W - 800) // 2) <= 2
                  and abs(frame_y - (SCREEN_H - 600) // 2) <= 2,
                  f"window at {frame_x}, {frame_y} is not centred")
        hints = desktop.run("xprop", "-id", game.window, "WM_NORMAL_HINTS")
        check("minimum size: 800 by 600" in hints and "maximum size: 800 by 600" in hints,
              f"the window can be resized: {hints}")
        icon = desktop.run("xprop", "-id", game.window, "_NET_WM_ICON").splitlines()
        check(icon and p.icon in icon[0], f"the window has no icon of its own: {icon[:1]}")
    finally:
        game.cleanup()


def case_title(desktop, args, p):
    game = p.game(desktop, args.game, args.data).start()
    try:
        game.check_title(timeout=p.title)
        if getattr(args, "screenshot", None):
            box = desktop.geometry(game.window)
            desktop.run("import", "-window", "root", "-crop",
                        f"{box[2]}x{box[3]}+{box[0]}+{box[1]}", "+repage", args.screenshot,
                        check_rc=True)
    finally:
        game.cleanup()


def case_play_retry_gate_and_second_play(desktop, args, p):
    game = p.game(desktop, args.game, args.data).start()
    try:
        game.mouse(0, 0)
        time.sleep(p.settle)
        pressed_at = time.monotonic()
        p.press(desktop, game, "Return")
        # With the cursor on the dots' corner the first frames hit.
        wait_for(game.record_identity, p.react, "the record after the hit")
        seen_at = time.monotonic()
        check(os.path.getsize(game.record) == RECORD_BYTES, "the record's size")
        system_holds_only_the_record(game, "after the save")
        count, slot, best = game.record_ints(11, 13, 10)
        check(count == 1, f"play count {count}")
        check(slot >= 0 and best == slot, f"score {slot}, best {best}")
        saved = game.record_identity()
        game.mouse(400, 300)

        # The gate opens 256 frames (4.27 s) after the hit, never sooner, and
        # the hit came after the Return and before its save was seen. A save
        # seen late leaves no time that is surely between the two.
        early = max(seen_at, pressed_at + 2.5)
        if early < pressed_at + 3.5:
            time.sleep(max(0.0, early - time.monotonic()))
            p.press(desktop, game, "Return")
            time.sleep(0.5)
            check(game.record_identity() == saved, "Return before the gate was taken")
        else:
            print(f"         (the save was seen {seen_at - pressed_at:.1f} s after Return: "
                  "no Return before the gate)", flush=True)

        # Past the gate. A loaded machine draws late frames and opens it
        # later: Return again until the retry's save shows.
        time.sleep(max(0.0, seen_at + 4.5 - time.monotonic()))

        def retried():
            if game.record_identity() != saved:
                return True
            p.press(desktop, game, "Return")
            return False
        wait_for(retried, p.react, "the retry's save", interval=0.5)
        check(game.record_ints(11) == [1], "the retry counted a play")

        # The second play starts in the middle and lasts until the dots arrive.
        wait_for(lambda: game.record_ints(11) == [2], 3 * p.react, "the second play's hit",
                 interval=0.1)
        first, second, best = game.record_ints(13, 14, 10)
        check(second > 0, f"second play scored {second}")
        check(best == max(first, second), f"best {best} of {first} and {second}")
        check(game.process.poll() is None, "the game ended by itself")
    finally:
        game.cleanup()


def case_prepared_record(desktop, args, p):
    game = p.game(desktop, args.game, args.data, record=prepared_record(999_999, 24)).start()
    try:
        before = game.record_identity()
        game.mouse(0, 0)
        time.sleep(p.settle)
        p.press(desktop, game, "Return")
        wait_for(lambda: game.record_identity() != before, p.react, "the record after the hit")
        count, score, best, reserved = game.record_ints(11, 12 + 25, 10, 0)
        check(count == 25, f"play count {count}, expected play 25")
        check(best == 999_999 and score < best, f"best {best}, score {score}")
        check(reserved == 4242, "a reserved integer changed")
    finally:
        game.cleanup()


def case_second_copy(desktop, args, p):
    game = p.game(desktop, args.game, args.data, record=prepared_record(10, 3)).start()
    try:
        before = game.record_bytes()
        started = time.monotonic()
        second = p.game(desktop, args.game, args.data, folder=game.folder)
        second.start(expect_window=False, runtime=game.own_runtime())  # the same session
        second.exited_cleanly(started, p.end, "a second copy")
        check(desktop.windows_named(CAPTION) == [game.window], "second copy opened a window")
        check(game.record_bytes() == before, "second copy touched the record")
        check(game.process.poll() is None, "the first copy ended")
    finally:
        game.cleanup()


def case_close_box(desktop, args, p):
    game = p.game(desktop, args.game, args.data, record=prepared_record(10, 3)).start()
    try:
        before = game.record_bytes()
        game.mouse(400, 300)
        time.sleep(p.settle)
        p.press(desktop, game, "Return")  # a play in progress...
        time.sleep(0.7)
        started = time.monotonic()
        desktop.xdotool("key", "--clearmodifiers", "alt+F4")  # ...closed by the window manager
        game.exited_cleanly(started, p.end, "the close box")
        check(game.record_bytes() == before, "closing during a play changed the record")
        out, err = game.process.communicate()
        check(out == b"" and err == b"", f"the game printed {out!r} {err!r}")
        check(not desktop.windows_named(CAPTION), "the window is still there")
        system_holds_only_the_record(game, "after the game ended")
    finally:
        game.cleanup()


def case_close_at_once(desktop, args, p):
    """Alt+F4 the moment the window shows is heard: the window shows only once
    the game looks at its events."""
    game = p.game(desktop, args.game, args.data, record=prepared_record(10, 3)).start()
    try:
        before = game.record_bytes()
        started = time.monotonic()
        desktop.xdotool("windowfocus", "--sync", game.window)
        desktop.xdotool("key", "--clearmodifiers", "alt+F4")
        game.exited_cleanly(started, p.end, "Alt+F4 as the window showed")
        check(game.record_bytes() == before, "closing on the title changed the record")
    finally:
        game.cleanup()


CASES = [
    ("window: caption, 800 x 600, fixed size, icon; centred on Linux", case_window),
    ("title: the title fades in over moving red dots", case_title),
    ("a play ends in a hit and saves; the retry gate; a second play",
     case_play_retry_gate_and_second_play),
    ("a record with play count 24 makes play 25", case_prepared_record),
    ("a second copy exits at once, without a window", case_second_copy),
    ("the close box ends a play with 0, record kept, lock gone", case_close_box),
    ("Alt+F4 the moment the window shows ends the game", case_close_at_once),
]
