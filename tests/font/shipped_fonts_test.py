#!/usr/bin/python3
"""The faces in DATA/font draw every character of the game's texts.

It fails once a text has a character the shipped faces lack: tools/make_fonts
cuts them anew. Debian's Python, for its python3-fonttools.
"""
import os
import re
import sys
import unittest

from fontTools.ttLib import TTFont

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tools"))
import make_fonts  # noqa: E402


def non_ascii(texts):
    return {c for text in texts for c in text if ord(c) > 0x7E}


class ShippedFacesTest(unittest.TestCase):
    def test_every_character_of_the_texts_is_drawn_by_a_shipped_face(self):
        # The order the kit tries them in: the brush face, then the one for its blanks.
        faces = [TTFont(os.path.join(make_fonts.OUT, name))
                 for name in (make_fonts.BRUSH_FILE, make_fonts.SECOND_FILE)]
        blank = {c for c in make_fonts.needed_characters()
                 if not any(make_fonts.inked(face, c) for face in faces)}
        self.assertFalse(blank, f"DATA/font cannot draw {make_fonts.describe(blank)}: "
                                "run tools/make_fonts")

    def test_no_quoted_text_of_the_sources_is_missed(self):
        # A cruder reading, quotes on one line, must find nothing the real one does not.
        needed = make_fonts.needed_characters()
        self.assertTrue(non_ascii(needed), "no text found in the sources")
        for path in make_fonts.source_files():
            with open(path, encoding="utf-8") as f:
                quoted = re.findall(r'"([^"\n]*)"', f.read())
            missed = non_ascii(quoted) - needed
            self.assertFalse(missed, f"{path}: {make_fonts.describe(missed)}")

    def test_the_font_plan_names_what_each_shipped_face_must_draw(self):
        # The game takes a shipped face that cannot draw all of these for damaged.
        code, begin, end = make_fonts.plan_block_in_source()
        self.assertEqual(code[begin:end], make_fonts.plan_block(),
                         "run tools/make_fonts to write them anew")

    def test_literals_are_read_past_comments_escapes_and_digit_separators(self):
        cases = [
            ('DrawTextFormatted(0, 0, w, f, "プ%d", 1\'000\'000);', {"プ"}),
            ('// "コメント"\nf("ア");', {"ア"}),
            ('/* "コ\n メ" */ g(\'イ\');', {"イ"}),
            (r'h("a\"ウ\"");', {"ウ"}),
            (r'k("\u21D2 \U0001F600");', {"⇒", "😀"}),
            ('int n = 0x1\'F\'; s("エ"); m(u8"オ");', {"エ", "オ"}),
            ('f("//カ"); // "キ"', {"カ"}),
        ]
        for code, expected in cases:
            with self.subTest(code=code):
                self.assertEqual(non_ascii(make_fonts.literals(code)), expected)


if __name__ == "__main__":
    unittest.main(verbosity=2)
