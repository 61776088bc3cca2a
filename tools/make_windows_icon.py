#!/usr/bin/env python3
"""Draws the Windows icon, packaging/windows/purumokka.ico, from the same
picture as tools/make_icons.py: the player's pudding among red dots.

An .ico file may hold PNG images, so it is put together here from PNGs with
nothing but the standard library. Windows picks the size it shows from
16, 24, 32, 48, 64 and 256 px.
Run it from anywhere: python3 tools/make_windows_icon.py
"""
import os
import struct
import tempfile

import make_icons
import make_sprites

SIZES = (16, 24, 32, 48, 64, 256)
OUT = os.path.join(make_sprites.HERE, "..", "packaging", "windows", "purumokka.ico")


def png_bytes(size):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "icon.png")
        make_sprites.write_png(path, size, make_icons.icon(size))
        with open(path, "rb") as f:
            return f.read()


def ico(images):
    """images: (size, png bytes) pairs. 0 in a size byte means 256."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, data = b"", b""
    for size, png in images:
        entries += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(png),
                               offset + len(data))
        data += png
    return header + entries + data


def main():
    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    with open(OUT, "wb") as f:
        f.write(ico([(size, png_bytes(size)) for size in SIZES]))


if __name__ == "__main__":
    main()
