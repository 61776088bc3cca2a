#!/usr/bin/env python3
"""Puts a game folder into a zip: make_zip.py [--windows] ZIP FOLDER

Everything in FOLDER goes in under one folder named after the zip
(purumokka-<version>-web.zip holds purumokka-<version>-web/), as a download's
files unzip into a folder of their own, not loose among the player's; under
the same names, dated alike. An empty folder gets an entry of its own (so
SYSTEM/ is there after unzipping). With --windows, .txt files get Windows
line ends.
"""
import os
import sys
import zipfile


def main(out, folder, windows):
    top = os.path.basename(out)
    top = top[:-len(".zip")] if top.endswith(".zip") else top
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
        entry = zipfile.ZipInfo(top + "/", date_time=(2026, 1, 1, 0, 0, 0))
        entry.external_attr = 0o40755 << 16 | 0x10
        z.writestr(entry, b"")
        for root, dirs, files in os.walk(folder):
            dirs.sort()
            relative = os.path.relpath(root, folder)
            if not dirs and not files and relative != ".":
                entry = zipfile.ZipInfo(top + "/" + relative.replace(os.sep, "/") + "/",
                                        date_time=(2026, 1, 1, 0, 0, 0))
                entry.external_attr = 0o40755 << 16 | 0x10  # a folder, for both systems
                z.writestr(entry, b"")
            for name in sorted(files):
                path = os.path.join(root, name)
                data = open(path, "rb").read()
                if windows and name.lower().endswith(".txt"):
                    data = data.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")
                arcname = top + "/" + os.path.relpath(path, folder).replace(os.sep, "/")
                info = zipfile.ZipInfo(arcname, date_time=(2026, 1, 1, 0, 0, 0))
                info.compress_type = zipfile.ZIP_DEFLATED
                info.external_attr = 0o644 << 16
                z.writestr(info, data)


if __name__ == "__main__":
    args = sys.argv[1:]
    windows = args[:1] == ["--windows"]
    args = args[1:] if windows else args
    if len(args) != 2:
        sys.exit(__doc__)
    main(args[0], args[1], windows)
