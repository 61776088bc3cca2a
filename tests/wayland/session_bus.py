"""Calls on a compositor's D-Bus session for the Wayland suite, as the
compositor's own user (the session lets in no one else): one JSON request a
line on standard input, one JSON answer a line on standard output. Run by
Debian's Python, which has python3-dbus.

  {"call": [service, path, interface, method, [args...]], "signature": "ss"}
      -> {"ok": result}
  {"capture": [x, y, w, h], "into": file}   KWin's ScreenShot2 of an area of
      the layout in output pixels, raw, into file -> {"ok": {width, height, ...}}
"""
import json
import os
import sys

import dbus


def plain(value):
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    if isinstance(value, (dbus.Array, dbus.Struct, list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Boolean, bool)):
        return bool(value)
    if isinstance(value, (int, dbus.Int32, dbus.UInt32, dbus.Int64, dbus.UInt64, dbus.Byte)):
        return int(value)
    if isinstance(value, (float, dbus.Double)):
        return float(value)
    return str(value)


def capture(bus, box, into):
    shots = dbus.Interface(bus.get_object("org.kde.KWin", "/org/kde/KWin/ScreenShot2"),
                           "org.kde.KWin.ScreenShot2")
    options = dbus.Dictionary({"native-resolution": True}, signature="sv")
    read_end, write_end = os.pipe()
    try:
        if box is None:
            results = shots.CaptureWorkspace(options, dbus.types.UnixFd(write_end), timeout=60)
        else:
            x, y, w, h = box
            results = shots.CaptureArea(dbus.Int32(x), dbus.Int32(y), dbus.UInt32(w),
                                        dbus.UInt32(h), options, dbus.types.UnixFd(write_end),
                                        timeout=60)
    finally:
        os.close(write_end)
    with os.fdopen(read_end, "rb") as pipe, open(into, "wb") as out:
        while True:
            chunk = pipe.read(1 << 20)
            if not chunk:
                break
            out.write(chunk)
    os.chmod(into, 0o644)
    return plain(results)


def main():
    bus = dbus.SessionBus()
    for line in sys.stdin:
        request = json.loads(line)
        try:
            if "capture" in request:
                answer = {"ok": capture(bus, request["capture"], request["into"])}
            else:
                service, path, interface, method, args = request["call"]
                call = getattr(dbus.Interface(bus.get_object(service, path), interface), method)
                signature = request.get("signature")
                answer = {"ok": plain(call(*args, timeout=60, **(
                    {"signature": signature} if signature else {})))}
        except (dbus.DBusException, TypeError, ValueError) as e:
            answer = {"error": str(e)}
        print(json.dumps(answer), flush=True)


if __name__ == "__main__":
    main()
