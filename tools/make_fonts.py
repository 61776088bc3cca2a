#!/usr/bin/python3
"""Cuts the faces the game ships in DATA/font down to the characters it can draw.

  kouzan-gyosho-subset.ttf  衡山毛筆フォント行書 (fonts-kouzan-mouhitsu), public domain
  dejavu-sans-subset.ttf    DejaVu Sans (fonts-dejavu-core), for what the brush
                            face leaves blank: its ⇒ is an empty glyph

The characters are read from the game's own sources: every string and
character literal in src/game/*.cpp and src/main/frame.cpp (file names and
messages too: cheaper than telling texts apart, and no text is forgotten),
with all of printable ASCII, which the numbers in the texts come from.
Stops with an error when the brush face cannot draw one of them, unless the
second face is named for it in FROM_SECOND_FACE.

It also writes the two sets into src/main/font_plan.cpp: a shipped face that
cannot draw all of its set is taken for damaged.

Run it after changing a text: tools/make_fonts, which installs what it needs.
Needs Debian's python3-fonttools, fonts-kouzan-mouhitsu and fonts-dejavu-core.
"""
import glob
import logging
import os
import re
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, ".."))
OUT = os.path.join(ROOT, "DATA", "font")

BRUSH_SOURCE = "/usr/share/fonts/truetype/kouzan-mouhitsu/kouzan-mouhitsu-gyosho.ttf"
SECOND_SOURCE = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
BRUSH_FILE = "kouzan-gyosho-subset.ttf"
SECOND_FILE = "dejavu-sans-subset.ttf"
# The characters the brush face has no ink for, drawn from the second face.
FROM_SECOND_FACE = "⇒"
# Blank by design.
SPACES = " \u3000"
ASCII = "".join(chr(c) for c in range(0x20, 0x7F))

TOKEN = re.compile(
    r"""
      //[^\n]*
    | /\*.*?\*/
    | "(?P<string>(?:[^"\\\n]|\\.)*)"
    | '(?P<char>(?:[^'\\\n]|\\.)*)'
    | \.?\d(?:[eEpP][+-]|'?[\w.])*   # a number: its digit separators are no quotes
    | \w+
    """,
    re.S | re.X,
)
UNICODE_ESCAPE = re.compile(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})")


def source_files(root=ROOT):
    return sorted(glob.glob(os.path.join(root, "src", "game", "*.cpp"))) + [
        os.path.join(root, "src", "main", "frame.cpp")
    ]


def literals(code):
    """The text of every string and character literal, comments left out."""
    for match in TOKEN.finditer(code):
        text = match.group("string")
        if text is None:
            text = match.group("char")
        if text is not None:
            yield UNICODE_ESCAPE.sub(lambda m: chr(int(m.group(1) or m.group(2), 16)), text)


def needed_characters(root=ROOT):
    """Printable ASCII and every other printable character of the sources' literals."""
    found = set(ASCII)
    for path in source_files(root):
        with open(path, encoding="utf-8") as f:
            for text in literals(f.read()):
                found.update(c for c in text if c.isprintable())
    return found


PLAN = os.path.join(ROOT, "src", "main", "font_plan.cpp")
PLAN_BEGIN = "// Written by tools/make_fonts: begin\n"
PLAN_END = "// Written by tools/make_fonts: end\n"


def faces_characters(root=ROOT):
    """The characters each shipped face must draw: the brush face's, the second face's."""
    characters = needed_characters(root)
    second = {c for c in characters if c in FROM_SECOND_FACE}
    return characters - second, second


def cxx_string(characters):
    text = "".join(sorted(characters))
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def plan_block(root=ROOT):
    """The lines of src/main/font_plan.cpp that name the characters."""
    brush, second = faces_characters(root)
    ascii_part = {c for c in brush if c in ASCII}
    other = brush - ascii_part
    return (PLAN_BEGIN
            + f"constexpr const char* kBrushCharacters =\n    {cxx_string(ascii_part)}\n"
            + f"    {cxx_string(other)};\n"
            + f"constexpr const char* kSecondFaceCharacters = {cxx_string(second)};\n"
            + PLAN_END)


def plan_block_in_source(path=PLAN):
    with open(path, encoding="utf-8") as f:
        code = f.read()
    begin = code.index(PLAN_BEGIN)
    end = code.index(PLAN_END) + len(PLAN_END)
    return code, begin, end


def write_plan_block():
    code, begin, end = plan_block_in_source()
    with open(PLAN, "w", encoding="utf-8") as f:
        f.write(code[:begin] + plan_block() + code[end:])


def inked(font, character):
    """Whether the face has the character and draws something for it."""
    name = font.getBestCmap().get(ord(character))
    if name is None:
        return False
    if character in SPACES:
        return True
    glyph = font["glyf"][name]
    return glyph.isComposite() or glyph.numberOfContours > 0


def describe(characters):
    return " ".join(f"{c} (U+{ord(c):04X})" for c in sorted(characters))


def cut(source, characters, out):
    # The source's time stamps are kept, so that a run without changes changes no file.
    font = TTFont(source, recalcTimestamp=False)
    subsetter = subset.Subsetter(subset.Options())
    subsetter.populate(unicodes=[ord(c) for c in characters])
    subsetter.subset(font)
    # Both faces' terms allow any embedding (the brush face's author waives his
    # copyright): its flag for editable embedding only would just draw lintian's warning.
    font["OS/2"].fsType = 0
    font.save(out)
    return os.path.getsize(out)


def main():
    logging.getLogger("fontTools").setLevel(logging.ERROR)  # the sources' old dates and dropped tables
    characters = needed_characters()
    second = {c for c in characters if c in FROM_SECOND_FACE}
    brush = characters - second
    brush_face = TTFont(BRUSH_SOURCE, lazy=True)
    second_face = TTFont(SECOND_SOURCE, lazy=True)
    missing = {c for c in brush if not inked(brush_face, c)}
    if missing:
        sys.exit(f"the brush face cannot draw {describe(missing)}: change the text, or take "
                 f"the character from {os.path.basename(SECOND_SOURCE)} (FROM_SECOND_FACE)")
    missing = {c for c in second if not inked(second_face, c)}
    if missing:
        sys.exit(f"{os.path.basename(SECOND_SOURCE)} cannot draw {describe(missing)}")
    os.makedirs(OUT, exist_ok=True)
    for source, wanted, name in ((BRUSH_SOURCE, brush, BRUSH_FILE),
                                 (SECOND_SOURCE, second, SECOND_FILE)):
        size = cut(source, wanted, os.path.join(OUT, name))
        print(f"DATA/font/{name}: {len(wanted)} characters, {size} bytes")
    write_plan_block()
    print(f"{os.path.relpath(PLAN, ROOT)}: the characters each face must draw")


if __name__ == "__main__":
    main()
