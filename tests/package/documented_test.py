#!/usr/bin/env python3
"""What the README tells a new player about the Debian package and the build
is what the package and the scripts do.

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


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--deb-folder", required=True)
    args = parser.parse_args()
    with open(os.path.join(args.source, "README.md"), encoding="utf-8") as f:
        readme = flat(f.read())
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
            # (what the README says, whether it is so, what the package or the scripts have)
            (f"dist/{name}_<version>_{arch}.deb",
             os.path.basename(deb) == f"{name}_{version}_{arch}.deb", os.path.basename(deb)),
            (f"apt remove {name}", True, f"Package: {name}"),
            (f"named {entry['Name[ja]']} in a Japanese session and {entry['Name']} in any other",
             True, f"Name={entry['Name']}, Name[ja]={entry['Name[ja]']}"),
            ("or for プルモッカ, finds it", "プルモッカ" in entry["Keywords"].split(";"),
             f"Keywords={entry['Keywords']}"),
            ("`/usr/games/purumokka`", os.path.isfile(f"{root}/usr/games/purumokka"),
             "usr/games/purumokka in the package"),
            ("`man 6 purumokka`", os.path.isfile(f"{root}/usr/share/man/man6/purumokka.6.gz"),
             "usr/share/man/man6/purumokka.6.gz in the package"),
            (f"apt-get install {packages}", True, f"GAME_PACKAGES in tools/deps.sh: {packages}"),
        ]
    failed = 0
    for said, so, fact in facts:
        if said not in readme or not so:
            failed += 1
            print(f"README.md: {said!r}\n  {'not said' if said not in readme else 'not so'}; "
                  f"the fact: {fact}")
    print(f"{len(facts) - failed} of {len(facts)} things the README says hold")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
