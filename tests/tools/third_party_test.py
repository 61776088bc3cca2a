#!/usr/bin/env python3
"""The third-party libraries' sources and versions, offline:

- the private deb-src list that tools/third_party.sh hands apt-get source,
  made from apt's sources files (tools/deb_src_list.py), for a table of
  one-line and deb822 files;
- tools/third_party_versions.txt: a row for every library the script builds,
  each Debian version one of its upstream version's revisions (what the
  script falls back on when that revision has gone from the archive).

    third_party_test.py SOURCE_DIR
"""
import os
import re
import sys

SOURCE = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                         os.path.join(os.path.dirname(__file__), "..", ".."))
sys.path.insert(0, os.path.join(SOURCE, "tools"))
from deb_src_list import deb_src_lines  # noqa: E402

KEYRING = "/usr/share/keyrings/debian-archive-keyring.gpg"

# (what, {file name: text}, the deb-src lines expected)
SOURCES_CASES = [
    ("one-line entries keep their options; comments and deb-src lines are not copied",
     {"sources.list": f"""# the main archive
deb [arch=amd64 signed-by={KEYRING}] http://mirror.invalid/debian bookworm main contrib
  deb http://security.invalid/debian-security bookworm-security main
deb-src http://mirror.invalid/debian bookworm main
#deb http://old.invalid/debian buster main
"""},
     [f"deb-src [arch=amd64 signed-by={KEYRING}] http://mirror.invalid/debian bookworm main contrib",
      "deb-src http://security.invalid/debian-security bookworm-security main"]),
    ("a deb822 stanza gives a line for every URI and every suite",
     {"debian.sources": f"""Types: deb
URIs: http://mirror.invalid/debian http://other.invalid/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: {KEYRING}
"""},
     [f"deb-src [signed-by={KEYRING}] http://mirror.invalid/debian bookworm main",
      f"deb-src [signed-by={KEYRING}] http://mirror.invalid/debian bookworm-updates main",
      f"deb-src [signed-by={KEYRING}] http://other.invalid/debian bookworm main",
      f"deb-src [signed-by={KEYRING}] http://other.invalid/debian bookworm-updates main"]),
    ("stanzas apart, comments between them, keys in any case; only enabled deb stanzas count",
     {"a.sources": """# first
types: deb deb-src
uris: http://mirror.invalid/debian
suites: bookworm
components: main non-free-firmware
trusted: yes

Types: deb
URIs: http://off.invalid/debian
Suites: bookworm
Components: main
Enabled: no
# the sources only
Types: deb-src
URIs: http://src-only.invalid/debian
Suites: bookworm
Components: main
"""},
     ["deb-src [trusted=yes] http://mirror.invalid/debian bookworm main non-free-firmware"]),
    ("a key written into the stanza is left out, and the stanza still counts",
     {"inline.sources": """Types: deb
URIs: http://mirror.invalid/debian
Suites: bookworm
Components: main
Signed-By:
 -----BEGIN PGP PUBLIC KEY BLOCK-----
 .
 mQINBGPLAAAA
 -----END PGP PUBLIC KEY BLOCK-----
"""},
     ["deb-src http://mirror.invalid/debian bookworm main"]),
    ("the same entry from two files, in both formats, is listed once",
     {"sources.list": "deb http://mirror.invalid/debian bookworm main\n",
      "mirror.sources": "Types: deb\nURIs: http://mirror.invalid/debian\nSuites: bookworm\n"
                        "Components: main\n"},
     ["deb-src http://mirror.invalid/debian bookworm main"]),
    ("Enabled: No, in any case, turns a stanza off",
     {"sources.list": "deb http://mirror.invalid/debian bookworm main\n",
      "off.sources": "Types: deb\nURIs: http://off.invalid/debian\nSuites: bookworm\n"
                     "Components: main\nEnabled: No\n"},
     ["deb-src http://mirror.invalid/debian bookworm main"]),
    ("nothing to make deb-src lines from", {"empty.sources": "", "sources.list": "# none\n"}, []),
]


def check_sources():
    failed = []
    for what, files, expected in SOURCES_CASES:
        got = deb_src_lines(sorted(files.items()))
        if got != sorted(expected):
            failed.append(f"{what}:\n    expected {sorted(expected)}\n    got      {got}")
    return failed


def check_versions():
    with open(os.path.join(SOURCE, "tools", "third_party_versions.txt"), encoding="utf-8") as f:
        rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
    with open(os.path.join(SOURCE, "tools", "third_party.sh"), encoding="utf-8") as f:
        built = {name for names in re.findall(r"^(?:TEST_)?LIBS=\(([^)]*)\)", f.read(), re.M)
                 for name in names.split()}
    failed = []
    for row in rows:
        if len(row) != 3:
            failed.append(f"third_party_versions.txt: not a package and two versions: {row}")
            continue
        package, debian, upstream = row
        if not re.match(re.escape(upstream) + r"[+~-]", re.sub(r"^\d+:", "", debian)):
            failed.append(f"{package}: {debian} is not a Debian revision of {upstream}")
    listed = {row[0] for row in rows}
    if built != listed:
        failed.append(f"third_party.sh builds {sorted(built)}, the table lists {sorted(listed)}")
    return failed


def main():
    failed = check_sources() + check_versions()
    for failure in failed:
        print("FAILED: " + failure)
    print(f"{len(SOURCES_CASES)} sources cases and the version table: {len(failed)} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
