#!/usr/bin/env python3
"""The game as a native Wayland client under a headless compositor (--desk:
sway, wlroots with the pixman renderer, sway.py; KWin, kwin.py; mutter,
mutter.py), driven by a
virtual pointer and keyboard that stay connected for the whole run
(virtual_input); and the same game as an X client of the compositor's
Xwayland. Every wait is on a condition, long enough for a loaded 2-core
machine. A case takes the compositor's class and what it asks of one is in
compositor.py; what a compositor cannot do it skips, saying why:

    def case_something(args):
        desk = args.desk(args.input, scale=2)  # xwayland=True for an X client
        try:
            game = WaylandGame(desk, args.game, args.data).start()
            try:
                ...  # game.box(), game.pointer_at(), desk.key(), desk.screenshot()
            finally:
                game.cleanup()
        finally:
            desk.close()

and runs under every compositor: `--desk sway|kwin|mutter`.
"""
import argparse
import os
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from cases import prepared_record  # noqa: E402
from xdesk import (CAPTION, RECORD_BYTES, Desktop, Failure, Game, check,  # noqa: E402
                   count_pixels, is_red, is_white, run_cases, uneven_blocks, wait_for)
from harness import Skip, a_copy_elsewhere  # noqa: E402
from compositor import REACT  # noqa: E402
from kwin import KWin  # noqa: E402
from mutter import Mutter  # noqa: E402
from sway import Sway  # noqa: E402

DESKS = {"sway": Sway, "kwin": KWin, "mutter": Mutter}

APP_ID = "purumokka"  # the menu entry's, and the X11 class
# evdev key codes
KEY_RETURN, KEY_F11, KEY_RIGHT = 28, 87, 106
BTN_LEFT = 272
TITLE = 40  # the title fades in over 4.3 s at full speed


class WaylandGame(Game):
    """The game in a folder of its own, with a runtime folder of its own
    (Game's), on a compositor: its socket by its path."""

    window_wait = 120

    def start(self, expect_window=True, runtime=None, env=None):
        env = dict(self.desktop.env, **(env or {}))
        env["XDG_RUNTIME_DIR"] = runtime or self.own_runtime()
        display = env.get("WAYLAND_DISPLAY")
        if display:
            env["WAYLAND_DISPLAY"] = os.path.join(self.desktop.runtime, display)
        env.update(self.env)
        env = {k: v for k, v in env.items() if v is not None}
        self.process = subprocess.Popen(self.desktop.command([self.binary], cwd=self.folder),
                                        cwd=self.folder, env=env, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)

        def shown():
            if self.process.poll() is not None:
                err = self.process.stderr.read().decode(errors="replace")
                raise Failure(f"the game ended with {self.process.returncode}: {err!r}")
            window = self.desktop.window(APP_ID)
            return window if window and window["visible"] else None
        try:
            wait_for(shown, self.window_wait,
                     f"the game's window on {self.desktop.name}", interval=0.1)
        except Failure as e:
            self.stop()
            seen = getattr(self.desktop, "seen", None)
            raise Failure(f"{e} ({seen})" if seen else str(e)) from None
        return self

    def box(self):
        return self.desktop.window(APP_ID)["box"]

    def pointer_at(self, x, y):
        """The pointer to x, y of the window (logical pixels)."""
        bx, by, _, _ = self.box()
        self.desktop.pointer(bx + x, by + y)


def wait_for_red(desk, game, scale, what):
    box = game.box()
    least = 1000 * scale * scale
    return wait_for(lambda: (lambda s: s if count_pixels(s[0], is_red) > least else None)(
        desk.screenshot(box, scale)), TITLE, f"{what}: red dots on the title", interval=0.5)


def not_sharp_bilinear(pixels, width):
    """How many channels break the game's sharp bilinear at scale 1.5, which
    shows each two field pixels as three: the first and the last as they
    are, the middle one their mean (within a level), across and down alike. A
    picture the compositor scaled from a buffer of another size breaks it
    thousands of times."""
    row_bytes = width * 3
    rows = [pixels[y * row_bytes:(y + 1) * row_bytes] for y in range(len(pixels) // row_bytes)]
    wrong = 0
    for row in rows:
        for c in range(3):
            wrong += sum(1 for a, m, b in zip(row[c::9], row[3 + c::9], row[6 + c::9])
                         if abs(2 * m - a - b) > 2)
    for top in range(0, len(rows) - 2, 3):
        wrong += sum(1 for a, m, b in zip(rows[top], rows[top + 1], rows[top + 2])
                     if abs(2 * m - a - b) > 2)
    return wrong


def is_caramel(r, g, b):
    return 170 < r < 225 and 110 < g < 165 and 60 < b < 110


def caramel_centre(pixels, width):
    found = [i // 3 for i in range(0, len(pixels), 3)
             if is_caramel(pixels[i], pixels[i + 1], pixels[i + 2])]
    if len(found) < 100:
        return None
    return (sum(i % width for i in found) / len(found), sum(i // width for i in found) / len(found))


# --- the cases ---------------------------------------------------------------------


def shown_as(window, what):
    """The window's shell and whether it floats, where the compositor tells."""
    if "shell" in window:
        check(window["shell"] == "xdg_shell", f"{what}: shell {window['shell']}")
    if "floating" in window:
        check(window["floating"], f"{what}: the window does not float")
    check(window.get("name", CAPTION) == CAPTION, f"{what}: the caption is {window.get('name')!r}")


def case_scales(args):
    """At output scale 1, 2 and 1.5 the window covers 800 x 600 logical pixels
    (scale x 800 x 600 of the output's own), floats as one fixed size, carries
    the app id of the menu entry; whole scales show even blocks, 1.5 the
    game's own sharp bilinear, which the compositor shows pixel for pixel. An
    X display beside Wayland does not draw the game there."""
    x11 = Desktop()
    try:
        for scale, block in ((1, 1), (2, 2), (1.5, 0)):
            what = f"scale {scale}"
            if scale not in args.desk.scales:
                print(f"         ({what}: {args.desk.name} here offers no such scale)",
                      flush=True)
                continue
            desk = args.desk(args.input, scale=scale)
            try:
                game = WaylandGame(desk, args.game, args.data,
                                   env={"DISPLAY": x11.env["DISPLAY"]}).start()
                try:
                    desk.on_whole_pixels(APP_ID)
                    window = desk.window(APP_ID)
                    shown_as(window, what)
                    check(window["box"][2:] == (800, 600), f"{what}: window {window['box'][2:]}")
                    pixels, width = wait_for_red(desk, game, scale, what)
                    check(width == round(800 * scale), f"{what}: {width} pixels across")
                    if block > 1:
                        uneven = uneven_blocks(pixels, width, len(pixels) // 3 // width, block)
                        check(uneven == 0,
                              f"{what}: {uneven} rows of uneven {block} x {block} blocks")
                    if block == 0 and not desk.fractional:
                        print(f"         ({what}: {desk.name} tells the game no scale 1.5 and "
                              "scales its picture at 2 down: its sharp bilinear is not "
                              "checked)", flush=True)
                    elif block == 0:
                        wrong = not_sharp_bilinear(pixels, width)
                        check(wrong == 0,
                              f"{what}: {wrong} channels not the game's sharp bilinear")
                    check(not x11.windows_named("プルモッカ！"), f"{what}: a window on X11")
                finally:
                    game.cleanup()
            finally:
                desk.close()
    finally:
        x11.close()


def case_cursor_on_two_outputs(args):
    """The pudding sits under the pointer at scale 2, on a second output right
    of the first where the compositor makes one, else on its one output."""
    desk = args.desk(args.input, scale=2)
    try:
        try:
            second = desk.second_output()
        except Skip as e:
            second = None
            print(f"         (on one output: {e})", flush=True)
        game = WaylandGame(desk, args.game, args.data).start()
        try:
            if second:
                check(game.box()[0] >= 1920, f"the window at {game.box()} is not on {second}")
            wait_for_red(desk, game, 2, "the second output" if second else "the output")
            game.pointer_at(600, 450)
            time.sleep(0.2)
            desk.key(KEY_RETURN)
            bx, by, _, _ = game.box()
            near = (bx + 500, by + 350, 200, 200)
            centre = wait_for(lambda: caramel_centre(*desk.screenshot(near, 2)), REACT,
                              "the pudding near the pointer", interval=0.2)
            cx, cy = 500 + centre[0] / 2, 350 + centre[1] / 2
            check(abs(cx - 600) < 6 and abs(cy - 450) < 6,
                  f"the pudding's middle is at {cx:.0f}, {cy:.0f} of the window, not 600, 450")
            # The dots' corner hits, at the window's own corner.
            game.pointer_at(1, 1)
            time.sleep(0.2)
            desk.key(KEY_RIGHT)
            wait_for(game.record_identity, REACT, "the record after the hit in the corner")
        finally:
            game.cleanup()
    finally:
        desk.close()


def check_full_screen(desk, game, scale, what):
    """The window covers the 3840 x 2160 output; the field is shown
    2880 x 2160 output pixels between black bands, the title where it
    belongs."""
    output = (round(3840 / scale), round(2160 / scale))
    band = round(480 / scale)
    wait_for(lambda: game.box()[2:] == output, REACT, f"{what}: the whole output", interval=0.1)

    def settled():
        # The first picture after a switch may be the compositor's own.
        for box in ((0, 0, band, output[1]), (output[0] - band, 0, band, output[1])):
            pixels, _ = desk.screenshot(box, scale)
            if pixels.strip(b"\0"):
                return False
        # The title, field (100, 250) to (600, 340), scaled 3.6 times.
        title = tuple(round(v / scale) for v in (480 + 360, 900, 1800, 324))
        pixels, _ = desk.screenshot(title, scale)
        return count_pixels(pixels, is_white) > 3000
    wait_for(settled, 2 * REACT, f"{what}: the field between black bands", interval=0.3)


def case_full_screen(args):
    """F11 and the compositor's own full screen show the field 4 : 3, centred
    between black bands, at output scale 2 and 1.5 (where the picture's size
    in pixels changes with its size on the layout); both give the window back
    at its size."""
    for scale in (2, 1.5):
        if scale not in args.desk.scales:
            print(f"         (scale {scale}: {args.desk.name} here offers no such scale)",
                  flush=True)
            continue
        desk = args.desk(args.input, scale=scale)
        try:
            game = WaylandGame(desk, args.game, args.data).start()
            try:
                wait_for_red(desk, game, scale, f"scale {scale}, windowed")
                desk.pointer(960, 900)  # on the field, away from the title, in every layout
                desk.key(KEY_F11)
                check_full_screen(desk, game, scale, f"scale {scale}, F11")
                desk.key(KEY_F11)
                wait_for(lambda: game.box()[2:] == (800, 600), REACT,
                         f"scale {scale}: the window back after F11", interval=0.1)
                try:
                    desk.full_screen(APP_ID, True)
                    check_full_screen(desk, game, scale,
                                      f"scale {scale}, the compositor's full screen")
                    desk.full_screen(APP_ID, False)
                    wait_for(lambda: game.box()[2:] == (800, 600), REACT,
                             f"scale {scale}: the window back after the compositor's full "
                             "screen", interval=0.1)
                except Skip as e:
                    print(f"         (scale {scale}, the compositor's full screen: {e})",
                          flush=True)
                pixels, width = wait_for_red(desk, game, scale, f"scale {scale}, back")
                check(width == round(800 * scale), f"scale {scale}, back: {width} pixels across")
                check(game.process.poll() is None, f"scale {scale}: the game ended")
            finally:
                game.cleanup()
        finally:
            desk.close()


def case_play_hit_and_retry(args):
    """A play on the dots' corner hits; the record is saved whole; Return past
    the gate retries and saves again."""
    desk = args.desk(args.input)
    try:
        game = WaylandGame(desk, args.game, args.data).start()
        try:
            wait_for_red(desk, game, 1, "the title")
            game.pointer_at(0, 0)
            time.sleep(0.2)
            desk.key(KEY_RETURN)
            wait_for(game.record_identity, REACT, "the record after the hit")
            check(os.path.getsize(game.record) == RECORD_BYTES, "the record's size")
            count, score, best = game.record_ints(11, 12, 10)
            check(count == 1 and score >= 0 and best == score, f"count {count}, score {score}")
            saved = game.record_identity()
            game.pointer_at(400, 300)  # where the next play's dots come last
            time.sleep(4.5)  # the game's own gate before a retry

            def retried():
                if game.record_identity() != saved:
                    return True
                desk.key(KEY_RETURN)
                return False
            wait_for(retried, REACT, "the retry's save", interval=0.5)
            check(game.record_ints(11) == [1], "the retry counted a play")
            check(game.process.poll() is None, "the game ended")
        finally:
            game.cleanup()
    finally:
        desk.close()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def case_focus_pauses(args):
    """Another client's window takes the focus: the game stands still and
    takes next to no processor; it goes on when the focus comes back."""
    desk = args.desk(args.input)
    try:
        game = WaylandGame(desk, args.game, args.data).start()
        try:
            box = game.box()
            wait_for_red(desk, game, 1, "the title")
            desk.send("window")
            wait_for(lambda: (desk.window("virtual-input") or {}).get("focused"), REACT,
                     "the other window's focus", interval=0.1)
            time.sleep(0.5)
            first = desk.screenshot(box, 1)
            used = cpu_seconds(game.process.pid)
            time.sleep(2)
            used = cpu_seconds(game.process.pid) - used
            second = desk.screenshot(box, 1)
            check(first == second, "the field changed while the game had no focus")
            check(used < 0.1, f"the paused game used {used:.2f} s of processor in 2 s")
            desk.send("close")
            desk.focus_back(APP_ID)
            wait_for(lambda: desk.screenshot(box, 1) != second, REACT, "the game to go on",
                     interval=0.2)
        finally:
            game.cleanup()
    finally:
        desk.close()


def case_closing(args):
    """The compositor's close ends the game at once, with status 0."""
    desk = args.desk(args.input)
    try:
        game = WaylandGame(desk, args.game, args.data).start()
        try:
            closed = time.monotonic()
            desk.close_window(APP_ID)
            game.exited_cleanly(closed, REACT, "the compositor's close")
        finally:
            game.cleanup()
    finally:
        desk.close()


def caption_faces():
    """The faces other than the brush ones that have the caption's "！": the
    草書 brush face, which fontconfig picks first for it, has a blank one."""
    listed = subprocess.run(["fc-list", ":charset=ff01", "family"], capture_output=True,
                            text=True).stdout.splitlines()
    return [f for f in listed if "Kouzan" not in f]


def case_close_box(args):
    """A click on the title bar's close box ends the game at once, with
    status 0; the title bar has a face for its whole caption."""
    check(caption_faces(), "no face but the brush ones has the caption's \"！\" (fonts-noto-cjk)")
    desk = args.desk(args.input)
    try:
        game = WaylandGame(desk, args.game, args.data).start()
        try:
            x, y = desk.close_box(APP_ID)
            desk.pointer(x, y)
            time.sleep(0.2)
            desk.button(BTN_LEFT, True)
            closed = time.monotonic()
            desk.button(BTN_LEFT, False)
            game.exited_cleanly(closed, REACT, "the close box")
        finally:
            game.cleanup()
    finally:
        desk.close()


def case_xwayland(args):
    """The game as an X client of sway's Xwayland (SDL_VIDEODRIVER=x11) at
    output scale 2: Xwayland tells it no scale, so its window is 800 x 600
    there, which desk shows on 1600 x 1200 output pixels in even 2 x 2
    blocks; the pudding follows the pointer and a hit in the corner saves
    the record."""
    desk = args.desk(args.input, xwayland=True, scale=2)
    try:
        game = WaylandGame(desk, args.game, args.data,
                           env={"DISPLAY": desk.x_display, "SDL_VIDEODRIVER": "x11"}).start()
        try:
            window = desk.window(APP_ID)
            check(window.get("shell", "xwayland") == "xwayland",
                  f"the window's shell is {window.get('shell')}")
            check(window.get("name", CAPTION) == CAPTION,
                  f"the window's title is {window.get('name')!r}")
            check(window.get("floating", True), "the window does not float")
            check(window["box"][2:] == (800, 600), f"window {window['box'][2:]}")
            pixels, width = wait_for_red(desk, game, 2, "Xwayland")
            check(width == 1600, f"{width} pixels across")
            if desk.x11_sharp:
                uneven = uneven_blocks(pixels, width, len(pixels) // 3 // width, 2)
                check(uneven == 0, f"{uneven} rows of uneven 2 x 2 blocks")
            else:
                print(f"         ({desk.name} enlarges an X11 client it tells no scale "
                      "smoothly: the blocks are not checked)", flush=True)
            game.pointer_at(600, 450)
            time.sleep(0.2)
            desk.key(KEY_RETURN)
            bx, by, _, _ = game.box()
            centre = wait_for(lambda: caramel_centre(*desk.screenshot((bx + 500, by + 350, 200,
                                                                       200), 2)),
                              REACT, "the pudding near the pointer", interval=0.2)
            cx, cy = 500 + centre[0] / 2, 350 + centre[1] / 2
            check(abs(cx - 600) < 6 and abs(cy - 450) < 6,
                  f"the pudding's middle is at {cx:.0f}, {cy:.0f} of the window, not 600, 450")
            if os.getuid() != 0:
                # In the user namespace that lets it into sway's, / belongs to
                # nobody the game knows, and it keeps no record there.
                print("         (not root: the hit's record is not checked)", flush=True)
                return
            game.pointer_at(1, 1)
            time.sleep(0.2)
            desk.key(KEY_RIGHT)
            wait_for(game.record_identity, REACT, "the record after the hit in the corner")
            check(game.record_ints(11) == [1], "the hit's play was not counted")
        finally:
            game.cleanup()
    finally:
        desk.close()


def case_compositor_killed_during_a_held_save(args):
    """The compositor killed while the disk holds the save of a hit: the play
    is saved all the same, the game says it lost the display and ends with 1."""
    hold = 3
    desk = args.desk(args.input)
    try:
        game = WaylandGame(desk, args.game, args.data, record=prepared_record(10, 3))
        game.save_began = os.path.join(game.folder, "save-began")
        game.env.update(LD_PRELOAD=args.slow_fsync, SLOW_FSYNC_SECONDS=str(hold),
                        SLOW_FSYNC_MARK=game.save_began)
        game.start()
        try:
            before = game.record_bytes()
            game.pointer_at(0, 0)
            time.sleep(0.2)
            desk.key(KEY_RETURN)
            wait_for(lambda: os.path.exists(game.save_began), REACT, "the hit's save to begin")
            time.sleep(0.3)
            check(game.record_bytes() == before, "the save was not held")
            desk.kill()
            try:
                rc = game.process.wait(timeout=hold + REACT)
            except subprocess.TimeoutExpired:
                raise Failure(f"the game still runs {hold + REACT} s after the compositor was "
                              "killed") \
                    from None
            err = game.process.stderr.read().decode(errors="replace")
            check(rc == 1, f"exit status {rc}, said {err!r}")
            check("lost the connection to the display" in err, f"said {err!r}")
            check(game.record_ints(11) == [4], f"the play was lost ({err!r})")
        finally:
            game.cleanup()
    finally:
        desk.close()


def case_compositor_stopped(args):
    """The compositor stopped (SIGSTOP) for longer than the connection's buffer lasts at
    60 frames a second: the game waits it out and goes on when the compositor does; and
    SIGTERM or SIGINT while it is stopped ends the game with 0, also during a
    held save, which is finished first."""
    hold = 3
    stall = 12
    failures = []
    for what, ending, held_save in (("a long stall", None, False),
                                    ("SIGTERM", signal.SIGTERM, False),
                                    ("SIGINT", signal.SIGINT, False),
                                    ("SIGTERM during a held save", signal.SIGTERM, True)):
        desk = args.desk(args.input)
        game = None
        stopped = False
        try:
            game = WaylandGame(desk, args.game, args.data, record=prepared_record(10, 3))
            game.save_began = os.path.join(game.folder, "save-began")
            game.env.update(LD_PRELOAD=args.slow_fsync, SLOW_FSYNC_SECONDS=str(hold),
                            SLOW_FSYNC_MARK=game.save_began)
            game.start()
            box = game.box()
            wait_for_red(desk, game, 1, what)
            if held_save:
                game.pointer_at(0, 0)
                time.sleep(0.2)
                desk.key(KEY_RETURN)
                wait_for(lambda: os.path.exists(game.save_began), REACT,
                         f"{what}: the hit's save to begin")
            desk.pause(True)
            stopped = True
            if ending is None:
                deadline = time.monotonic() + stall
                while time.monotonic() < deadline and game.process.poll() is None:
                    time.sleep(0.1)
                desk.pause(False)
                stopped = False
                if game.process.poll() is not None:
                    err = game.process.stderr.read().decode(errors="replace")
                    raise Failure(f"{what}: the game ended with {game.process.returncode}: "
                                  f"{err!r}")
                shown = desk.screenshot(box, 1)
                wait_for(lambda: desk.screenshot(box, 1) != shown, REACT,
                         f"{what}: the game to go on", interval=0.2)
                check(game.process.poll() is None, f"{what}: the game ended")
                continue
            time.sleep(0.5)
            started = time.monotonic()
            game.process.send_signal(ending)
            try:
                rc = game.process.wait(timeout=hold + REACT)
            except subprocess.TimeoutExpired:
                raise Failure(f"{what}: the game still runs {hold + REACT} s later") from None
            took = time.monotonic() - started
            err = game.process.stderr.read().decode(errors="replace")
            check(rc == 0, f"{what}: exit status {rc}, said {err!r}")
            if held_save:
                check(game.record_ints(11) == [4], f"{what}: the play was lost ({err!r})")
            print(f"         ({what}: ended {took:.2f} s later)", flush=True)
        except Failure as e:
            failures.append(str(e))
        finally:
            if stopped:
                desk.pause(False)
            if game:
                game.cleanup()
            desk.close()
    check(not failures, "; ".join(failures))


def case_late_pipewire(args):
    """mutter's PipeWire late to start: its screen cast's frames come all the
    same, the first within the wait of any picture."""
    if args.desk is not Mutter:
        raise Skip(f"{args.desk.name} takes its pictures without PipeWire")
    desk = Mutter(pipewire_late=3)
    try:
        try:
            wait_for(desk.frame, REACT, "a frame from mutter's screen cast", interval=0.2)
        except Failure as e:
            raise Failure(f"{e} ({desk.seen})") from None
    finally:
        desk.close()


CASES = [
    ("at scales 1, 2 and 1.5: the window's size, fixed, even blocks, sharp bilinear; Wayland "
     "over X11", case_scales),
    ("the pudding under the pointer on a second output at scale 2", case_cursor_on_two_outputs),
    ("F11 and the compositor's full screen at scales 2 and 1.5: the field between black "
     "bands, and back", case_full_screen),
    ("a play, its hit and the record saved whole; a retry", case_play_hit_and_retry),
    ("another client takes the focus: paused, next to no processor; resumed",
     case_focus_pauses),
    ("the compositor's close ends the game", case_closing),
    ("the title bar's close box ends the game", case_close_box),
    ("the compositor killed during a held save: the play kept, said, status 1",
     case_compositor_killed_during_a_held_save),
    ("under Xwayland at scale 2: 800 x 600 in even blocks; the pointer, a hit, the record",
     case_xwayland),
    ("sway stopped for 12 s: the game goes on after; SIGTERM and SIGINT meanwhile end it, the "
     "save finished", case_compositor_stopped),
    ("mutter's PipeWire late to start: the screen cast's frames all the same",
     case_late_pipewire),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--input", required=True, help="the virtual_input helper")
    parser.add_argument("--slow-fsync", required=True)
    parser.add_argument("--desk", choices=sorted(DESKS), default="sway",
                        help="the compositor")
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    for name in ("game", "data", "input", "slow_fsync"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    args.desk = DESKS[args.desk]
    with a_copy_elsewhere(args.game, args.data):
        return run_cases(CASES, args.only, args)


if __name__ == "__main__":
    sys.exit(main())
