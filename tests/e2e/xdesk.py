"""A desktop for driving the real game: Xvfb, openbox, xdotool and screenshots.

Used by the end-to-end tests and by take_screenshots.py beside them.
"""
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Failure, check, run_cases, wait_for  # noqa: E402,F401 - the suites take them from here

CAPTION = "プルモッカ！"
RECORD_NAME = "SCORE.プルモッカ！"
RECORD_BYTES = 4_000_044
SCREEN_W, SCREEN_H = 1024, 768


class Desktop:
    """An Xvfb display with openbox on it, or (window_manager=False) bare."""

    def __init__(self, width=SCREEN_W, height=SCREEN_H, window_manager=True, xvfb_prefix=()):
        """xvfb_prefix: a command that starts Xvfb, given as its arguments."""
        # What Xvfb and openbox say, to tell why a desktop did not come up.
        self.log = tempfile.TemporaryFile()
        self.runtime = None
        self.wm = None
        # A display number of its own, at random and away from the low ones
        # other tools pick for themselves (a desktop on :1 once lost its
        # window manager and its lock file, most likely to one). Xvfb tells the
        # number when it is ready, and ends at once when it is taken.
        # -noreset: without it the server resets each time its last client
        # goes, and a short-lived client (the xprop below, asking whether
        # openbox is up yet) leaving just before openbox connects drops
        # openbox's connection ("Failed to open the display", or a silent exit
        # 1): seen about once in seventy starts under load.
        for _ in range(20):
            read_fd, write_fd = os.pipe()
            self.xvfb = subprocess.Popen(
                list(xvfb_prefix) + ["Xvfb", f":{random.randint(200, 2999)}", "-displayfd", str(write_fd), "-screen",
                 "0", f"{width}x{height}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=[write_fd], stdout=subprocess.DEVNULL, stderr=self.log)
            os.close(write_fd)
            with os.fdopen(read_fd) as f:
                number = f.readline().strip()
            if number:
                break
            self.xvfb.wait()
        try:
            check(number, f"Xvfb did not start: {self.said()}")
            self.env = dict(os.environ, DISPLAY=f":{number}")
            self.env.pop("SDL_VIDEODRIVER", None)
            # A runtime folder for a program the tests start beside the games.
            self.runtime = tempfile.mkdtemp(prefix="purumokka-run-")
            if not window_manager:
                return
            self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                       stdout=subprocess.DEVNULL, stderr=self.log)

            def managed():
                for name, process in (("Xvfb", self.xvfb), ("openbox", self.wm)):
                    check(process.poll() is None, f"{name} ended with {process.returncode}")
                return "window id" in self.run("xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
            try:
                wait_for(managed, 120, "openbox to start")
            except Failure as e:
                raise Failure(f"{e}; Xvfb and openbox said: {self.said()}") from None
        except BaseException:
            self.close()
            raise

    def said(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-800:]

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
            # --name matches a part of a name: compare each window's whole name.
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
            if p is None:
                continue
            p.terminate()
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)
        self.log.close()


class Game:
    """One run of the game in a folder of its own."""

    def __init__(self, desktop, binary, data, folder=None, record=None, env=None):
        """data=None starts the game in folder as it is, without DATA/ or SYSTEM/;
        env adds to the environment, and a value None takes a variable out."""
        self.desktop = desktop
        self.folder = folder or tempfile.mkdtemp(prefix="purumokka-e2e-")
        self.env = env or {}
        if data is not None and not os.path.exists(os.path.join(self.folder, "DATA")):
            shutil.copytree(data, os.path.join(self.folder, "DATA"))
            os.makedirs(os.path.join(self.folder, "SYSTEM"))
        self.record = os.path.join(self.folder, "SYSTEM", RECORD_NAME)
        if record is not None:
            with open(self.record, "wb") as f:
                f.write(record)
        self.binary = binary
        self.process = None
        self.window = None
        self.runtime = None

    def own_runtime(self):
        """The game's runtime folder, made at its first start: its
        single-copy lock lives there, away from any other copy of the game
        run as this user, in the tests or not."""
        if self.runtime is None:
            self.runtime = tempfile.mkdtemp(prefix="purumokka-run-")
        return self.runtime

    # Seconds to wait for the window: a game started on a loaded 2-core
    # machine, with a package or the sanitizer build being made beside it,
    # has taken over 30 s to show it.
    window_wait = 120

    def start(self, expect_window=True, runtime=None, env=None):
        env = dict(env or self.desktop.env, XDG_RUNTIME_DIR=runtime or self.own_runtime())
        return self.launch([self.binary], env, expect_window)

    def launch(self, command, env, expect_window, timeout=None):
        """Starts command in the game's folder and waits for its window."""
        timeout = timeout or self.window_wait
        env.update(self.env)
        env = {k: v for k, v in env.items() if v is not None}
        self.process = subprocess.Popen(command, cwd=self.folder, env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if expect_window:
            def window():
                if self.process.poll() is not None:
                    err = self.process.stderr.read().decode(errors="replace")
                    raise Failure(f"the game ended with {self.process.returncode}: {err!r}")
                return (self.desktop.windows_named(CAPTION) or [None])[0]
            try:
                self.window = wait_for(window, timeout, "the game's window")
            except Failure:
                self.stop()  # a copy left running would hold the lock for every later case
                raise
            self.desktop.xdotool("windowactivate", "--sync", self.window)
            self.desktop.xdotool("windowfocus", "--sync", self.window)
        return self

    def check_title(self, timeout):
        """The title fades in (over 255 frames, about 4 s) above moving red dots,
        and nothing is written."""
        x, y, _, _ = self.client_box()
        title_box = (x + 100, y + 250, 500, 90)
        wait_for(lambda: count_pixels(self.desktop.screenshot(title_box)[0], is_white) > 200,
                 timeout, "white title pixels", interval=0.25)
        first, _ = self.field()
        time.sleep(0.2)
        second, _ = self.field()
        check(count_pixels(first, is_red) > 1000, "red dots on the title")
        check(first != second, "the dots do not move")
        check(not os.path.exists(self.record), "the title wrote a record")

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

    def record_bytes(self):
        with open(self.record, "rb") as f:
            return f.read()

    def exited_cleanly(self, started, seconds, what):
        """Waits for the game to end with status 0 after what was done at
        started; says how long that took."""
        try:
            rc = self.process.wait(timeout=max(0.0, started + seconds - time.monotonic()))
        except subprocess.TimeoutExpired:
            raise Failure(f"{what}: the game still runs after {seconds} s") from None
        check(rc == 0, f"exit status {rc} after {what}")
        print(f"         ({what}: ended after {time.monotonic() - started:.2f} s)", flush=True)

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
        if self.runtime:
            shutil.rmtree(self.runtime, ignore_errors=True)


def count_pixels(pixels, test):
    return sum(1 for i in range(0, len(pixels), 3) if test(pixels[i], pixels[i + 1], pixels[i + 2]))


def is_red(r, g, b):
    return r > 120 and g < 80 and b < 80


def is_white(r, g, b):
    return r > 230 and g > 230 and b > 230


def uneven_blocks(pixels, width, height, s):
    """How many rows of s x s blocks, from the top-left corner, hold a block
    of more than one colour."""
    row_bytes = width * 3
    uneven = 0
    for top in range(0, height - height % s, s):
        row = pixels[top * row_bytes:(top + 1) * row_bytes]
        same_rows = all(pixels[(top + k) * row_bytes:(top + k + 1) * row_bytes] == row
                        for k in range(1, s))
        # Channel by channel, each block's k-th pixel against its first.
        same_across = all(row[c::3 * s] == row[3 * k + c::3 * s]
                          for k in range(1, s) for c in range(3))
        uneven += 0 if same_rows and same_across else 1
    return uneven
