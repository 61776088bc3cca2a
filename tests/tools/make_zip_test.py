#!/usr/bin/env python3
"""The zips ./package makes (tools/make_zip.py), unzipped as a player does:
into a folder of their own named after the zip, with the empty SYSTEM/, the
same bytes from run to run, Windows line ends in the Windows zip's texts.

    make_zip_test.py SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile
import zipfile

SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                         os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tests"))
from harness import check, run_cases  # noqa: E402

MAKE_ZIP = os.path.join(SOURCE, "tools", "make_zip.py")


def game_folder(root):
    """A small game folder as ./package stages it."""
    for name, data in (("purumokka.exe", b"MZ\0\1"), ("README.txt", b"line one\nline two\n"),
                       ("DATA/image/a.png", b"\x89PNG"), ("licences/SDL2.txt", b"zlib\n")):
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
    os.makedirs(os.path.join(root, "SYSTEM"))
    return root


def make(work, name, windows=False):
    folder = game_folder(tempfile.mkdtemp(dir=work))
    out = os.path.join(work, name)
    subprocess.run([sys.executable, MAKE_ZIP, *(["--windows"] if windows else []), out, folder], check=True)
    return out


def unzipped(zip_path, into):
    """The names left in `into` after unzipping there (Info-ZIP's unzip if it is here)."""
    os.makedirs(into)
    try:
        subprocess.run(["unzip", "-q", zip_path, "-d", into], check=True)
    except FileNotFoundError:
        with zipfile.ZipFile(zip_path) as z:
            z.extractall(into)
    return sorted(os.listdir(into))


def case_each_zip_unzips_into_a_folder_of_its_own():
    for name, windows in (("purumokka-1.2.3-web.zip", False), ("purumokka-1.2.3-windows-x64.zip", True)):
        with tempfile.TemporaryDirectory() as work:
            out = make(work, name, windows)
            top = name[:-len(".zip")]
            with zipfile.ZipFile(out) as z:
                names = z.namelist()
            check(all(n == top + "/" or n.startswith(top + "/") for n in names),
                  f"{name}: every entry is under {top}/ ({names})")
            into = os.path.join(work, "downloads")
            check(unzipped(out, into) == [top], f"{name}: unzipped, it leaves one folder, {top}")
            game = os.path.join(into, top)
            check(os.path.isdir(os.path.join(game, "SYSTEM")) and not os.listdir(os.path.join(game, "SYSTEM")),
                  f"{name}: with the empty SYSTEM/ in it")
            with open(os.path.join(game, "README.txt"), "rb") as f:
                readme = f.read()
            line_end = b"\r\n" if windows else b"\n"
            check(readme == b"line one" + line_end + b"line two" + line_end,
                  f"{name}: README.txt with {'Windows' if windows else 'Unix'} line ends ({readme!r})")


def case_the_same_bytes_from_run_to_run():
    with tempfile.TemporaryDirectory() as work:
        first = make(os.path.join(work), "purumokka-1.2.3-web.zip")
        with open(first, "rb") as f:
            one = f.read()
        os.remove(first)
        again = make(os.path.join(work), "purumokka-1.2.3-web.zip")
        with open(again, "rb") as f:
            check(f.read() == one, "two runs on the same files make the same zip")


CASES = [(c.__name__[len("case_"):].replace("_", " "), c) for c in
         (case_each_zip_unzips_into_a_folder_of_its_own, case_the_same_bytes_from_run_to_run)]

if __name__ == "__main__":
    sys.exit(run_cases(CASES, None))
