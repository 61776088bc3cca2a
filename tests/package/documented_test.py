#!/usr/bin/env python3
"""What the README tells a new player about the Debian package, and what
HACKING.md tells a developer about the build, is what the package and the
scripts do; the README's set-up commands are the two, ./play and ./test, and
its links into HACKING.md lead to a heading there.

  documented_test.py --source DIR --deb-folder DIR   (the folder the package test made)
"""
import argparse
import configparser
import glob
import os
import re
import subprocess
import sys
import tempfile


def flat(text):
    return re.sub(r"\s+", " ", text)


def desktop_entry(root):
    entry = configparser.ConfigParser(interpolation=None, strict=False)
    entry.optionxform = str  # keys are case-sensitive: Name[ja]
    entry.read(glob.glob(os.path.join(root, "usr/share/applications/*.desktop"))[0],
               encoding="utf-8")
    return entry["Desktop Entry"]


def anchor(heading):
    """The anchor GitHub gives a heading."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def setup_commands(markdown):
    """The commands of the page's shell blocks that run a script of this
    repository, other than ./package."""
    blocks = re.findall(r"^```sh\n(.*?)^```", markdown, re.M | re.S)
    lines = [line.split("#")[0].strip() for block in blocks for line in block.splitlines()]
    return [line for line in lines if line.startswith("./") and not line.startswith("./package")]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--deb-folder", required=True)
    args = parser.parse_args()
    pages = {}
    for name in ("README.md", "HACKING.md"):
        with open(os.path.join(args.source, name), encoding="utf-8") as f:
            pages[name] = f.read()
    debs = glob.glob(os.path.join(args.deb_folder, "*.deb"))
    if len(debs) != 1:
        print(f"expected one package in {args.deb_folder}, found {debs}")
        return 1
    deb = debs[0]
    name, version, arch = subprocess.run(
        ["dpkg-deb", "-f", deb, "Package", "Version", "Architecture"], check=True,
        capture_output=True, text=True).stdout.split("\n")[:3]
    name, version, arch = (line.split(": ", 1)[1] for line in (name, version, arch))
    packages = subprocess.run(
        ["bash", "-c", '. "$1/tools/deps.sh" && echo "${GAME_PACKAGES[*]}"', "-", args.source],
        check=True, capture_output=True, text=True).stdout.strip()

    with tempfile.TemporaryDirectory() as root:
        subprocess.run(["dpkg", "-x", deb, root], check=True)
        entry = desktop_entry(root)
        facts = [
            # (the page, what it says, whether it is so, what the package or the scripts have)
            ("README.md", f"dist/{name}_<version>_{arch}.deb",
             os.path.basename(deb) == f"{name}_{version}_{arch}.deb", os.path.basename(deb)),
            ("README.md", f"apt remove {name}", True, f"Package: {name}"),
            ("README.md", f"named {entry['Name[ja]']} in a Japanese session and {entry['Name']} in any other",
             True, f"Name={entry['Name']}, Name[ja]={entry['Name[ja]']}"),
            ("README.md", "or for プルモッカ, finds it", "プルモッカ" in entry["Keywords"].split(";"),
             f"Keywords={entry['Keywords']}"),
            ("README.md", "`/usr/games/purumokka`", os.path.isfile(f"{root}/usr/games/purumokka"),
             "usr/games/purumokka in the package"),
            ("README.md", "`man 6 purumokka`", os.path.isfile(f"{root}/usr/share/man/man6/purumokka.6.gz"),
             "usr/share/man/man6/purumokka.6.gz in the package"),
            ("HACKING.md", f"apt-get install {packages}", True, f"GAME_PACKAGES in tools/deps.sh: {packages}"),
        ]
    headings = {anchor(h) for h in re.findall(r"^#+ (.*)$", pages["HACKING.md"], re.M)}
    for target in re.findall(r"\]\(HACKING\.md#([^)]*)\)", pages["README.md"]):
        facts.append(("README.md", f"(HACKING.md#{target})", target in headings,
                      f"HACKING.md's headings: {sorted(headings)}"))
    commands = setup_commands(pages["README.md"])
    facts.append(("README.md", "./play", commands == ["./play", "./test"],
                  f"the set-up commands in its shell blocks: {commands}"))
    failed = 0
    for page, said, so, fact in facts:
        text = flat(pages[page])
        if said not in text or not so:
            failed += 1
            print(f"{page}: {said!r}\n  {'not said' if said not in text else 'not so'}; "
                  f"the fact: {fact}")
    print(f"{len(facts) - failed} of {len(facts)} things README.md and HACKING.md say hold")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
