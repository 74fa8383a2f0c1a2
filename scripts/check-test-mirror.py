#!/usr/bin/env python3
"""Checks that each test file sits in the mirror of the file it tests.

A test file tests/<dir>/X_test.cpp tests the source of the same name: src/**/X.cpp or X.h (for a
name such as X_window_test.cpp, X_window and then X). Its place is the mirror of that source's
folder, tests/<folder below src>/, or a program subfolder of the mirror (PROGRAM_SUBFOLDERS: tests
that need an X server, GL or a style of their own, built as a program apart). Under tests/tools/ the
sources are looked up in tools/, which that folder mirrors. A test whose name matches no source
(a test of a behaviour across several files, say) has no single mirror and is not checked.

The folders in SUPPORT hold no mirror at all, and EXCEPTIONS names the test files that test several
sources and sit beside the one they drive; each says why.

Exit status 0 when every test is in its mirror; 1 with one line per misplaced file otherwise.
--list prints the exceptions too. --expect FILE (the checker's own test on a small tree) passes when
the faults are exactly the lines of FILE.
"""

import argparse
import os
import sys

# Folders of tests/ that mirror nothing of src/.
SUPPORT = {
    "support": "the fakes and watches every test program shares",
    "e2e": "runs the built programs end to end",
    "layering": "the include and mirror checks and their fixtures",
    "data": "fixtures: images, states, presets the tests read",
    "product": "the product as a whole, on screen",
    "tools": "mirrors tools/, not src/ (checked against tools/)",
}
# Folders ending so are fuzz targets over several sources.
SUPPORT_SUFFIXES = ("_fuzz",)

# Subfolders of a mirror that build a test program apart; a test there is in the mirror.
PROGRAM_SUBFOLDERS = {
    "onscreen": "real windows on the test's X server",
    "fuzz": "fuzz targets built by clang only",
    "gpu": "the toolkit drawn on GL, a program with its own X server and GL",
    "widgets": "the widgets on a fixed-metric style, a program apart from the toolkit's core",
    "viewport": "the viewport on GL, a program apart",
    "lazyimage": "the lazy image on GL, a program apart",
    "pictures": "pictures of the image widgets, a program apart",
    "window": "the progress dialog in a real window, a program apart",
}

# Test files that test several sources and sit beside the one they drive (paths below tests/).
EXCEPTIONS = {
    "gui/x11/WindowStacking_test.cpp":
        "stacks gui/x11's file chooser and message box over their owner through "
        "platform/x11/WindowStacking, on the gui/x11 window fixture",
    "plugin/varnel/host_integration/RecordedSetting_test.cpp":
        "plays the product module's recorded settings through plugin/common's RecordedSetting; "
        "it needs the product's libraries, which plugin/common's tests do not link",
}


def source_folders(root, base):
    """Maps each file name without suffix (.cpp/.h) under root/base to the folders holding it."""
    found = {}
    top = os.path.join(root, base)
    for folder, _, files in os.walk(top):
        for name in files:
            stem, suffix = os.path.splitext(name)
            if suffix in (".cpp", ".h"):
                found.setdefault(stem, set()).add(os.path.relpath(folder, top).replace(os.sep, "/"))
    return found


def tested_folders(stem, sources):
    if stem in sources:
        return sources[stem]
    # X_variant_test.cpp tests X.
    while "_" in stem:
        stem = stem.rsplit("_", 1)[0]
        if stem in sources:
            return sources[stem]
    return set()


def check(root):
    src = source_folders(root, "src")
    tools = source_folders(root, "tools")
    tests = os.path.join(root, "tests")
    faults = []
    for folder, dirs, files in os.walk(tests):
        rel = os.path.relpath(folder, tests).replace(os.sep, "/")
        top = rel.split("/")[0]
        if rel != "." and top != "tools" and (top in SUPPORT or top.endswith(SUPPORT_SUFFIXES)):
            dirs[:] = []
            continue
        dirs.sort()
        for name in sorted(files):
            if not name.endswith("_test.cpp"):
                continue
            path = name if rel == "." else rel + "/" + name
            if path in EXCEPTIONS:
                continue
            if top == "tools":
                sources, mirror_of = tools, lambda f: "tools" if f == "." else "tools/" + f
                kind = "tools"
            else:
                sources, mirror_of = src, lambda f: f
                kind = "src"
            folders = tested_folders(name[: -len("_test.cpp")], sources)
            if not folders:
                continue
            mirrors = {mirror_of(f) for f in folders}
            here = rel
            parent, _, last = rel.rpartition("/")
            if here in mirrors or (last in PROGRAM_SUBFOLDERS and parent in mirrors):
                continue
            tested = ", ".join(f"{kind}/{f}" for f in sorted(folders))
            want = " or ".join(f"tests/{m}/" for m in sorted(mirrors))
            faults.append(f"tests/{path}: tests a file of {tested}, belongs in {want}")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the tree holding src/, tools/ and tests/")
    parser.add_argument("--list", action="store_true", help="print the exceptions and their reasons")
    parser.add_argument("--expect", help="a file naming exactly the faults to find")
    args = parser.parse_args()
    faults = check(os.path.abspath(args.root))
    if args.list:
        for name, why in sorted(SUPPORT.items()):
            print(f"support  tests/{name}/: {why}")
        print("support  tests/*_fuzz/: fuzz targets over several sources")
        for name, why in sorted(PROGRAM_SUBFOLDERS.items()):
            print(f"program  <mirror>/{name}/: {why}")
        for name, why in sorted(EXCEPTIONS.items()):
            print(f"several  tests/{name}: {why}")
    if args.expect:
        with open(args.expect, encoding="utf-8") as stream:
            expected = [line.strip() for line in stream if line.strip() and not line.startswith("#")]
        if sorted(faults) == sorted(expected):
            return 0
        print("expected:", *sorted(expected), "found:", *sorted(faults), sep="\n  ")
        return 1
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} test file(s) outside the mirror of what they test (docs/testing.md)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
