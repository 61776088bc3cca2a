"""A headless mutter (GNOME's compositor, without GNOME Shell) with one
3840 x 2160 virtual monitor at a scale given at the start, for the Wayland
suite: the interface of compositor.py. Input and pictures through its remote
desktop with a linked screen cast (mutter_bus.py, as its user, beside a
PipeWire of its own); the scale through its display configuration, 1.5 with
the experimental framebuffer scaling. mutter tells no client where a window
is: the window is found in the picture, under the title bar libdecor draws
for it.
"""
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compositor import (DESK_USER, REACT, SYSTEM_PYTHON, Compositor,  # noqa: E402,F401
                        Failure, Skip, check, rgb_from, run_as, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
SOCKET = "wayland-mutter"
KEY_LEFTALT, KEY_F4 = 56, 62
# GSettings from a file of its own: the fractional scales, and the close key.
SETTINGS = """[org/gnome/mutter]
experimental-features=['scale-monitor-framebuffer']
[org/gnome/desktop/wm/keybindings]
close=['<Alt>F4']
"""

# The session: PipeWire, then WirePlumber once PipeWire answers, then mutter
# once WirePlumber is PipeWire's client. A WirePlumber started before
# PipeWire listens ends at once ("Failed to connect to PipeWire"), and
# without it no one links the screen cast to the pipeline that reads it: not
# one frame ever comes, however often the cast is made anew.
SESSION = """echo "$DBUS_SESSION_BUS_ADDRESS" > {bus_file}
answers() {{  # what, its process, and the command that succeeds once it answers
  what=$1 pid=$2 tries=0; shift 2
  until "$@" >/dev/null 2>&1; do
    kill -0 $pid 2>/dev/null || {{ echo "$what ended before it answered" >&2; exit 1; }}
    tries=$((tries + 1))
    [ $tries -lt 600 ] || {{ echo "$what did not answer in a minute" >&2; exit 1; }}
    sleep 0.1
  done
}}
pipewire & answers PipeWire $! pw-cli info 0
wireplumber & answers WirePlumber $! sh -c "pw-cli ls Client | grep -q WirePlumber"
exec mutter --headless --wayland {x11}--wayland-display={socket} --virtual-monitor 3840x2160
"""


class Mutter(Compositor):
    name = "mutter"
    # mutter 43 has no wp_fractional_scale_v1: at 1.5 a client draws at 2,
    # which mutter shows scaled down.
    fractional = False
    x11_sharp = False  # at a scale of 2 it enlarges an X11 client smoothly

    def __init__(self, helper=None, xwayland=False, scale=1, pipewire_late=0):
        """pipewire_late: seconds PipeWire waits before it starts, as on a
        loaded machine, only longer."""
        super().__init__()
        self.scale = scale
        self.size = (round(3840 / scale), round(2160 / scale))
        self.bus = None
        self.last_box = None
        settings = os.path.join(self.runtime, ".config", "glib-2.0", "settings")
        os.makedirs(settings)
        with open(os.path.join(settings, "keyfile"), "w") as f:
            f.write(SETTINGS)
        if run_as():
            subprocess.run(["chown", "-R", f"{run_as()[2]}:", os.path.join(self.runtime,
                                                                              ".config")],
                           check=True)
        bus_file = os.path.join(self.runtime, "bus")
        path = "/usr/bin:/bin"
        if pipewire_late:
            late = os.path.join(self.runtime, "late")
            os.makedirs(late)
            with open(os.path.join(late, "pipewire"), "w") as f:
                f.write(f'#!/bin/sh\nsleep {pipewire_late}\nexec /usr/bin/pipewire "$@"\n')
            os.chmod(os.path.join(late, "pipewire"), 0o755)
            path = f"{late}:{path}"
        env = {"PATH": path, "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "GSETTINGS_BACKEND": "keyfile", "NO_AT_BRIDGE": "1"}
        self.spawn(["dbus-run-session", "--", "sh", "-c", SESSION.format(
            bus_file=bus_file, x11="" if xwayland else "--no-x11 ", socket=SOCKET)], env,
            x_namespaces=xwayland)
        try:
            # PipeWire and WirePlumber come first, each in its own time.
            display = self.wait_for_socket(SOCKET, timeout=4 * REACT)
            self.env["WAYLAND_DISPLAY"] = os.path.join(self.runtime, display)
            address = wait_for(lambda: self.alive() and os.path.exists(bus_file) and
                               open(bus_file).read().strip(), REACT, "mutter's D-Bus session")
            self.bus = subprocess.Popen(
                run_as() + ["env", "-i", f"DBUS_SESSION_BUS_ADDRESS={address}",
                            f"XDG_RUNTIME_DIR={self.runtime}", f"HOME={self.runtime}",
                            # GStreamer's list of its plugins, made once, not every run.
                            f"GST_REGISTRY=/tmp/{DESK_USER}-gstreamer-registry.bin",
                            f"GST_DEBUG={os.environ.get('GST_DEBUG', '0')}", SYSTEM_PYTHON,
                            os.path.join(HERE, "mutter_bus.py")],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            started = None
            deadline = time.monotonic() + REACT
            while started is None:
                try:
                    started = self.ask({"scale": scale})
                except Failure as e:
                    # Its remote desktop comes up a little after its socket.
                    if "ServiceUnknown" not in str(e) or time.monotonic() > deadline:
                        raise
                    time.sleep(0.2)
            check(abs(started - scale) < 0.01, f"mutter took scale {started}, not {scale}")
            if xwayland:
                # mutter gives its Xwayland a cookie in the runtime folder.
                cookie = wait_for(lambda: self.alive() and [
                    n for n in os.listdir(self.runtime) if "Xwaylandauth" in n], REACT,
                    "mutter's Xwayland cookie")[0]
                self.open_x_display(os.path.join(self.runtime, cookie))
            if helper:
                self.input = subprocess.Popen([helper, "--window-only"], env=self.env,
                                              stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                              text=True)
                check(self.input.stdout.readline().strip() == "ready", "the other window")
        except BaseException:
            self.close()
            raise

    def layout(self):
        return self.size

    def pointer(self, x, y):
        self.ask({"pointer": [x * self.scale, y * self.scale]})

    def button(self, code, down):
        self.ask({"button": [code, bool(down)]})

    def press(self, *codes):
        for code in codes:
            self.ask({"key": [code, True]})
        time.sleep(0.1)  # held across a few of the game's frames
        for code in reversed(codes):
            self.ask({"key": [code, False]})

    def key(self, code):
        self.press(code)

    def frame(self):
        """The monitor's last frame: RGB bytes, width, height; None before one."""
        into = os.path.join(self.runtime, "shot")
        try:
            got = self.ask({"shot": into})
        except Failure as e:
            if "no frame yet" in str(e):
                self.seen = str(e)[str(e).index("no frame yet"):]
                return None
            raise
        self.seen = f"{got['frames']} frames, the window last seen at {self.last_box}"
        with open(into, "rb") as f:
            data = f.read()
        return rgb_from(data, got["width"], got["height"], got["stride"], (0, 1, 2)), \
            got["width"], got["height"]

    def screenshot(self, box, scale):
        check(scale == self.scale, f"a picture at scale {scale} of an output at {self.scale}")
        pixels, width, height = self.frame()
        x, y, w, h = (round(v * scale) for v in box)
        check(0 <= x and x + w <= width and 0 <= y and y + h <= height,
              f"{box} is not on the {width} x {height} picture")
        return b"".join(pixels[((y + r) * width + x) * 3:((y + r) * width + x + w) * 3]
                        for r in range(h)), w

    def window(self, app_id):
        """Found in the picture: mutter's desktop behind is blue, the game's
        field and libdecor's title bar over it are grey to black, with red
        dots. Only the game's app id is asked for, and virtual_input's grey
        window ("virtual-input"), which takes the focus when it shows."""
        found = self.frame()
        if found is None:
            return None
        pixels, width, height = found
        if app_id != "purumokka":
            grey = find_grey(pixels, width, height)
            return None if grey is None else {
                "box": tuple(v / self.scale for v in grey), "visible": True, "focused": True,
                "full_screen": False}
        if self.x_display:
            box = self.x11_box(app_id)
            return None if box is None else {"box": box, "visible": True, "focused": True,
                                             "full_screen": False}
        box = find_window(pixels, width, height)
        if box is None:
            return None
        # mutter zooms a window in as it maps it: shown once it holds still.
        still, self.last_box = box == self.last_box, box
        x, y, w, h, bar = box
        return {"box": tuple(v / self.scale for v in (x, y, w, h)), "visible": still,
                "focused": True, "full_screen": (w, h) == (width, height), "bar": bar}

    def full_screen(self, app_id, on):
        raise Skip("mutter makes no window of a fixed size full screen itself")

    def close_window(self, app_id):
        self.press(KEY_LEFTALT, KEY_F4)

    def focus_back(self, app_id):
        """A click on the title bar's left end: mutter leaves the focus
        nowhere when the window that had it goes."""
        x, top, w, h = self.window(app_id)["bar"]
        self.pointer((x + h) / self.scale, (top + h / 2) / self.scale)
        self.button(272, True)
        self.button(272, False)

    def close_box(self, app_id):
        """libdecor's close box: the title bar's last button."""
        x, top, w, h = self.window(app_id)["bar"]
        check(h > 10 * self.scale, f"no title bar: {h} pixels high")
        return ((x + w - h / 2) / self.scale, (top + h / 2) / self.scale)

    def close(self):
        if self.bus:
            self.bus.stdin.close()
            try:
                self.bus.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.bus.kill()
                self.bus.wait()
        super().close()


def over_the_desktop(pixels, at):
    """Not the desktop's blue, nor its blue under a shadow."""
    return pixels[at + 2] <= pixels[at] + 4


def find_window(pixels, width, height):
    """The game's window in output pixels, below its title bar: x, y, w, h,
    and the title bar's box; None when there is none."""
    step = 8
    points = [(x, y) for y in range(0, height, step) for x in range(0, width, step)
              if over_the_desktop(pixels, (y * width + x) * 3)]
    if len(points) < 100:
        return None
    left = min(p[0] for p in points)
    right = max(p[0] for p in points)
    top = min(p[1] for p in points)
    bottom = max(p[1] for p in points)
    mid_x, mid_y = (left + right) // 2, (top + bottom) // 2

    def edge(start, stop, at):
        for v in range(start, stop, 1 if stop > start else -1):
            if over_the_desktop(pixels, at(v)):
                return v
        return stop
    left = edge(max(0, left - step), left + 1, lambda x: (mid_y * width + x) * 3)
    right = edge(min(width - 1, right + step), right - 1, lambda x: (mid_y * width + x) * 3)
    top = edge(max(0, top - step), top + 1, lambda y: (y * width + mid_x) * 3)
    bottom = edge(min(height - 1, bottom + step), bottom - 1, lambda y: (y * width + mid_x) * 3)
    # The title bar is of one grey: where the first of a row of columns
    # across its left part, away from the caption and the buttons, turns
    # another colour is the field's top (whatever the field shows there).
    def at(x, y):
        return pixels[(y * width + x) * 3:(y * width + x) * 3 + 3]
    firsts = []
    for x in range(left + 4, left + (right - left) // 3, 12):
        y = top
        while y < top + 4 and max(at(x, y)) <= 3:  # the frame's own edge
            y += 1
        grey, bar_top = at(x, y), y
        if max(grey) <= 3 or max(grey) - min(grey) > 6:
            continue  # black: no title bar (full screen)
        while y <= bottom and max(abs(a - b) for a, b in zip(at(x, y), grey)) <= 2:
            y += 1
        if y - bar_top >= 10:
            firsts.append(y)
    client = min(firsts) if firsts else top  # none over the full screen
    return (left, client, right - left + 1, bottom - client + 1,
            (left, top, right - left + 1, client - top))


def find_grey(pixels, width, height):
    """virtual_input's grey 64 x 64 window."""
    at = pixels.find(bytes([0x80]) * 3 * 32)
    if at < 0:
        return None
    x, y = (at // 3) % width, (at // 3) // width
    return (x, y, 64, 64)
