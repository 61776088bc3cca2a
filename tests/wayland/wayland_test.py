#!/usr/bin/env python3
"""The game as a native Wayland client, under a headless sway (wlroots, the
pixman renderer, no GPU), driven by a virtual pointer and keyboard that stay
connected for the whole run (virtual_input).

sway refuses to run as root: as root, it runs as an unprivileged user of its
own (made when missing), in a runtime folder of that user's; root still
connects to its sockets. Every wait is on a condition, long enough for a
loaded 2-core machine.
"""
import argparse
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from cases import prepared_record  # noqa: E402
from xdesk import (RECORD_BYTES, Desktop, Failure, Game, check, count_pixels, is_red,  # noqa: E402
                   is_white, run_cases, uneven_blocks, wait_for)

SWAY_USER = "purumokka-wayland"
APP_ID = "purumokka"
# evdev key codes
KEY_RETURN, KEY_F11, KEY_RIGHT = 28, 87, 106
REACT = 30  # seconds for the game to answer: a window, a save, a switch
TITLE = 40  # the title fades in over 4.3 s at full speed


def run_as():
    """The command prefix that runs sway as someone other than root."""
    if os.getuid() != 0:
        return []
    try:
        pwd.getpwnam(SWAY_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        SWAY_USER], check=True)
    return ["runuser", "-u", SWAY_USER, "--"]


class Sway:
    """A headless sway with one output, HEADLESS-1, and the virtual devices."""

    def __init__(self, helper):
        self.runtime = tempfile.mkdtemp(prefix="purumokka-wayland-")
        prefix = run_as()
        if prefix:
            shutil.chown(self.runtime, SWAY_USER, SWAY_USER)
        os.chmod(self.runtime, 0o700)
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write("default_border none\ndefault_floating_border none\n"
                    "focus_follows_mouse no\n")
        os.chmod(config, 0o644)
        self.log = tempfile.TemporaryFile()
        env = {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        # Its own session: a kill then takes sway and nothing else.
        self.sway = subprocess.Popen(prefix + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()]
                                     + ["sway", "-c", config], stdout=self.log, stderr=self.log,
                                     start_new_session=True)

        def up():
            if self.sway.poll() is not None:
                self.log.seek(0)
                raise Failure(f"sway ended with {self.sway.returncode}: "
                              f"{self.log.read().decode(errors='replace')[-2000:]}")
            names = os.listdir(self.runtime)
            ipc = [n for n in names if n.startswith("sway-ipc.")]
            wl = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
            return (ipc[0], wl[0]) if ipc and wl else None
        try:
            ipc, display = wait_for(up, REACT, "sway's sockets", interval=0.05)
            self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=display,
                            SWAYSOCK=os.path.join(self.runtime, ipc))
            self.env.pop("DISPLAY", None)
            self.env.pop("SDL_VIDEODRIVER", None)
            wait_for(lambda: self.ipc_ok(), REACT, "sway's IPC", interval=0.05)
            self.input = subprocess.Popen([helper], env=self.env, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, text=True)
            check(self.input.stdout.readline().strip() == "ready", "the virtual devices")
        except BaseException:
            self.close()
            raise

    def ipc_ok(self):
        return subprocess.run(["swaymsg", "-t", "get_version"], env=self.env,
                              capture_output=True).returncode == 0

    def msg(self, *args, kind=None):
        command = ["swaymsg", "-r"] + (["-t", kind] if kind else []) + list(args)
        done = subprocess.run(command, env=self.env, capture_output=True, text=True)
        check(done.returncode == 0, f"swaymsg {' '.join(args)}: {done.stdout}{done.stderr}")
        return json.loads(done.stdout) if done.stdout.strip() else None

    def send(self, line):
        self.input.stdin.write(line + "\n")
        self.input.stdin.flush()
        answer = self.input.stdout.readline().strip()
        check(answer == "ok", f"virtual input {line!r}: {answer!r}")

    def key(self, code):
        self.send(f"press {code}")
        time.sleep(0.1)  # held across a few of the game's frames
        self.send(f"release {code}")

    def outputs(self):
        return {o["name"]: o for o in self.msg(kind="get_outputs") if o["active"]}

    def layout(self):
        """The whole layout's width and height, in logical pixels."""
        rects = [o["rect"] for o in self.outputs().values()]
        return (max(r["x"] + r["width"] for r in rects), max(r["y"] + r["height"] for r in rects))

    def pointer(self, x, y):
        """The pointer to x, y of the layout (logical pixels)."""
        w, h = self.layout()
        self.send(f"move {x} {y} {w} {h}")

    def view(self, app_id=APP_ID):
        """The view of app_id in the tree: its node, with 'box' its place on
        the layout (logical pixels); None when there is none."""
        def walk(node):
            if node.get("app_id") == app_id:
                r, w = node["rect"], node["window_rect"]
                node["box"] = (r["x"] + w["x"], r["y"] + w["y"], w["width"], w["height"])
                return node
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                found = walk(child)
                if found:
                    return found
            return None
        return walk(self.msg(kind="get_tree"))

    def screenshot(self, box, scale):
        """The pixels of a box of the layout (logical), RGB, at `scale` output
        pixels to a logical one; and the picture's width."""
        x, y, w, h = box
        shot = subprocess.run(["grim", "-s", str(scale), "-t", "ppm", "-g", f"{x},{y} {w}x{h}",
                               "-"], env=self.env, capture_output=True)
        check(shot.returncode == 0, f"grim: {shot.stderr.decode(errors='replace')}")
        data = shot.stdout
        # P6, width, height, maxval, each ended by one blank.
        fields, at = [], 0
        while len(fields) < 4:
            while data[at:at + 1].isspace():
                at += 1
            end = at
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        width, height = int(fields[1]), int(fields[2])
        pixels = data[at + 1:]
        check(len(pixels) == width * height * 3, "grim's picture")
        return pixels, width

    def close(self):
        if getattr(self, "input", None):
            self.input.stdin.close()
            self.input.wait()
        if self.sway.poll() is None:
            os.killpg(self.sway.pid, signal.SIGTERM)
            try:
                self.sway.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.sway.pid, signal.SIGKILL)
                self.sway.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)
        self.log.close()


class WaylandGame(Game):
    """The game in a folder of its own, on sway."""

    window_wait = 120

    def start(self, expect_window=True, runtime=None, env=None):
        env = dict(self.desktop.env, **(env or {}))
        env.update(self.env)
        env = {k: v for k, v in env.items() if v is not None}
        self.process = subprocess.Popen([self.binary], cwd=self.folder, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)

        def shown():
            if self.process.poll() is not None:
                err = self.process.stderr.read().decode(errors="replace")
                raise Failure(f"the game ended with {self.process.returncode}: {err!r}")
            view = self.desktop.view()
            return view if view and view["visible"] else None
        try:
            wait_for(shown, self.window_wait, "the game's window on sway", interval=0.1)
        except Failure:
            self.stop()
            raise
        return self

    def box(self):
        return self.desktop.view()["box"]

    def pointer_at(self, x, y):
        """The pointer to x, y of the window (logical pixels)."""
        bx, by, _, _ = self.box()
        self.desktop.pointer(bx + x, by + y)


def output_scale(sway, box):
    x, y = box[0], box[1]
    for o in sway.outputs().values():
        r = o["rect"]
        if r["x"] <= x < r["x"] + r["width"] and r["y"] <= y < r["y"] + r["height"]:
            return o["scale"]
    raise Failure(f"no output at {x}, {y}")


def wait_for_red(sway, game, scale, what):
    box = game.box()
    least = 1000 * scale * scale
    return wait_for(lambda: (lambda s: s if count_pixels(s[0], is_red) > least else None)(
        sway.screenshot(box, scale)), TITLE, f"{what}: red dots on the title", interval=0.5)


def is_caramel(r, g, b):
    return 170 < r < 225 and 110 < g < 165 and 60 < b < 110


def caramel_centre(pixels, width):
    found = [i // 3 for i in range(0, len(pixels), 3)
             if is_caramel(pixels[i], pixels[i + 1], pixels[i + 2])]
    if len(found) < 100:
        return None
    return (sum(i % width for i in found) / len(found), sum(i // width for i in found) / len(found))


# --- the cases ---------------------------------------------------------------------


def case_scales(args):
    """At output scale 1, 2 and 1.5 the window covers 800 x 600 logical pixels
    (scale x 800 x 600 of the output's own), floats as one fixed size, carries
    the app id of the menu entry; whole scales show even blocks. An X display
    beside Wayland does not draw the game there."""
    x11 = Desktop()
    sway = Sway(args.input)
    try:
        for scale, block in ((1, 1), (2, 2), (1.5, 0)):
            what = f"scale {scale}"
            sway.msg("output", "HEADLESS-1", "mode", "3840x2160", "scale", str(scale))
            game = WaylandGame(sway, args.game, args.data,
                               env={"DISPLAY": x11.env["DISPLAY"]}).start()
            try:
                view = sway.view()
                check(view["shell"] == "xdg_shell", f"{what}: shell {view['shell']}")
                check(view["type"] == "floating_con", f"{what}: the window is {view['type']}")
                check(view["box"][2:] == (800, 600), f"{what}: window {view['box'][2:]}")
                pixels, width = wait_for_red(sway, game, scale, what)
                check(width == round(800 * scale), f"{what}: {width} pixels across")
                if block > 1:
                    uneven = uneven_blocks(pixels, width, len(pixels) // 3 // width, block)
                    check(uneven == 0, f"{what}: {uneven} rows of uneven {block} x {block} blocks")
                check(not x11.windows_named("プルモッカ！"), f"{what}: a window on X11")
            finally:
                game.cleanup()
    finally:
        sway.close()
        x11.close()


def case_cursor_on_two_outputs(args):
    """The pudding sits under the pointer at scale 2, on the first output and
    on a second one to its right."""
    sway = Sway(args.input)
    try:
        sway.msg("output", "HEADLESS-1", "mode", "1920x1080", "scale", "1", "pos", "0", "0")
        sway.msg("create_output")
        second = [n for n in sway.outputs() if n != "HEADLESS-1"][0]
        sway.msg("output", second, "mode", "3840x2160", "scale", "2", "pos", "1920", "0")
        sway.msg("focus", "output", second)
        game = WaylandGame(sway, args.game, args.data).start()
        try:
            check(game.box()[0] >= 1920, f"the window at {game.box()} is not on {second}")
            wait_for_red(sway, game, 2, "the second output")
            game.pointer_at(600, 450)
            time.sleep(0.2)
            sway.key(KEY_RETURN)
            bx, by, _, _ = game.box()
            near = (bx + 500, by + 350, 200, 200)
            centre = wait_for(lambda: caramel_centre(*sway.screenshot(near, 2)), REACT,
                              "the pudding near the pointer", interval=0.2)
            cx, cy = 500 + centre[0] / 2, 350 + centre[1] / 2
            check(abs(cx - 600) < 6 and abs(cy - 450) < 6,
                  f"the pudding's middle is at {cx:.0f}, {cy:.0f} of the window, not 600, 450")
            # The dots' corner hits, at the window's own corner.
            game.pointer_at(1, 1)
            time.sleep(0.2)
            sway.key(KEY_RIGHT)
            wait_for(game.record_identity, REACT, "the record after the hit in the corner")
        finally:
            game.cleanup()
    finally:
        sway.close()


def check_full_screen(sway, game, what):
    """The window covers the 3840 x 2160 output at scale 2; the field is
    shown 2880 x 2160 between black bands, the title where it belongs."""
    wait_for(lambda: game.box()[2:] == (1920, 1080), REACT, f"{what}: the whole output",
             interval=0.1)

    def settled():
        # The first picture after a switch may be the compositor's own.
        for band in ((0, 0, 240, 1080), (1680, 0, 240, 1080)):
            pixels, _ = sway.screenshot(band, 2)
            if pixels.strip(b"\0"):
                return False
        # The title, field (100, 250) to (600, 340), scaled 3.6 times.
        pixels, _ = sway.screenshot((420, 450, 900, 162), 2)
        return count_pixels(pixels, is_white) > 3000
    wait_for(settled, 2 * REACT, f"{what}: the field between black bands", interval=0.3)


def case_full_screen(args):
    """F11 and the compositor's own full screen show the field 4 : 3, centred
    between black bands; both give the window back at its size."""
    sway = Sway(args.input)
    try:
        sway.msg("output", "HEADLESS-1", "mode", "3840x2160", "scale", "2")
        game = WaylandGame(sway, args.game, args.data).start()
        try:
            wait_for_red(sway, game, 2, "windowed")
            sway.pointer(960, 900)  # on the field, away from the title, in every layout
            sway.key(KEY_F11)
            check_full_screen(sway, game, "F11")
            sway.key(KEY_F11)
            wait_for(lambda: game.box()[2:] == (800, 600), REACT, "the window back after F11",
                     interval=0.1)
            sway.msg(f"[app_id={APP_ID}]", "fullscreen", "enable")
            check_full_screen(sway, game, "the compositor's full screen")
            sway.msg(f"[app_id={APP_ID}]", "fullscreen", "disable")
            wait_for(lambda: game.box()[2:] == (800, 600), REACT,
                     "the window back after the compositor's full screen", interval=0.1)
            check(game.process.poll() is None, "the game ended")
        finally:
            game.cleanup()
    finally:
        sway.close()


def case_play_hit_and_retry(args):
    """A play on the dots' corner hits; the record is saved whole; Return past
    the gate retries and saves again."""
    sway = Sway(args.input)
    try:
        game = WaylandGame(sway, args.game, args.data).start()
        try:
            wait_for_red(sway, game, 1, "the title")
            game.pointer_at(0, 0)
            time.sleep(0.2)
            sway.key(KEY_RETURN)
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
                sway.key(KEY_RETURN)
                return False
            wait_for(retried, REACT, "the retry's save", interval=0.5)
            check(game.record_ints(11) == [1], "the retry counted a play")
            check(game.process.poll() is None, "the game ended")
        finally:
            game.cleanup()
    finally:
        sway.close()


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def case_focus_pauses(args):
    """Another client's window takes the focus: the game stands still and
    takes next to no processor; it goes on when the focus comes back."""
    sway = Sway(args.input)
    try:
        game = WaylandGame(sway, args.game, args.data).start()
        try:
            box = game.box()
            wait_for_red(sway, game, 1, "the title")
            sway.send("window")
            wait_for(lambda: (sway.view("virtual-input") or {}).get("focused"), REACT,
                     "the other window's focus", interval=0.1)
            time.sleep(0.5)
            first = sway.screenshot(box, 1)
            used = cpu_seconds(game.process.pid)
            time.sleep(2)
            used = cpu_seconds(game.process.pid) - used
            second = sway.screenshot(box, 1)
            check(first == second, "the field changed while the game had no focus")
            check(used < 0.1, f"the paused game used {used:.2f} s of processor in 2 s")
            sway.send("close")
            wait_for(lambda: sway.screenshot(box, 1) != second, REACT, "the game to go on",
                     interval=0.2)
        finally:
            game.cleanup()
    finally:
        sway.close()


def case_closing(args):
    """The compositor's close ends the game at once, with status 0."""
    sway = Sway(args.input)
    try:
        game = WaylandGame(sway, args.game, args.data).start()
        try:
            closed = time.monotonic()
            sway.msg(f"[app_id={APP_ID}]", "kill")
            game.exited_cleanly(closed, REACT, "the compositor's close")
        finally:
            game.cleanup()
    finally:
        sway.close()


def case_compositor_killed_during_a_held_save(args):
    """The compositor killed while the disk holds the save of a hit: the play
    is saved all the same, the game says it lost the display and ends with 1."""
    hold = 3
    sway = Sway(args.input)
    try:
        game = WaylandGame(sway, args.game, args.data, record=prepared_record(10, 3))
        game.save_began = os.path.join(game.folder, "save-began")
        game.env.update(LD_PRELOAD=args.slow_fsync, SLOW_FSYNC_SECONDS=str(hold),
                        SLOW_FSYNC_MARK=game.save_began)
        game.start()
        try:
            before = game.record_bytes()
            game.pointer_at(0, 0)
            time.sleep(0.2)
            sway.key(KEY_RETURN)
            wait_for(lambda: os.path.exists(game.save_began), REACT, "the hit's save to begin")
            time.sleep(0.3)
            check(game.record_bytes() == before, "the save was not held")
            os.killpg(sway.sway.pid, signal.SIGKILL)
            try:
                rc = game.process.wait(timeout=hold + REACT)
            except subprocess.TimeoutExpired:
                raise Failure(f"the game still runs {hold + REACT} s after sway was killed") \
                    from None
            err = game.process.stderr.read().decode(errors="replace")
            check(rc == 1, f"exit status {rc}, said {err!r}")
            check("lost the connection to the display" in err, f"said {err!r}")
            check(game.record_ints(11) == [4], f"the play was lost ({err!r})")
        finally:
            game.cleanup()
    finally:
        sway.close()


CASES = [
    ("at scales 1, 2 and 1.5: the window's size, fixed, even blocks; Wayland over X11",
     case_scales),
    ("the pudding under the pointer on a second output at scale 2", case_cursor_on_two_outputs),
    ("F11 and the compositor's full screen: the field between black bands, and back",
     case_full_screen),
    ("a play, its hit and the record saved whole; a retry", case_play_hit_and_retry),
    ("another client takes the focus: paused, next to no processor; resumed",
     case_focus_pauses),
    ("the compositor's close ends the game", case_closing),
    ("the compositor killed during a held save: the play kept, said, status 1",
     case_compositor_killed_during_a_held_save),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--input", required=True, help="the virtual_input helper")
    parser.add_argument("--slow-fsync", required=True)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    for name in ("game", "data", "input", "slow_fsync"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    return run_cases(CASES, args.only, args)


if __name__ == "__main__":
    sys.exit(main())
