#!/usr/bin/env python3
"""Checks that no header declares, inside an unnamed namespace, a function it does not define.

Each file that includes such a header gets a function of its own, with internal linkage: a
definition in another file is not that function. The sanitizer build compiles files in batches,
where the declaring header and the defining file often share one translation unit and the program
links; built a file at a time (Release) it does not. The check reads every header under the folders
given and fails on each function (or member function of a class) declared without a body inside an
unnamed namespace whose body the header itself does not hold. Deleted, defaulted and pure virtual
functions are no fault.

Exit status 0 when clean; 1 with one line per fault. With --expect N (for the checker's own test on
a folder with faults) it passes when exactly N faults are found.
"""

import argparse
import os
import re
import sys

SUFFIXES = (".h", ".hpp", ".hh", ".inl")

# Statements of a scope that declare no function even when they hold a parenthesis.
NOT_DECLARATIONS = re.compile(
    r"^(using|typedef|return|static_assert|friend|namespace|template\s*<[^>]*>\s*(class|struct|using))\b")
# The name a function declaration declares: the last name before the first parenthesis at depth 0.
DECLARED_NAME = re.compile(r"(~?\b[A-Za-z_]\w*|\boperator\s*(?:\(\)|[^\s(]+))\s*$")
# What may follow a declaration's parameter list.
TRAILER = re.compile(r"^\s*(const|volatile|noexcept(\s*\([^)]*\))?|override|final|&&?|->\s*[\w:<>,\s*&]+|"
                     r"throw\s*\(\s*\)|\s)*$")


def stripped(text):
    """The text without comments, literals and preprocessor lines; line breaks stay where they were."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # A preprocessor line, with its continuations.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    out.append("\n")
                    i += 2
                    continue
                i += 1
            continue
        if text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append("\n" * text.count("\n", i, end) + " ")
            i = end
            continue
        raw = re.match(r'R"([^(\s]*)\(', text[i:i + 20])
        if raw and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + raw.group(1) + '"', i)
            end = n if end < 0 else end + len(raw.group(1)) + 2
            out.append("\n" * text.count("\n", i, end) + '""')
            i = end
            continue
        if c in "\"'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(" ")
                i += 1
                continue
            out.append(c + c)
            i = j + 1
            continue
        if c != " " and c != "\t":
            at_line_start = c == "\n"
        out.append(c)
        i += 1
    return "".join(out)


def depth_zero(statement):
    """The statement with everything inside (), [] and <> of templates left out."""
    out, depth = [], 0
    for c in statement:
        if c in "([":
            depth += 1
            if depth == 1:
                out.append(c)
            continue
        if c in ")]":
            depth -= 1
            if depth == 0:
                out.append(c)
            continue
        if depth == 0:
            out.append(c)
    return "".join(out)


def declared_function(statement):
    """The name of the function the statement declares without a body, or None."""
    s = " ".join(statement.split())
    if not s or NOT_DECLARATIONS.match(s):
        return None
    s = re.sub(r"^(public|private|protected)\s*:\s*", "", s)
    flat = depth_zero(s)
    if "=" in flat.replace("==", "").replace("operator=", ""):
        return None  # deleted, defaulted, pure virtual, or a variable with an initialiser
    first = s.find("(")
    if first < 0:
        return None
    match = DECLARED_NAME.search(s[:first])
    if not match:
        return None
    name = match.group(1)
    if name in ("decltype", "alignas", "sizeof", "noexcept", "__attribute__"):
        return None
    # The parameter list must close at depth 0 and be followed by qualifiers only.
    depth = 0
    for k in range(first, len(s)):
        if s[k] == "(":
            depth += 1
        elif s[k] == ")":
            depth -= 1
            if depth == 0:
                return name if TRAILER.match(s[k + 1:]) else None
    return None


def scope_of(head):
    """What a brace opens, from the text before it: 'unnamed', 'namespace', 'class' or 'body'."""
    h = " ".join(head.split())
    if re.search(r"(^|\s)(inline\s+)?namespace$", h):
        return "unnamed"
    if re.search(r"(^|\s)namespace\s+[\w:]+(\s+__attribute__.*)?$", h) or re.search(r'extern\s*""$', h):
        return "namespace"
    if re.search(r"(^|[\s>])(class|struct|union)\s+[^(]*$", h) and "=" not in h:
        return "class"
    return "body"


def faults_in(path, shown):
    with open(path, encoding="utf-8", errors="replace") as f:
        text = stripped(f.read())
    if not re.search(r"\bnamespace\s*\{", text):
        return []
    # (scope, inside an unnamed namespace) from the outside in.
    stack = [("namespace", False)]
    declared = []
    start = 0
    for i, c in enumerate(text):
        if c not in "{};":
            continue
        scope, unnamed = stack[-1]
        if c == "{":
            if scope == "body":
                stack.append(("body", unnamed))
            else:
                kind = scope_of(text[start:i])
                stack.append((kind, unnamed or kind == "unnamed"))
        elif c == "}":
            if len(stack) > 1:
                stack.pop()
        elif scope in ("namespace", "unnamed", "class") and unnamed:
            name = declared_function(text[start:i])
            if name:
                statement = text[start:i]
                first = start + len(statement) - len(statement.lstrip())
                declared.append((name, text.count("\n", 0, first) + 1))
        if c != ";" or scope != "body":
            start = i + 1
    faults = []
    for name, line in declared:
        plain = name.lstrip("~")
        body = re.compile(r"(?<![\w:])(\w+::)*" + ("~" if name.startswith("~") else "") + re.escape(plain) +
                          r"\s*\([^;{}]*\)[^;{}]*\{")
        if not body.search(text):
            faults.append(f"{shown}:{line}: {name} is declared in an unnamed namespace without its body: "
                          f"each file that includes the header has its own, which no other file defines "
                          f"(define it here, or declare it outside the unnamed namespace)")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True, help="the folder the file names are shown from")
    parser.add_argument("folders", nargs="+", help="folders to read, from the root")
    parser.add_argument("--expect", type=int, help="the number of faults the folders must show")
    parser.add_argument("--exclude", action="append", default=[],
                        help="a folder, from the root, not to read (the check's own fixture)")
    args = parser.parse_args()
    excluded = {os.path.normpath(os.path.join(args.root, e)) for e in args.exclude}
    faults = []
    for folder in args.folders:
        top = os.path.join(args.root, folder)
        if not os.path.isdir(top):
            print(f"no folder {top}", file=sys.stderr)
            return 2
        for dirpath, dirnames, filenames in os.walk(top):
            dirnames[:] = sorted(d for d in dirnames
                                 if os.path.normpath(os.path.join(dirpath, d)) not in excluded)
            for name in sorted(filenames):
                if name.endswith(SUFFIXES):
                    path = os.path.join(dirpath, name)
                    faults += faults_in(path, os.path.relpath(path, args.root))
    for fault in faults:
        print(fault)
    if args.expect is not None:
        if len(faults) != args.expect:
            print(f"expected {args.expect} faults, found {len(faults)}", file=sys.stderr)
            return 1
        return 0
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
