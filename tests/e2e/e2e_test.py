#!/usr/bin/env python3
"""The real game in a real window: Xvfb, openbox, xdotool and screenshots.

Each case starts the built game in a temporary folder holding a copy of DATA/
and an empty SYSTEM/, drives it as a player would and checks what a player
would see or keep. Prints one line per case with its time, then a summary.
"""
import argparse
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback

CAPTION = "プルモッカ！"
RECORD_NAME = "SCORE.プルモッカ！"
RECORD_BYTES = 4_000_044
SCREEN_W, SCREEN_H = 1024, 768


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(condition, timeout, message, interval=0.02):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = condition()
        if value:
            return value
        time.sleep(interval)
    raise Failure(f"timed out after {timeout} s: {message}")


class Desktop:
    """An Xvfb display with openbox on it."""

    def __init__(self):
        read_fd, write_fd = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{SCREEN_W}x{SCREEN_H}x24",
             "-nolisten", "tcp"],
            pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        with os.fdopen(read_fd) as f:
            number = f.readline().strip()
        check(number, "Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=f":{number}")
        self.env.pop("SDL_VIDEODRIVER", None)
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for(lambda: "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                 10, "openbox to start")

    def run(self, *args, check_rc=False):
        p = subprocess.run(args, env=self.env, capture_output=True, text=True)
        if check_rc and p.returncode != 0:
            raise Failure(f"{args} failed: {p.stderr}")
        return p.stdout

    def xdotool(self, *args):
        return self.run("xdotool", *[str(a) for a in args])

    def windows_named(self, name):
        found = []
        for w in self.xdotool("search", "--onlyvisible", "--name", ".").split():
            # --name cannot match the UTF-8 caption itself: compare each window's name.
            if self.xdotool("getwindowname", w).rstrip("\n") == name:
                found.append(w)
        return found

    def geometry(self, window):
        info = self.run("xwininfo", "-id", window)
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def screenshot(self, box=None):
        """RGB bytes of the screen, or of box (x, y, w, h), with its width."""
        data = subprocess.run(["import", "-window", "root", "-depth", "8", "ppm:-"], env=self.env,
                              capture_output=True, check=True).stdout
        header = data.split(maxsplit=4)[:4]  # P6, width, height, 255
        check(header[0] == b"P6" and header[3] == b"255", "screenshot is not an 8-bit PPM")
        width, height = int(header[1]), int(header[2])
        pixels = data[len(data) - width * height * 3:]
        if box is None:
            return pixels, width
        x, y, w, h = box
        rows = [pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3] for r in range(h)]
        return b"".join(rows), w

    def key(self, name, hold=0.1):
        """Presses and holds a key long enough for a 60 Hz game to see it."""
        self.xdotool("keydown", name)
        time.sleep(hold)
        self.xdotool("keyup", name)

    def close(self):
        for p in (self.wm, self.xvfb):
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()


class Game:
    """One run of the game in a folder of its own."""

    def __init__(self, desktop, binary, data, folder=None, record=None):
        self.desktop = desktop
        self.folder = folder or tempfile.mkdtemp(prefix="purumokka-e2e-")
        if not os.path.exists(os.path.join(self.folder, "DATA")):
            shutil.copytree(data, os.path.join(self.folder, "DATA"))
            os.makedirs(os.path.join(self.folder, "SYSTEM"))
        self.record = os.path.join(self.folder, "SYSTEM", RECORD_NAME)
        if record is not None:
            with open(self.record, "wb") as f:
                f.write(record)
        self.binary = binary
        self.process = None
        self.window = None

    def start(self, expect_window=True):
        env = dict(self.desktop.env, XDG_RUNTIME_DIR=RUNTIME_DIR)
        self.process = subprocess.Popen([self.binary], cwd=self.folder, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if expect_window:
            self.window = wait_for(lambda: (self.desktop.windows_named(CAPTION) or [None])[0],
                                   10, "the game's window")
            self.desktop.xdotool("windowactivate", "--sync", self.window)
            self.desktop.xdotool("windowfocus", "--sync", self.window)
        return self

    def client_box(self):
        return self.desktop.geometry(self.window)

    def field(self):
        """A screenshot of the 800 x 600 field."""
        return self.desktop.screenshot(self.client_box())

    def mouse(self, x, y):
        self.desktop.xdotool("mousemove", "--window", self.window, x, y)

    def record_ints(self, *indices):
        with open(self.record, "rb") as f:
            data = f.read()
        check(len(data) == RECORD_BYTES, f"record has {len(data)} bytes")
        return [struct.unpack_from("<i", data, 4 * i)[0] for i in indices]

    def record_identity(self):
        """Changes whenever the record is written (it is replaced, never edited)."""
        try:
            st = os.stat(self.record)
            return (st.st_ino, st.st_mtime_ns)
        except FileNotFoundError:
            return None

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def cleanup(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)


def count_pixels(pixels, test):
    return sum(1 for i in range(0, len(pixels), 3) if test(pixels[i], pixels[i + 1], pixels[i + 2]))


def is_red(r, g, b):
    return r > 120 and g < 80 and b < 80


def is_white(r, g, b):
    return r > 230 and g > 230 and b > 230


# --- the cases -------------------------------------------------------------------

def case_window(desktop, args):
    game = Game(desktop, args.game, args.data).start()
    try:
        check(desktop.windows_named(CAPTION) == [game.window], "one window with the caption")
        x, y, w, h = game.client_box()
        check((w, h) == (800, 600), f"client area is {w} x {h}")
        extents = desktop.run("xprop", "-id", game.window, "_NET_FRAME_EXTENTS")
        left, right, top, bottom = [int(v) for v in extents.split("=")[1].split(",")]
        frame_x, frame_y = x - left, y - top
        check(abs(frame_x - (SCREEN_W - 800) // 2) <= 2 and abs(frame_y - (SCREEN_H - 600) // 2) <= 2,
              f"window at {frame_x}, {frame_y} is not centred")
        hints = desktop.run("xprop", "-id", game.window, "WM_NORMAL_HINTS")
        check("minimum size: 800 by 600" in hints and "maximum size: 800 by 600" in hints,
              f"the window can be resized: {hints}")
    finally:
        game.cleanup()


def case_title(desktop, args):
    game = Game(desktop, args.game, args.data).start()
    try:
        # The title fades in over 255 frames, about 4 s.
        x, y, _, _ = game.client_box()
        title_box = (x + 100, y + 250, 500, 90)
        wait_for(lambda: count_pixels(desktop.screenshot(title_box)[0], is_white) > 200, 8,
                 "white title pixels", interval=0.25)
        first, _ = game.field()
        time.sleep(0.2)
        second, _ = game.field()
        check(count_pixels(first, is_red) > 1000, "red dots on the title")
        check(first != second, "the dots do not move")
        check(not os.path.exists(game.record), "the title wrote a record")
    finally:
        game.cleanup()


def case_play_pacing_and_second_play(desktop, args):
    game = Game(desktop, args.game, args.data).start()
    try:
        game.mouse(0, 0)
        time.sleep(0.2)
        desktop.key("Return")
        # With the cursor on the dots' corner the first frames hit.
        wait_for(lambda: game.record_identity(), 3, "the record after the hit")
        hit_at = time.monotonic()
        count, slot, best = game.record_ints(11, 13, 10)
        check(count == 1, f"play count {count}")
        check(slot >= 0 and best == slot, f"score {slot}, best {best}")
        saved = game.record_identity()

        game.mouse(400, 300)
        time.sleep(max(0.0, hit_at + 3.5 - time.monotonic()))
        desktop.key("Return")  # 3.5 s after the hit: too early
        time.sleep(0.5)
        check(game.record_identity() == saved, "Return before frame 256 was taken")

        time.sleep(max(0.0, hit_at + 5.0 - time.monotonic()))
        desktop.key("Return")  # 5 s: past the 4.27 s gate
        wait_for(lambda: game.record_identity() != saved, 2, "the retry's save")
        check(game.record_ints(11) == [1], "the retry counted a play")

        # The second play starts in the middle and lasts until the dots arrive.
        wait_for(lambda: game.record_ints(11) == [2], 60, "the second play's hit", interval=0.1)
        first, second, best = game.record_ints(13, 14, 10)
        check(second > 0, f"second play scored {second}")
        check(best == max(first, second), f"best {best} of {first} and {second}")
        check(game.process.poll() is None, "the game ended by itself")
    finally:
        game.cleanup()


def prepared_record(best, count):
    data = bytearray(RECORD_BYTES)
    struct.pack_into("<ii", data, 40, best, count)
    struct.pack_into("<i", data, 0, 4242)  # a reserved integer
    return bytes(data)


def case_prepared_record(desktop, args):
    game = Game(desktop, args.game, args.data, record=prepared_record(999_999, 24)).start()
    try:
        before = game.record_identity()
        game.mouse(0, 0)
        time.sleep(0.2)
        desktop.key("Return")
        wait_for(lambda: game.record_identity() != before, 3, "the record after the hit")
        count, score, best, reserved = game.record_ints(11, 12 + 25, 10, 0)
        check(count == 25, f"play count {count}, expected play 25")
        check(best == 999_999 and score < best, f"best {best}, score {score}")
        check(reserved == 4242, "a reserved integer changed")
    finally:
        game.cleanup()


def case_second_copy(desktop, args):
    game = Game(desktop, args.game, args.data, record=prepared_record(10, 3)).start()
    try:
        with open(game.record, "rb") as f:
            before = f.read()
        started = time.monotonic()
        second = Game(desktop, args.game, args.data, folder=game.folder).start(expect_window=False)
        rc = second.process.wait(timeout=2)
        took = time.monotonic() - started
        check(rc == 0, f"second copy exited with {rc}")
        check(took < 2, f"second copy took {took:.2f} s")
        check(desktop.windows_named(CAPTION) == [game.window], "second copy opened a window")
        with open(game.record, "rb") as f:
            check(f.read() == before, "second copy touched the record")
        check(game.process.poll() is None, "the first copy ended")
    finally:
        game.cleanup()


def case_close_box_and_sigterm(desktop, args):
    game = Game(desktop, args.game, args.data, record=prepared_record(10, 3)).start()
    try:
        with open(game.record, "rb") as f:
            before = f.read()
        game.mouse(400, 300)
        time.sleep(0.2)
        desktop.key("Return")  # a play in progress...
        time.sleep(0.7)
        started = time.monotonic()
        desktop.xdotool("key", "--clearmodifiers", "alt+F4")  # ...closed by the window manager
        rc = game.process.wait(timeout=3)
        took = time.monotonic() - started
        check(rc == 0, f"exit status {rc} after the close box")
        check(took < 1.0, f"closing took {took:.2f} s")
        with open(game.record, "rb") as f:
            check(f.read() == before, "closing during a play changed the record")
        out, err = game.process.communicate()
        check(out == b"" and err == b"", f"the game printed {out!r} {err!r}")

        game.start()
        time.sleep(0.5)
        started = time.monotonic()
        game.process.send_signal(signal.SIGTERM)
        rc = game.process.wait(timeout=3)
        took = time.monotonic() - started
        check(rc == 0, f"exit status {rc} after SIGTERM")
        check(took < 1.0, f"SIGTERM took {took:.2f} s")
    finally:
        game.cleanup()


def case_focus_pauses(desktop, args):
    game = Game(desktop, args.game, args.data).start()
    other = None
    try:
        time.sleep(0.5)
        other = subprocess.Popen(["xmessage", "-geometry", "200x50+0+0", "elsewhere"],
                                 env=desktop.env, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        other_window = wait_for(lambda: (desktop.windows_named("xmessage") or [None])[0], 5,
                                "the other window")
        desktop.xdotool("windowactivate", "--sync", other_window)
        desktop.xdotool("windowfocus", "--sync", other_window)
        time.sleep(0.3)
        first, _ = game.field()
        time.sleep(1.0)
        second, _ = game.field()
        check(first == second, "the field changed while the game had no focus")

        desktop.xdotool("windowactivate", "--sync", game.window)
        desktop.xdotool("windowfocus", "--sync", game.window)
        time.sleep(0.3)
        third, _ = game.field()
        check(third != second, "the game did not resume")
    finally:
        if other:
            other.kill()
            other.wait()
        game.cleanup()


CASES = [
    ("window: caption, 800 x 600, centred, fixed size", case_window),
    ("title: the title fades in over moving red dots", case_title),
    ("play, pacing of the retry gate, second play", case_play_pacing_and_second_play),
    ("a record with play count 24 makes play 25", case_prepared_record),
    ("a second copy exits at once, without a window", case_second_copy),
    ("close box and SIGTERM end with 0, record kept", case_close_box_and_sigterm),
    ("losing focus pauses, regaining it resumes", case_focus_pauses),
]

RUNTIME_DIR = tempfile.mkdtemp(prefix="purumokka-e2e-run-")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--game", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--only", help="run the cases whose function name contains this")
    args = parser.parse_args()
    args.game = os.path.abspath(args.game)
    args.data = os.path.abspath(args.data)

    desktop = Desktop()
    passed = failed = 0
    try:
        for title, case in CASES:
            if args.only and args.only not in case.__name__:
                continue
            started = time.monotonic()
            try:
                case(desktop, args)
                passed += 1
                verdict = "ok"
            except Exception as e:  # noqa: BLE001 - every failure is reported the same way
                failed += 1
                verdict = f"FAILED: {e}"
                if not isinstance(e, Failure):
                    traceback.print_exc()
            print(f"{time.monotonic() - started:6.2f} s  {title}: {verdict}", flush=True)
    finally:
        desktop.close()
        shutil.rmtree(RUNTIME_DIR, ignore_errors=True)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
