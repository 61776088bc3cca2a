"""What the Wayland suite asks of a headless compositor, whichever it is:
sway (sway.py), KWin (kwin.py) or mutter (mutter.py). Each starts with one
3840 x 2160 output at a scale given at the start; a case asks:

  desk.window(app_id)        the window: {"box": (x, y, w, h) logical, "visible",
                             "focused", "full_screen"} and, where told, "shell"
                             ("xdg_shell", "xwayland"), "floating", "name";
                             None while there is none
  desk.screenshot(box, scale)  RGB bytes of a box of the layout, `scale`
                             output pixels to a logical one, and the width
  desk.pointer(x, y) / desk.button(code, down) / desk.key(code)
  desk.send(line)            virtual_input's own commands ("window", "close")
  desk.full_screen(app_id, on) / desk.close_window(app_id)  the compositor's own
  desk.close_box(app_id)     where the title bar's close box is on the layout
  desk.kill()                the compositor gone at once (SIGKILL)
  desk.pause(on)             the compositor stopped (SIGSTOP) or going on (SIGCONT)
  desk.env, desk.command(args, cwd), desk.x_display  for a client beside it

and raises Skip with the reason for what it cannot do. Every compositor here
refuses to run as root: as root it runs as a throw-away user of its own (made
when missing), in a runtime folder of that user's, 0700; root still connects
to its socket. The game gets a runtime folder of its own and the socket by its
path (WaylandGame in wayland_test.py).
"""
import json
import os
import pwd
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from harness import Failure, Skip, check, wait_for  # noqa: E402,F401

DESK_USER = "purumokka-wayland"
REACT = 30  # seconds for a program to answer: a window, a save, a switch
X_SOCKETS = "/tmp/.X11-unix"
SYSTEM_PYTHON = "/usr/bin/python3"  # Debian's, which has python3-dbus


def run_as():
    """The command prefix that runs a compositor as someone other than root."""
    if os.getuid() != 0:
        return []
    try:
        pwd.getpwnam(DESK_USER)
    except KeyError:
        subprocess.run(["useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin",
                        DESK_USER], check=True)
    return ["runuser", "-u", DESK_USER, "--"]


class Compositor:
    name = "?"
    scales = (1, 2, 1.5)  # the output scales it offers
    x11_sharp = True  # an X11 client told no scale shown in even blocks
    fractional = True  # tells a client a scale of 1.5 (wp_fractional_scale_v1)

    def __init__(self):
        self.input = None
        self.process = None
        self.namespaces = []
        self.x_display = None
        self.env = None
        self.runtime = tempfile.mkdtemp(prefix=f"purumokka-{self.name}-")
        if run_as():
            shutil.chown(self.runtime, DESK_USER, DESK_USER)
        os.chmod(self.runtime, 0o700)
        self.log = tempfile.TemporaryFile()

    def spawn(self, command, env, x_namespaces=False):
        """Starts the compositor's command as its user, in a session of its own
        (a kill then takes it and nothing else), with only env.

        x_namespaces: with its Xwayland's sockets in a mount and network
        namespace of its own, as sway's (sway.py); command() then runs a
        program in them."""
        command = run_as() + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()] + command
        if x_namespaces:
            if os.getuid() != 0:
                self.close()
                raise Skip(f"{self.name}'s Xwayland is run here as root only")
            command = ["unshare", "--mount", "--net", "--", "sh", "-c",
                       f"mkdir -p {X_SOCKETS} && mount -t tmpfs -o mode=1777 tmpfs {X_SOCKETS}"
                       ' && exec "$@"', "-"] + command
        self.process = subprocess.Popen(command, stdout=self.log, stderr=self.log,
                                        start_new_session=True)
        if x_namespaces:
            self.namespaces = ["nsenter", "--target", str(self.process.pid), "--mount", "--net"]

    def open_x_display(self, cookie=None):
        """Waits for Xwayland's socket in the namespaces, and has the
        compositor's user (with the server's cookie, where it has one) let
        root's game in."""
        def socket():
            self.alive()
            listed = subprocess.run(self.command(["ls", X_SOCKETS]), capture_output=True,
                                    text=True)
            names = [n for n in listed.stdout.split() if n.startswith("X")]
            return names[0] if names else None
        self.x_display = ":" + wait_for(socket, REACT, "Xwayland's socket", interval=0.1)[1:]
        auth = [f"XAUTHORITY={cookie}"] if cookie else []
        done = subprocess.run(self.command(run_as() + [
            "env", f"DISPLAY={self.x_display}"] + auth + ["xhost", "+si:localuser:root"]),
            capture_output=True, text=True, timeout=2 * REACT)
        check(done.returncode == 0, f"xhost on Xwayland: {done.stdout}{done.stderr}")

    def said(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")[-3000:]

    def alive(self):
        if self.process.poll() is not None:
            raise Failure(f"{self.name} ended with {self.process.returncode}: {self.said()}")
        return True

    def wait_for_socket(self, name=None, timeout=REACT):
        """The compositor's Wayland socket in its runtime folder, by name or
        the first there is."""
        def up():
            self.alive()
            names = [n for n in os.listdir(self.runtime)
                     if n.startswith(name or "wayland-") and not n.endswith(".lock")]
            return names[0] if names and (name is None or name in names) else None
        display = wait_for(up, timeout, f"{self.name}'s socket", interval=0.05)
        self.env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY=display)
        self.env.pop("DISPLAY", None)
        self.env.pop("SDL_VIDEODRIVER", None)
        return display

    def start_input(self, helper, as_desk_user=False):
        """virtual_input, connected for the whole run; as_desk_user: as the
        compositor's own user, where it lets only the programs it knows (by
        their files) have its privileged interfaces."""
        if helper:
            prefix = run_as() + ["env", f"XDG_RUNTIME_DIR={self.runtime}",
                                 f"WAYLAND_DISPLAY={self.env['WAYLAND_DISPLAY']}"] \
                if as_desk_user and run_as() else []
            self.input = subprocess.Popen(prefix + [helper], env=self.env, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, text=True)
            check(self.input.stdout.readline().strip() == "ready", "the virtual devices")

    def send(self, line):
        self.input.stdin.write(line + "\n")
        self.input.stdin.flush()
        answer = self.input.stdout.readline().strip()
        check(answer == "ok", f"virtual input {line!r}: {answer!r}")

    def key(self, code):
        self.send(f"press {code}")
        time.sleep(0.1)  # held across a few of the game's frames
        self.send(f"release {code}")

    def button(self, code, down):
        self.send(f"button {code} {1 if down else 0}")

    def layout(self):
        """The whole layout's width and height, in logical pixels."""
        raise NotImplementedError

    def pointer(self, x, y):
        """The pointer to x, y of the layout (logical pixels)."""
        w, h = self.layout()
        self.send(f"move {round(x)} {round(y)} {w} {h}")

    def command(self, args, cwd=None):
        """args as a command that runs beside the compositor: in its
        namespaces, if it has its own, in the folder cwd (entering a mount
        namespace leaves a program at its root)."""
        if not self.namespaces:
            return args
        return self.namespaces + ([f"--wd={cwd}"] if cwd else []) + ["--"] + args

    def x11_box(self, app_id):
        """An X11 window's own place, from its X server (where the
        compositor tells only its frame's, or nothing); None while it has
        none."""
        env = dict(os.environ, DISPLAY=self.x_display)
        found = subprocess.run(self.command(["xdotool", "search", "--class", app_id]), env=env,
                               capture_output=True, text=True).stdout.split()
        if not found:
            return None
        info = subprocess.run(self.command(["xwininfo", "-id", found[0]]), env=env,
                              capture_output=True, text=True).stdout
        values = dict(line.strip().split(":", 1) for line in info.splitlines() if ":" in line)
        return tuple(int(values[k].strip()) for k in ("Absolute upper-left X",
                                                       "Absolute upper-left Y", "Width",
                                                       "Height"))

    def ask(self, request):
        """A request to the compositor's helper on its D-Bus (self.bus: KWin's
        and mutter's), one line of JSON each way."""
        self.bus.stdin.write(json.dumps(request) + "\n")
        self.bus.stdin.flush()
        answer = json.loads(self.bus.stdout.readline() or '{"error": "no answer"}')
        if "error" in answer:
            raise Failure(f"{self.name} over D-Bus, {request}: {answer['error']}")
        return answer["ok"]

    def kill(self):
        os.killpg(self.process.pid, signal.SIGKILL)

    def pause(self, on):
        os.killpg(self.process.pid, signal.SIGSTOP if on else signal.SIGCONT)

    def second_output(self):
        """A second output, 3840 x 2160 at scale 2, right of a first one of
        1920 x 1080 at scale 1, focused: its name."""
        raise Skip(f"{self.name} here has one output")

    def on_whole_pixels(self, app_id):
        """The window where its picture starts on a whole output pixel, for a
        picture compared pixel for pixel."""

    def close_box(self, app_id):
        """Where on the layout the window's title bar has its close box."""
        raise Skip(f"{self.name} here draws no title bar")

    def focus_back(self, app_id):
        """The focus back on the window once the window that took it is gone,
        where the compositor does not give it back by itself."""

    def full_screen(self, app_id, on):
        raise Skip(f"{self.name} here has no way to make a window full screen")

    def close_window(self, app_id):
        raise Skip(f"{self.name} here has no way to close a window")

    def close(self):
        if self.input:
            self.input.stdin.close()
            try:
                self.input.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.input.kill()
                self.input.wait()
        if self.process and self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGTERM)
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, signal.SIGKILL)
                self.process.wait()
        if self.process:
            # What the compositor left running in its session (a D-Bus, a
            # PipeWire) goes with it.
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        shutil.rmtree(self.runtime, ignore_errors=True)
        self.log.close()


def rgb_from(data, width, height, stride, order):
    """Packed RGB from 4-byte pixels in rows of stride bytes; order names
    where red, green and blue sit in each pixel (e.g. (2, 1, 0) for BGRA)."""
    r, g, b = order
    out = bytearray(width * height * 3)
    for y in range(height):
        row = data[y * stride:y * stride + width * 4]
        out[y * width * 3 + 0:(y + 1) * width * 3:3] = row[r::4]
        out[y * width * 3 + 1:(y + 1) * width * 3:3] = row[g::4]
        out[y * width * 3 + 2:(y + 1) * width * 3:3] = row[b::4]
    return bytes(out)
