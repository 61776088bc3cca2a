"""A headless KWin (KDE Plasma's compositor, its virtual backend) with one
3840 x 2160 output at a scale given at the start, for the Wayland suite: the
interface of compositor.py. Input through KWin's fake input (virtual_input);
pictures through its ScreenShot2 and the windows through its scripting, on
its D-Bus session (session_bus.py, as its user).

/usr/bin/kwin_wayland carries cap_sys_resource, which a container may not
grant ("Operation not permitted"): a plain copy of it runs.
"""
import json
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compositor import (REACT, SYSTEM_PYTHON, Compositor, Failure,  # noqa: E402
                        check, rgb_from, run_as, wait_for)

HERE = os.path.dirname(os.path.abspath(__file__))
SOCKET = "wayland-kwin"

# Every window as JSON on a line of KWin's log after `marker`.
LIST_WINDOWS = """
try {
var found = [];
var windows = workspace.clientList();
for (var i = 0; i < windows.length; i++) {
  var w = windows[i];
  var g = w.bufferGeometry, f = w.frameGeometry;  // the frame holds the title bar
  found.push({app: String(w.resourceClass), name: String(w.caption), x: g.x, y: g.y,
              w: g.width, h: g.height, full: w.fullScreen, active: workspace.activeClient === w,
              x11: Boolean(w.windowId), frame: [f.x, f.y, f.width, f.height]});
}
print("%(marker)s " + JSON.stringify(found));
} catch (e) { print("%(marker)s " + JSON.stringify({error: String(e)})); }
"""
# What is done to the windows of an app id.
TO_WINDOWS = """
var windows = workspace.clientList();
for (var i = 0; i < windows.length; i++) {
  if (String(windows[i].resourceClass) === %(app)s) { %(action)s }
}
print("%(marker)s []");
"""


class KWin(Compositor):
    name = "kwin"
    x11_sharp = False  # it enlarges an X11 client smoothly

    def __init__(self, helper=None, xwayland=False, scale=1):
        super().__init__()
        self.scale = scale
        self.size = (round(3840 / scale), round(2160 / scale))
        self.scripts = 0
        binary = os.path.join(self.runtime, "kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", binary)
        os.chmod(binary, 0o755)
        bus_file = os.path.join(self.runtime, "bus")
        command = [binary, "--virtual", "--width", str(self.size[0]), "--height",
                   str(self.size[1]), "--scale", str(scale), "--no-lockscreen",
                   "--no-global-shortcuts", "--socket", SOCKET] + (["--xwayland"] if xwayland
                                                                   else [])
        env = {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "KWIN_WAYLAND_NO_PERMISSION_CHECKS": "1",
               "KWIN_SCREENSHOT_NO_PERMISSION_CHECKS": "1",
               # What its scripts print goes to its log, where it is read.
               "QT_LOGGING_RULES": "kwin_scripting=true"}
        shell = ["dbus-run-session", "--", "sh", "-c",
                 f'echo "$DBUS_SESSION_BUS_ADDRESS" > {bus_file}; exec "$@"', "-"] + command
        self.spawn(shell, env, x_namespaces=xwayland)
        try:
            display = self.wait_for_socket(SOCKET)
            self.env["WAYLAND_DISPLAY"] = os.path.join(self.runtime, display)
            address = wait_for(lambda: self.alive() and os.path.exists(bus_file) and
                               open(bus_file).read().strip(), REACT, "KWin's D-Bus session")
            self.bus = subprocess.Popen(
                run_as() + ["env", "-i", f"DBUS_SESSION_BUS_ADDRESS={address}", SYSTEM_PYTHON,
                            os.path.join(HERE, "session_bus.py")],
                stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            wait_for(lambda: self.alive() and self.ask({"call": [
                "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "NameHasOwner", ["org.kde.KWin"]]}), REACT, "KWin on its D-Bus", interval=0.1)
            if xwayland:
                self.open_x_display()
            self.start_input(helper, as_desk_user=True)
        except BaseException:
            self.close()
            raise

    def run_script(self, text):
        """Runs a KWin script; the JSON it printed after its marker."""
        self.scripts += 1
        marker = f"purumokka-{self.scripts}-{time.monotonic_ns()}"
        path = os.path.join(self.runtime, f"{marker}.js")
        with open(path, "w") as f:
            f.write(text.replace("%(marker)s", marker))
        os.chmod(path, 0o644)
        kwin = ("org.kde.KWin", "/Scripting", "org.kde.kwin.Scripting")
        self.ask({"call": [*kwin, "loadScript", [path, marker]], "signature": "ss"})
        try:
            self.ask({"call": [*kwin, "start", []]})

            def printed():
                self.alive()
                self.log.seek(0)
                for line in self.log.read().decode(errors="replace").splitlines():
                    at = line.find(marker + " ")
                    if at >= 0:
                        return [json.loads(line[at + len(marker) + 1:])]
                return None
            return wait_for(printed, REACT, "KWin's script to run")[0]
        finally:
            self.ask({"call": [*kwin, "unloadScript", [marker]]})
            os.unlink(path)

    def windows(self):
        found = self.run_script(LIST_WINDOWS)
        check(isinstance(found, list), f"KWin's windows: {found}")
        return found

    def window(self, app_id):
        for w in self.windows():
            if w["app"] == app_id:
                box = (w["x"], w["y"], round(w["w"]), round(w["h"]))
                if w["x11"] and self.x_display:
                    box = self.x11_box(app_id)
                return {"box": box,
                        "visible": True, "focused": w["active"], "full_screen": w["full"],
                        "name": w["name"], "shell": "xwayland" if w["x11"] else "xdg_shell"}
        return None

    def on_whole_pixels(self, app_id):
        """The window without its title bar, moved where its picture starts
        on a whole output pixel. KWin centres a window's frame, which at scale
        1.5 leaves the picture between pixels (its scripts tell the place
        rounded) and resampled; and it puts the frame and the picture below
        its title bar each on whole pixels, which cannot both be whole logical
        ones. KWin draws each picture it is asked for anew, so the next one
        shows the window moved."""
        step = next(k for k in range(1, 9) if float(k * self.scale).is_integer())
        self.to_windows(app_id, "windows[i].noBorder = true; var f = windows[i].frameGeometry; "
                        f"windows[i].frameGeometry = {{x: {step} * Math.round(f.x / {step}), "
                        f"y: {step} * Math.round(f.y / {step}), width: f.width, "
                        "height: f.height};")
        wait_for(lambda: (lambda w: w and [w["x"], w["y"]] == w["frame"][:2])(
            next((w for w in self.windows() if w["app"] == app_id), None)),
            REACT, "the window without its title bar", interval=0.1)

    def close_box(self, app_id):
        for w in self.windows():
            if w["app"] == app_id:
                fx, fy, fw, _ = w["frame"]
                # Breeze's close box: the title bar's last button, its height square.
                bar = w["y"] - fy
                check(bar > 10, f"no title bar over {w}")
                return (fx + fw - bar / 2, fy + bar / 2)
        raise Failure(f"no window {app_id}")

    def to_windows(self, app_id, action):
        self.run_script(TO_WINDOWS.replace("%(app)s", json.dumps(app_id))
                        .replace("%(action)s", action))

    def full_screen(self, app_id, on):
        self.to_windows(app_id, f"windows[i].fullScreen = {'true' if on else 'false'};")

    def close_window(self, app_id):
        self.to_windows(app_id, "windows[i].closeWindow();")

    def layout(self):
        return self.size

    def screenshot(self, box, scale):
        """The whole layout's picture cut to the box: KWin's own cut takes
        whole logical pixels, where a window may sit between them."""
        check(scale == self.scale, f"a picture at scale {scale} of an output at {self.scale}")
        into = os.path.join(self.runtime, "shot")
        got = self.ask({"capture": None, "into": into})
        with open(into, "rb") as f:
            data = f.read()
        width, height, stride = got["width"], got["height"], got["stride"]
        check(len(data) >= stride * height, f"KWin's picture: {len(data)} bytes for {got}")
        x, y, w, h = (round(v * scale) for v in box)
        check(0 <= x and x + w <= width and 0 <= y and y + h <= height,
              f"{box} is not on the {width} x {height} picture")
        cut = b"".join(data[(y + r) * stride + x * 4:(y + r) * stride + (x + w) * 4]
                       for r in range(h))
        return rgb_from(cut, w, h, w * 4, (2, 1, 0)), w

    def close(self):
        bus = getattr(self, "bus", None)
        if bus:
            bus.stdin.close()
            bus.wait()
        super().close()
