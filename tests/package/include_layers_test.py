#!/usr/bin/env python3
"""Every file under src/ includes only its own layer and the layers it stands
on. The layers, each folder of src/ one:

    main      set-up and the frame: may include everything below
    game      the game's logic: itself and the kit only; the OS reaches it
              through the kit (the seam the tests' recording kit takes) and
              the record through main, which loads it and hands the game
              plain numbers
    kit       the game's operations on SDL: itself and platform
    record    the score record, plain C++: itself and platform
    platform  the operating system: itself only

Above the kit, the game and main see only its face, kit/kit.h: which kit
stands behind it (SDL's, or the tests' recording kit), and how it is built,
is the kit's own.

The linker only notices a layer reaching up when a symbol is missing; this
catches the include itself. It first checks its own rule against a table of
includes it must take or refuse.

    include_layers_test.py SOURCE_DIR
"""
import os
import posixpath
import re
import sys

MAY_INCLUDE = {
    "platform": {"platform"},
    "kit": {"kit", "platform"},
    "record": {"record", "platform"},
    "game": {"game", "kit"},
    "main": {"main", "game", "kit", "record", "platform"},
}

KIT_FACE = "kit/kit.h"

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]', re.M)


def layer_of(path):
    """The layer of a path from src/ ("kit/sdl/lines.cpp"), or None."""
    first = path.split("/", 1)[0]
    return first if first in MAY_INCLUDE else None


def included_path(file, include, quoted):
    """Where an include leads, as a path from src/: "layer/..." as the build's
    include folder has it, else beside the including file. None for a system
    or library header (<SDL.h>, <cstdio>)."""
    if layer_of(include) is not None:
        return posixpath.normpath(include)
    if not quoted:
        return None
    return posixpath.normpath(posixpath.join(posixpath.dirname(file), include))


def why_refused(file, include, quoted=True):
    """Why `file` (a path from src/) may not include `include`; None when it may."""
    layer = layer_of(file)
    if layer is None:
        return f"{file} is in no layer: give its folder a line in MAY_INCLUDE"
    target = included_path(file, include, quoted)
    if target is None:
        return None
    if target.startswith("../"):
        return f"{file} reaches out of src/ for {include}"
    to = layer_of(target)
    if to is None or to not in MAY_INCLUDE[layer]:
        return f"{file} ({layer}) includes {include} ({to or 'no layer'})"
    if to == "kit" and layer != "kit" and target != KIT_FACE:
        return f"{file} ({layer}) reaches past {KIT_FACE} into the kit for {include}"
    return None


# (including file, include, taken): each layer's own, the layers below it,
# the ones above or beside it, and paths that dodge the folder names.
SELF_TEST = [
    ("platform/files.cpp", "platform/os.h", True),
    ("platform/files.cpp", "kit/kit.h", False),
    ("platform/page_web.cpp", "record/score_record.h", False),
    ("platform/files.cpp", "main/frame.h", False),
    ("kit/sdl/set_up.cpp", "platform/locks.h", True),
    ("kit/sdl/set_up.cpp", "kit/sdl/present.h", True),
    ("kit/sdl/lines.cpp", "present.h", True),
    ("kit/sdl/set_up.cpp", "record/record_writer.h", False),
    ("kit/sdl/set_up.cpp", "game/game_state.h", False),
    ("kit/scaler.cpp", "main/frame.h", False),
    ("kit/sdl/lines.cpp", "../../game/title.h", False),
    ("record/record_session.cpp", "platform/locks.h", True),
    ("record/record_session.cpp", "kit/kit.h", False),
    ("record/score_record.cpp", "game/game_state.h", False),
    ("record/score_record.cpp", "main/frame.h", False),
    ("game/title.cpp", "kit/kit.h", True),
    ("game/title.cpp", "game/game_state.h", True),
    ("game/title.cpp", "main/frame.h", False),
    ("game/title.cpp", "platform/clock.h", False),
    ("game/title.cpp", "record/score_record.h", False),
    ("main/frame.cpp", "record/record_session.h", True),
    ("main/main_web.cpp", "kit/kit.h", True),
    ("main/main_web.cpp", "kit/sdl/system.h", False),
    ("main/frame.cpp", "kit/steps.h", False),
    ("game/play.cpp", "kit/sdl/lines.h", False),
    ("main/main.cpp", "platform/window.h", True),
    ("main/main.cpp", "../tests/game/recording_kit.h", False),
    ("tools/x.cpp", "platform/os.h", False),
]


def self_test():
    wrong = []
    for file, include, taken in SELF_TEST:
        refused = why_refused(file, include)
        if (refused is None) != taken:
            wrong.append(f"{file} including {include}: {'refused' if refused else 'taken'}, "
                         f"should be {'taken' if taken else 'refused'}")
    # A system header is no layer's business; one in a layer's folder is.
    if why_refused("platform/files.cpp", "cstdio", quoted=False) is not None:
        wrong.append("<cstdio> from platform: refused, should be taken")
    if why_refused("platform/files.cpp", "kit/kit.h", quoted=False) is None:
        wrong.append("<kit/kit.h> from platform: taken, should be refused")
    return wrong


def main():
    wrong = self_test()
    if wrong:
        print("the rule itself is wrong:\n  " + "\n  ".join(wrong))
        return 1
    src = os.path.join(sys.argv[1], "src")
    refused = []
    checked = 0
    for folder, _, names in os.walk(src):
        for name in sorted(names):
            if not name.endswith((".c", ".cc", ".cpp", ".h", ".hpp", ".inc")):
                continue
            path = os.path.join(folder, name)
            file = os.path.relpath(path, src).replace(os.sep, "/")
            with open(path, encoding="utf-8") as f:
                text = f.read()
            for match in INCLUDE.finditer(text):
                checked += 1
                why = why_refused(file, match.group(2), quoted=match.group(1) == '"')
                if why is not None:
                    line = text.count("\n", 0, match.start()) + 1
                    refused.append(f"src/{file}:{line}: {why}")
    if refused:
        print("includes that reach a layer above or beside their own:\n  " + "\n  ".join(refused))
        print(f"\n{len(refused)} failed, {checked - len(refused)} passed")
        return 1
    print(f"{len(SELF_TEST) + 2} rule cases and {checked} includes passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
