"""mutter's remote desktop for the Wayland suite, as mutter's own user (its
D-Bus session lets in no one else): a remote desktop session with a screen
cast of the one monitor linked to it, its frames from PipeWire through
GStreamer, the last one kept. One JSON request a line on standard input, one
JSON answer a line on standard output. Run by Debian's Python (python3-dbus,
python3-gi, GStreamer's introspection).

  {"scale": s}             the monitor at scale s, then the session started
  {"pointer": [x, y]}      the pointer to x, y of the stream (output pixels)
  {"button": [code, down]} / {"key": [code, down]}  evdev codes
  {"shot": file}           the last frame into file, RGBx -> {width, height, stride}
"""
import json
import os
import sys
import threading
import time

import dbus
import dbus.mainloop.glib
import gi

gi.require_version("Gst", "1.0")
from gi.repository import GLib, Gst  # noqa: E402

MUTTER = "org.gnome.Mutter"


def iface(bus, name, path, interface):
    return dbus.Interface(bus.get_object(name, path), interface)


class Desk:
    def __init__(self):
        dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
        Gst.init(None)
        self.bus = dbus.SessionBus()
        self.loop = GLib.MainLoop()
        threading.Thread(target=self.loop.run, daemon=True).start()
        self.node = None
        self.ready = threading.Event()
        self.frame = None
        self.frames = 0
        self.pipeline = None
        self.troubles = []
        self.frame_lock = threading.Lock()

    def set_scale(self, scale):
        config = iface(self.bus, f"{MUTTER}.DisplayConfig", "/org/gnome/Mutter/DisplayConfig",
                       f"{MUTTER}.DisplayConfig")
        serial, monitors, _, _ = config.GetCurrentState()
        (connector, _, _, _), modes, _ = monitors[0]
        mode = next(m for m in modes if m[6].get("is-current"))
        check = [float(s) for s in mode[5]]
        if not any(abs(s - scale) < 0.01 for s in check):
            return {"error": f"scale {scale} not offered: {check}"}
        exact = min(check, key=lambda s: abs(s - scale))
        config.ApplyMonitorsConfig(
            serial, dbus.UInt32(1),
            dbus.Array([dbus.Struct((dbus.Int32(0), dbus.Int32(0), dbus.Double(exact),
                                     dbus.UInt32(0), True,
                                     dbus.Array([dbus.Struct((connector, mode[0],
                                                              dbus.Dictionary({}, "sv")))],
                                                signature="(ssa{sv})")))],
                       signature="(iiduba(ssa{sv}))"),
            dbus.Dictionary({}, signature="sv"))
        # A screen cast begun while the monitor still changes may never get
        # a frame: begun once mutter tells the new scale.
        deadline = time.monotonic() + 60
        while time.monotonic() < deadline:
            logical = config.GetCurrentState()[2]
            if logical and abs(float(logical[0][2]) - exact) < 0.01:
                return {"ok": exact, "connector": connector}
            time.sleep(0.05)
        return {"error": f"mutter did not take scale {exact}"}

    def start(self, scale):
        scaled = self.set_scale(scale)
        if "error" in scaled:
            return scaled
        self.connector = scaled["connector"]
        started = self.start_cast()
        return started if "error" in started else {"ok": scaled["ok"]}

    def start_cast(self):
        """A remote desktop session with the monitor's screen cast linked to
        it, and the pipeline that takes its frames."""
        remote = iface(self.bus, f"{MUTTER}.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                       f"{MUTTER}.RemoteDesktop")
        path = remote.CreateSession()
        self.session = iface(self.bus, f"{MUTTER}.RemoteDesktop", path,
                             f"{MUTTER}.RemoteDesktop.Session")
        session_id = self.bus.get_object(f"{MUTTER}.RemoteDesktop", path).Get(
            f"{MUTTER}.RemoteDesktop.Session", "SessionId",
            dbus_interface="org.freedesktop.DBus.Properties")
        cast = iface(self.bus, f"{MUTTER}.ScreenCast", "/org/gnome/Mutter/ScreenCast",
                     f"{MUTTER}.ScreenCast")
        cast_path = cast.CreateSession(dbus.Dictionary({"remote-desktop-session-id": session_id},
                                                       signature="sv"))
        cast_session = iface(self.bus, f"{MUTTER}.ScreenCast", cast_path,
                             f"{MUTTER}.ScreenCast.Session")
        self.stream = cast_session.RecordMonitor(
            self.connector, dbus.Dictionary({"cursor-mode": dbus.UInt32(0)}, signature="sv"))
        self.bus.add_signal_receiver(self.stream_added, "PipeWireStreamAdded",
                                     f"{MUTTER}.ScreenCast.Stream", path=self.stream)
        self.session.Start()
        if not self.ready.wait(60):
            return {"error": "no PipeWire stream"}
        # Until its seat has had a key and a move, mutter drops the first key
        # a client is sent.
        self.session.NotifyPointerMotionAbsolute(self.stream, dbus.Double(1), dbus.Double(1))
        self.session.NotifyKeyboardKeycode(dbus.UInt32(42), True)
        self.session.NotifyKeyboardKeycode(dbus.UInt32(42), False)
        self.start_pipeline()
        return {"ok": True}

    def start_pipeline(self):
        """The stream's frames into an appsink; what goes wrong on its way
        kept for the answer that finds no frame."""
        self.pipeline = Gst.parse_launch(
            f"pipewiresrc path={self.node} always-copy=true ! videoconvert ! "
            "video/x-raw,format=RGBx ! appsink name=sink emit-signals=true max-buffers=1 "
            "drop=true sync=false")
        self.pipeline.get_by_name("sink").connect("new-sample", self.sample)
        watch = self.pipeline.get_bus()
        watch.add_signal_watch()
        watch.connect("message::error", self.pipeline_error)
        watch.connect("message::warning", self.pipeline_error)
        self.pipeline.set_state(Gst.State.PLAYING)
        self.started = time.monotonic()

    def pipeline_error(self, bus, message):
        error, detail = (message.parse_error() if message.type == Gst.MessageType.ERROR
                         else message.parse_warning())
        with self.frame_lock:
            self.troubles.append(f"{message.src.get_name()}: {error.message} ({detail})")

    def stream_added(self, node):
        self.node = int(node)
        self.ready.set()

    def sample(self, sink):
        sample = sink.emit("pull-sample")
        caps = sample.get_caps().get_structure(0)
        width, height = caps.get_value("width"), caps.get_value("height")
        buffer = sample.get_buffer()
        ok, info = buffer.map(Gst.MapFlags.READ)
        if ok:
            data = bytes(info.data)
            buffer.unmap(info)
            with self.frame_lock:
                self.frame = (width, height, len(data) // height, data)
                self.frames += 1
        return Gst.FlowReturn.OK

    def shot(self, into):
        with self.frame_lock:
            frame, frames, troubles = self.frame, self.frames, list(self.troubles)
        if frame is None:
            _, state, _ = self.pipeline.get_state(0)
            return {"error": f"no frame yet: {time.monotonic() - self.started:.1f} s after "
                             f"the pipeline from node {self.node} began, which is "
                             f"{state.value_nick}; {'; '.join(troubles) or 'no error'}"}
        width, height, stride, data = frame
        with open(into, "wb") as f:
            f.write(data)
        os.chmod(into, 0o644)
        return {"ok": {"width": width, "height": height, "stride": stride, "frames": frames}}

    def handle(self, request):
        if "scale" in request:
            return self.start(request["scale"])
        if "pointer" in request:
            x, y = request["pointer"]
            self.session.NotifyPointerMotionAbsolute(self.stream, dbus.Double(x), dbus.Double(y))
        elif "button" in request:
            code, down = request["button"]
            self.session.NotifyPointerButton(dbus.Int32(code), bool(down))
        elif "key" in request:
            code, down = request["key"]
            self.session.NotifyKeyboardKeycode(dbus.UInt32(code), bool(down))
        elif "shot" in request:
            return self.shot(request["shot"])
        return {"ok": True}


def main():
    desk = Desk()
    for line in sys.stdin:
        try:
            answer = desk.handle(json.loads(line))
        except (dbus.DBusException, GLib.Error, StopIteration, ValueError) as e:
            answer = {"error": str(e)}
        print(json.dumps(answer), flush=True)


if __name__ == "__main__":
    main()
