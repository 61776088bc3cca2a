"""A headless sway (wlroots, the pixman renderer, no GPU) with one output,
HEADLESS-1, for the Wayland tests and the benchmarks' Wayland run; with a
virtual pointer and keyboard that stay connected for the whole run
(virtual_input) when given one. The compositor's interface: compositor.py.
"""
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from compositor import (REACT, X_SOCKETS, Compositor, check, run_as,  # noqa: E402,F401
                        wait_for)


class Sway(Compositor):
    """A headless sway with one output, HEADLESS-1, 3840 x 2160 at `scale`.

    xwayland=True: with sway's Xwayland, in a mount and network namespace of
    its own. wlroots takes the first X display from :0 that it finds free,
    which another test's X server on the same machine may be about to take;
    there its sockets (a file under /tmp/.X11-unix and an abstract one) are
    seen by nothing else. command() runs a program in those namespaces,
    `x_display` is the display's name."""

    name = "sway"

    def __init__(self, helper=None, xwayland=False, scale=1):
        super().__init__()
        prefix = run_as()
        config = os.path.join(self.runtime, "config")
        with open(config, "w") as f:
            f.write("default_border none\ndefault_floating_border none\n"
                    f"focus_follows_mouse no\nxwayland {'enable' if xwayland else 'disable'}\n")
        os.chmod(config, 0o644)
        wrap = []
        if xwayland:
            # Anyone but root mounts as root of a user namespace of its own,
            # and runs sway as itself again (sway refuses root) in namespaces
            # nested in it, which it can then enter.
            namespace = ["--mount", "--net"] if os.getuid() == 0 else \
                ["--map-root-user", "--mount"]
            wrap = ["unshare"] + namespace + [
                "--", "sh", "-c",
                f"mkdir -p {X_SOCKETS} && mount -t tmpfs -o mode=1777 tmpfs {X_SOCKETS} && "
                'exec "$@"', "-"] + (prefix or [
                    "unshare", f"--map-user={os.getuid()}", f"--map-group={os.getgid()}",
                    "--mount", "--net", "--"])
        env = {"PATH": "/usr/bin:/bin", "HOME": self.runtime, "XDG_RUNTIME_DIR": self.runtime,
               "WLR_BACKENDS": "headless", "WLR_RENDERER": "pixman",
               "WLR_LIBINPUT_NO_DEVICES": "1"}
        # Its own session: a kill then takes sway and nothing else.
        self.process = subprocess.Popen(
            (wrap or prefix) + ["env", "-i"] + [f"{k}={v}" for k, v in env.items()]
            + ["sway", "-c", config], stdout=self.log, stderr=self.log, start_new_session=True)
        self.sway = self.process

        def up():
            self.alive()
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
            self.msg("output", "HEADLESS-1", "mode", "3840x2160", "scale", str(scale))
            if xwayland:
                self.open_x_display()
            self.start_input(helper)
        except BaseException:
            self.close()
            raise

    def open_x_display(self):
        """Waits for wlroots' X socket in the namespace. As root, the game is
        let in by its Xwayland, which otherwise admits only sway's user."""
        self.namespaces = ["nsenter", "--target", str(self.sway.pid), "--mount", "--net"] + \
            ([] if os.getuid() == 0 else ["--user", "--preserve-credentials"])

        def socket():
            listed = subprocess.run(self.command(["ls", X_SOCKETS]), capture_output=True,
                                    text=True)
            names = [n for n in listed.stdout.split() if n.startswith("X")]
            return names[0] if names else None
        self.x_display = ":" + wait_for(socket, REACT, "Xwayland's socket", interval=0.1)[1:]
        if os.getuid() == 0:
            done = subprocess.run(self.command(run_as() + [
                "env", f"DISPLAY={self.x_display}", "xhost", "+si:localuser:root"]),
                capture_output=True, text=True, timeout=2 * REACT)
            check(done.returncode == 0, f"xhost on Xwayland: {done.stdout}{done.stderr}")

    def ipc_ok(self):
        return subprocess.run(["swaymsg", "-t", "get_version"], env=self.env,
                              capture_output=True).returncode == 0

    def msg(self, *args, kind=None):
        command = ["swaymsg", "-r"] + (["-t", kind] if kind else []) + list(args)
        done = subprocess.run(command, env=self.env, capture_output=True, text=True)
        check(done.returncode == 0, f"swaymsg {' '.join(args)}: {done.stdout}{done.stderr}")
        return json.loads(done.stdout) if done.stdout.strip() else None

    def outputs(self):
        return {o["name"]: o for o in self.msg(kind="get_outputs") if o["active"]}

    def layout(self):
        """The whole layout's width and height, in logical pixels."""
        rects = [o["rect"] for o in self.outputs().values()]
        return (max(r["x"] + r["width"] for r in rects), max(r["y"] + r["height"] for r in rects))

    def view(self, name):
        """The view whose Wayland app id or X11 class is name: its node, with
        'box' its place on the layout (logical pixels); None when there is
        none."""
        def walk(node):
            x11_class = (node.get("window_properties") or {}).get("class")
            if node.get("type") in ("con", "floating_con") and name in (node.get("app_id"),
                                                                         x11_class):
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

    def window(self, app_id):
        view = self.view(app_id)
        if view is None:
            return None
        return {"box": view["box"], "visible": view["visible"], "focused": view["focused"],
                "full_screen": view.get("fullscreen_mode", 0) != 0, "shell": view["shell"],
                "floating": view["type"] == "floating_con", "name": view["name"]}

    def full_screen(self, app_id, on):
        self.msg(f"[app_id={app_id}]", "fullscreen", "enable" if on else "disable")

    def close_window(self, app_id):
        self.msg(f"[app_id={app_id}]", "kill")

    def second_output(self):
        self.msg("output", "HEADLESS-1", "mode", "1920x1080", "scale", "1", "pos", "0", "0")
        self.msg("create_output")
        second = [n for n in self.outputs() if n != "HEADLESS-1"][0]
        self.msg("output", second, "mode", "3840x2160", "scale", "2", "pos", "1920", "0")
        self.msg("focus", "output", second)
        return second


def main():
    """Runs a command beside a headless sway, in its environment: its status
    is this one's."""
    import argparse
    parser = argparse.ArgumentParser(description=main.__doc__)
    parser.add_argument("--mode", default="3840x2160", help="the output's mode")
    parser.add_argument("--scale", default="1", help="the output's scale")
    parser.add_argument("command", nargs="+")
    args = parser.parse_args()
    sway = Sway()
    try:
        sway.msg("output", "HEADLESS-1", "mode", args.mode, "scale", args.scale)
        return subprocess.run(args.command, env=sway.env).returncode
    finally:
        sway.close()


if __name__ == "__main__":
    sys.exit(main())
