#!/usr/bin/env python3
"""Checks that the includes between the libraries of src/ follow the dependencies CMake declares.

The manifest (written by tests/layering/CMakeLists.txt at configure time) lists each library of
src/, its folder, its files and its links. A file belongs to the library that compiles it; a header
to the library that compiles the .cpp of the same name beside it, else to the library that owns its
folder, else to the nearest folder above it that has one. An include of a file of another library is
an arrow between the two libraries, and it must follow the declared links, directly or through
other libraries. Any cycle between libraries, through includes or links, fails too.

The programs and benchmarks (--outside, e.g. tools/ and bench/) sit above every library: an include
from src/ that resolves to one of their files fails, whether it reaches it by a relative path or by
an include folder that a library's CMake adds.

A library walled off in one folder (--wall PREFIX=FOLDER: the XMP toolkit, whose headers begin with
"exempi/", runs only in the helper of tools/xmp_helper) is included nowhere else: any include, in
quotes or angle brackets, of a header beginning with PREFIX fails outside FOLDER, in src/, in the
folders above it and in each --also folder (the tests).

Exit status 0 when the tree is clean; 1 with one line per fault otherwise. With --expect FILE (for the
checker's own test on a tree with faults) it passes when the faults are exactly those the file names,
one line of each fault's text per fault.
"""

import argparse
import os
import re
import sys
from collections import defaultdict

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^">]+)[">]')
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".cpp", ".cc", ".c", ".ipp")


def read_manifest(path):
    base = os.path.dirname(os.path.abspath(path))
    folders, files, links = {}, {}, defaultdict(set)
    with open(path, encoding="utf-8") as stream:
        for number, line in enumerate(stream, 1):
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            kind, _, rest = line.partition(" ")
            name, _, value = rest.partition(" ")
            if kind == "lib":
                folders[name] = os.path.normpath(os.path.join(base, value))
            elif kind == "src":
                files[os.path.normpath(os.path.join(base, value))] = name
            elif kind == "dep":
                links[name].add(value)
            else:
                sys.exit(f"{path}:{number}: unknown entry {kind!r}")
    # Links to targets that are not libraries of src/ (system libraries) do not matter here.
    for name in links:
        links[name] &= set(folders)
    return folders, files, links


def closure(links):
    reach = {}

    def visit(name, stack):
        if name in reach:
            return reach[name]
        if name in stack:  # a cycle of links: reported elsewhere
            return set()
        stack.add(name)
        found = set()
        for dep in links.get(name, ()):
            found.add(dep)
            found |= visit(dep, stack)
        stack.discard(name)
        reach[name] = found
        return found

    for name in list(links):
        visit(name, set())
    return reach


def cycles(nodes, edges):
    """The strongly connected components of more than one library (Tarjan)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    counter = [0]

    def connect(node):
        index[node] = low[node] = counter[0]
        counter[0] += 1
        stack.append(node)
        on_stack.add(node)
        for other in sorted(edges.get(node, ())):
            if other not in index:
                connect(other)
                low[node] = min(low[node], low[other])
            elif other in on_stack:
                low[node] = min(low[node], index[other])
        if low[node] == index[node]:
            component = []
            while True:
                other = stack.pop()
                on_stack.discard(other)
                component.append(other)
                if other == node:
                    break
            if len(component) > 1:
                found.append(sorted(component))

    sys.setrecursionlimit(10000)
    for node in sorted(nodes):
        if node not in index:
            connect(node)
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifest", required=True)
    parser.add_argument("--src", required=True)
    parser.add_argument("--outside", action="append", default=[],
                        help="a folder above the libraries (programs, benchmarks) that src/ must not include from")
    parser.add_argument("--wall", action="append", default=[],
                        help="PREFIX=FOLDER: headers beginning with PREFIX are included only under FOLDER")
    parser.add_argument("--also", action="append", default=[],
                        help="a further folder (the tests) checked for the walled headers only")
    parser.add_argument("--expect", help="file naming the faults the tree must show, a part of each one's text a line")
    # An option it does not know is named before the missing ones.
    known = {name for action in parser._actions for name in action.option_strings}
    for arg in sys.argv[1:]:
        if arg.startswith("-") and arg.split("=", 1)[0] not in known:
            parser.error("unknown option " + arg)
    args = parser.parse_args()

    src = os.path.normpath(os.path.abspath(args.src))
    outside = [os.path.normpath(os.path.abspath(folder)) for folder in args.outside]
    folders, files, links = read_manifest(args.manifest)

    # The files above src/ by their path from each folder that holds them, so that an include
    # written from an include folder ("helper.h", "sub/helper.h") finds them.
    above = defaultdict(list)
    for top in outside:
        for root, _, names in os.walk(top):
            for file_name in names:
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, file_name)
                folder = os.path.dirname(path)
                while folder.startswith(top):
                    above[os.path.relpath(path, folder)].append(path)
                    if folder == top:
                        break
                    folder = os.path.dirname(folder)

    def under(path, folder):
        return path.startswith(folder + os.sep)

    # Which library owns each folder: the one that compiles most of the files directly in it,
    # else the one defined there (a library of headers only).
    per_folder = defaultdict(lambda: defaultdict(int))
    for path, name in files.items():
        per_folder[os.path.dirname(path)][name] += 1
    folder_owner = {}
    for folder, counts in per_folder.items():
        folder_owner[folder] = max(sorted(counts), key=lambda name: counts[name])
    for name, folder in sorted(folders.items()):
        folder_owner.setdefault(folder, name)

    def owner(path):
        if path in files:
            return files[path]
        stem, _ = os.path.splitext(path)
        for suffix in (".cpp", ".cc", ".c"):
            if stem + suffix in files:
                return files[stem + suffix]
        folder = os.path.dirname(path)
        while folder.startswith(src):
            if folder in folder_owner:
                return folder_owner[folder]
            folder = os.path.dirname(folder)
        return None

    def rel(path):
        return os.path.relpath(path, src)

    def shown(path):
        # Files above src/ are named from the folder that holds src/ (tools/..., bench/...).
        return rel(path) if under(path, src) else os.path.relpath(path, os.path.dirname(src))

    # Every include between two libraries, with the first place that makes it and how many do.
    arrows = {}
    counts = defaultdict(int)
    upward = []
    for root, _, names in os.walk(src):
        for file_name in sorted(names):
            if not file_name.endswith(SOURCE_SUFFIXES):
                continue
            path = os.path.join(root, file_name)
            source_lib = owner(path)
            if source_lib is None:
                continue
            with open(path, encoding="utf-8", errors="replace") as stream:
                for number, line in enumerate(stream, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    included = None
                    for base in (root, src):
                        candidate = os.path.normpath(os.path.join(base, match.group(1)))
                        if os.path.isfile(candidate):
                            included = candidate
                            break
                    if included is None and not os.path.isabs(match.group(1)):
                        found = sorted(above.get(os.path.normpath(match.group(1)), []))
                        included = found[0] if found else None
                    if included is not None and any(under(included, top) for top in outside):
                        upward.append(f"{rel(path)}:{number} includes {shown(included)}: {source_lib} "
                                      f"includes a file of the programs above the libraries")
                        continue
                    if included is None or not under(included, src):
                        continue  # a system, generated or third-party header
                    target_lib = owner(included)
                    if target_lib is None or target_lib == source_lib:
                        continue
                    arrows.setdefault((source_lib, target_lib), f"{rel(path)}:{number} includes {rel(included)}")
                    counts[(source_lib, target_lib)] += 1

    faults = list(upward)
    faults += walled_includes(src, outside, args.also, args.wall)
    reach = closure(links)
    for (source_lib, target_lib), where in sorted(arrows.items()):
        if target_lib in reach.get(source_lib, set()):
            continue
        faults.append(f"{where}: {source_lib} includes {target_lib}, which its CMake links do not reach "
                      f"({counts[(source_lib, target_lib)]} includes)")

    # Cycles through the declared links and the includes.
    graph = defaultdict(set)
    for name, deps in links.items():
        graph[name] |= deps
    for pair in arrows:
        graph[pair[0]].add(pair[1])
    for component in cycles(set(folders), graph):
        faults.append("cycle between libraries: " + ", ".join(component))

    print(f"{len(folders)} libraries, {len(arrows)} arrows between them, {len(faults)} faults")
    for fault in faults:
        print("FAULT: " + fault)
    if args.expect:
        return compare_with_expected(faults, args.expect)
    return 1 if faults else 0


def walled_includes(src, outside, also, walls):
    """Includes of a walled library's headers outside its one folder."""
    parsed = []
    for wall in walls:
        prefix, _, folder = wall.partition("=")
        if not prefix or not folder:
            sys.exit(f"--wall {wall!r}: PREFIX=FOLDER expected")
        parsed.append((prefix, os.path.normpath(os.path.abspath(folder))))
    base = os.path.dirname(src)
    faults = []
    for top in [src] + outside + [os.path.normpath(os.path.abspath(folder)) for folder in also]:
        for root, _, names in os.walk(top):
            for file_name in sorted(names):
                if not file_name.endswith(SOURCE_SUFFIXES):
                    continue
                path = os.path.join(root, file_name)
                with open(path, encoding="utf-8", errors="replace") as stream:
                    for number, line in enumerate(stream, 1):
                        match = ANY_INCLUDE.match(line)
                        if not match:
                            continue
                        for prefix, folder in parsed:
                            if match.group(1).startswith(prefix) and not path.startswith(folder + os.sep):
                                faults.append(f"{os.path.relpath(path, base)}:{number} includes {match.group(1)}, "
                                              f"which only {os.path.relpath(folder, base)} may include")
    return faults


def compare_with_expected(faults, path):
    with open(path, encoding="utf-8") as stream:
        expected = [line.strip() for line in stream if line.strip() and not line.startswith("#")]
    unmatched = list(faults)
    missing = []
    for text in expected:
        hits = [fault for fault in unmatched if text in fault]
        if len(hits) != 1:
            missing.append(text)
        else:
            unmatched.remove(hits[0])
    for text in missing:
        print(f"expected exactly one fault with {text!r}")
    for fault in unmatched:
        print(f"fault not expected: {fault}")
    return 1 if missing or unmatched else 0


if __name__ == "__main__":
    sys.exit(main())
