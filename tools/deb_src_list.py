#!/usr/bin/env python3
"""The deb-src entries that apt-get source needs, made from apt's own sources
files without changing them: every enabled "deb" entry of a one-line file
(*.list) or a deb822 file (*.sources) becomes a one-line "deb-src" entry with
the same keyring, one per URI and suite, sorted and without repeats.

    deb_src_list.py FILE...   (missing files are skipped)

tools/third_party.sh writes what this prints into its private sources list.
"""
import sys


def one_line_entries(text):
    for line in text.splitlines():
        words = line.split(None, 1)
        if len(words) == 2 and words[0] == "deb":
            yield "deb-src " + words[1].rstrip()


def stanzas(text):
    """Each deb822 stanza as {lower-case key: value}; a key's continuation
    lines (an inline keyring) are joined to it on lines of their own."""
    fields, key = {}, None
    for line in text.splitlines() + [""]:
        if line.startswith("#"):
            continue
        if not line.strip():
            if fields:
                yield fields
            fields, key = {}, None
        elif line[0] in " \t":
            if key:
                fields[key] += "\n" + line.strip()
        else:
            key, _, value = line.partition(":")
            key = key.strip().lower()
            fields[key] = value.strip()


def deb822_entries(text):
    for f in stanzas(text):
        if "deb" not in f.get("types", "").split() or f.get("enabled", "yes").lower() == "no":
            continue
        options = []
        # A keyring's path carries over; a key written into the stanza cannot.
        if f.get("signed-by", "").startswith("/"):
            options.append("signed-by=" + f["signed-by"])
        if "trusted" in f:
            options.append("trusted=" + f["trusted"])
        opts = f" [{' '.join(options)}]" if options else ""
        for uri in f.get("uris", "").split():
            for suite in f.get("suites", "").split():
                yield f"deb-src{opts} {uri} {suite} {f.get('components', '')}".rstrip()


def deb_src_lines(files):
    """files: (name, text) pairs; the name's ending tells the format."""
    lines = set()
    for name, text in files:
        lines.update(deb822_entries(text) if name.endswith(".sources") else one_line_entries(text))
    return sorted(lines)


def main(paths):
    files = []
    for path in paths:
        try:
            with open(path, encoding="utf-8") as f:
                files.append((path, f.read()))
        except FileNotFoundError:
            pass
    for line in deb_src_lines(files):
        print(line)


if __name__ == "__main__":
    main(sys.argv[1:])
