#!/usr/bin/env python3
"""Every test docs/FIXED.md names as the one that holds a rule exists: a
GoogleTest suite or case (`Suite`, `Suite.Case`) in tests/, or an end-to-end
or browser case (`case_...`) there. A test renamed or dropped would otherwise
leave a rule that nothing checks, with the page still saying something does.

    fixed_names_test.py SOURCE_DIR
"""
import glob
import os
import re
import sys


def main():
    source = sys.argv[1]
    with open(os.path.join(source, "docs", "FIXED.md"), encoding="utf-8") as f:
        page = f.read()
    code = {}
    for path in glob.glob(os.path.join(source, "tests", "**", "*.*"), recursive=True):
        if path.endswith((".cpp", ".py")):
            with open(path, encoding="utf-8") as f:
                code[path] = f.read()
    everything = "\n".join(code.values())
    suites = set(re.findall(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,", everything)) | \
        set(re.findall(r"INSTANTIATE_TEST_SUITE_P\(\s*\w+\s*,\s*(\w+)\s*,", everything))
    cases = set(re.findall(r"\bTEST(?:_F|_P)?\(\s*(\w+)\s*,\s*(\w+)\s*\)", everything))
    python_cases = set(re.findall(r"^def (case_\w+)\(", everything, re.M))
    missing = []
    named = 0
    for name in re.findall(r"`([^`]+)`", page):
        if re.fullmatch(r"case_\w+", name):
            named += 1
            if name not in python_cases:
                missing.append(name)
        elif re.fullmatch(r"[A-Z]\w*Test(\.\w+)?", name) or re.fullmatch(r"[A-Z]\w*\.[A-Z]\w*", name):
            named += 1
            suite, _, case = name.partition(".")
            if suite not in suites or (case and (suite, case) not in cases):
                missing.append(name)
    if missing:
        print("docs/FIXED.md names tests that do not exist:\n  " + "\n  ".join(sorted(set(missing))))
        print(f"\n{len(set(missing))} failed, {named - len(set(missing))} passed")
        return 1
    print(f"{named} passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
