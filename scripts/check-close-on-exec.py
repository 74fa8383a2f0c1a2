#!/usr/bin/env python3
"""Checks that every descriptor the programs open is close-on-exec.

A descriptor a program opens without it goes to every program it starts (a browser, a helper, a
script's command): a lock held for ever, a file kept open after its removal, a socket a stranger can
read. The check reads the calls that open one in each C++ file under the folders given and fails on
any that does not ask for close-on-exec: fopen/fdopen/freopen without "e" in the mode, open/openat
without O_CLOEXEC, socket/socketpair/accept4 without SOCK_CLOEXEC, eventfd, inotify_init1, epoll,
timerfd, signalfd and memfd without theirs, and the calls that cannot ask (dup, pipe, mkstemp, accept,
...). A call of the same name on an object (file.open(...)) is no system call and not read.

Exit status 0 when clean; 1 with one line per fault. With --expect N (for the checker's own test on
a folder with faults) it passes when exactly N faults are found.
"""

import argparse
import os
import re
import sys

SUFFIXES = (".h", ".hpp", ".cpp", ".cc", ".c")

# Name of the call, and the flag its arguments must hold (None: the call can never ask for it).
CALLS = {
    "fopen": "mode", "fdopen": "mode", "freopen": "mode",
    "open": "O_CLOEXEC", "openat": "O_CLOEXEC", "open64": "O_CLOEXEC",
    "socket": "SOCK_CLOEXEC", "socketpair": "SOCK_CLOEXEC", "accept4": "SOCK_CLOEXEC",
    "eventfd": "EFD_CLOEXEC", "inotify_init1": "IN_CLOEXEC", "epoll_create1": "EPOLL_CLOEXEC",
    "timerfd_create": "TFD_CLOEXEC", "signalfd": "SFD_CLOEXEC", "memfd_create": "MFD_CLOEXEC",
    "pipe2": "O_CLOEXEC", "dup3": "O_CLOEXEC", "mkostemp": "O_CLOEXEC", "mkostemps": "O_CLOEXEC",
    "dup": None, "pipe": None, "mkstemp": None, "mkstemps": None, "accept": None, "epoll_create": None,
    "inotify_init": None, "creat": None,
}
CALL = re.compile(r"(?<![\w.>:])(?:::|std::)?(" + "|".join(sorted(CALLS, key=len, reverse=True)) + r")\s*\(")
MODE = re.compile(r'"([a-z+]*)"')


def arguments(text, start):
    """The text between the parenthesis at `start` and its match, or None when it never closes."""
    depth = 0
    for at in range(start, len(text)):
        if text[at] == "(":
            depth += 1
        elif text[at] == ")":
            depth -= 1
            if depth == 0:
                return text[start + 1:at]
    return None


def without_comments(text):
    # Comments become blanks of the same lines, so that line numbers hold.
    def blank(match):
        return re.sub(r"[^\n]", " ", match.group(0))
    return re.sub(r"//[^\n]*|/\*.*?\*/", blank, text, flags=re.S)


def faults_in(path, shown):
    with open(path, encoding="utf-8", errors="replace") as stream:
        text = without_comments(stream.read())
    # Calls are looked for outside string literals, whose words ("a pipe (FIFO)") are no calls.
    code = re.sub(r'"(?:\\.|[^"\\\n])*"', lambda m: '"' + " " * (len(m.group(0)) - 2) + '"', text)
    found = []
    for match in CALL.finditer(code):
        name = match.group(1)
        # A declaration or definition of a function of that name ("bool open(") is no call.
        before = text[max(0, match.start() - 40):match.start()].rstrip()
        if re.search(r"\b(bool|int|void|auto|FILE\s*\*|Face>|Decoder>)\s*$", before):
            continue
        args = arguments(text, match.end() - 1)
        if args is None:
            continue
        need = CALLS[name]
        if not args.strip():
            continue  # the system's calls all take arguments: a member of ours of that name
        if need == "mode":
            modes = MODE.findall(args)
            # A mode passed on (a variable) is the caller's to choose.
            if not modes or all("e" in mode for mode in modes):
                continue
        elif need is not None:
            if name.startswith("open") and "O_" not in args:
                continue  # not the system's open (a function of ours of that name)
            if need in args:
                continue
        line = text.count("\n", 0, match.start()) + 1
        found.append(f"{shown}:{line}: {name}(...) opens a descriptor that is not close-on-exec")
    return found


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the folder the file names are shown from")
    parser.add_argument("folders", nargs="+", help="folders to read, from the root")
    parser.add_argument("--expect", type=int, help="the number of faults the folders must show")
    args = parser.parse_args()
    faults = []
    for folder in args.folders:
        for root, _, names in os.walk(os.path.join(args.root, folder)):
            for name in sorted(names):
                if name.endswith(SUFFIXES):
                    path = os.path.join(root, name)
                    faults += faults_in(path, os.path.relpath(path, args.root))
    for fault in faults:
        print("FAULT: " + fault)
    if args.expect is not None:
        print(f"{len(faults)} faults, {args.expect} expected")
        return 0 if len(faults) == args.expect else 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
