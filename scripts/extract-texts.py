#!/usr/bin/env python3
"""Finds every text of the user interface that the program translates, as a catalogue extraction
would, and compares the language catalogues (resources/lng/*.po) with it.

  extract-texts.py [--root DIR] list             the texts, one per line (context|text)
  extract-texts.py [--root DIR] pot OUT.pot      a template catalogue of the texts
  extract-texts.py [--root DIR] check            exit 1 when a catalogue lacks a text
  extract-texts.py [--root DIR] dynamic          translation calls whose text is not literal
  extract-texts.py -h | --help

Where the texts are found:
- the string literals given to the translation calls (i18n::translate with one or two arguments,
  translatePlural) and to the program's wrappers around them (KEYWORDS below), also when wrapped in
  a FastString or chosen by "?:";
- the literals marked with i18n::translatable("..."), which tables use for texts translated where
  they are shown;
- the names and tags of the built-in presets (resources/presets/*.op) and the names of the history's
  comparison states (resources/presets/comparison/*.op), which the history shows translated.

A catalogue lacks a text when it has no entry for it or the entry's translation is empty (the
English catalogue, the source language, holds no entries and is not checked).
"""

import os
import re
import sys

# name -> positions of the translatable arguments (1-based). A path limits a keyword to one file,
# for wrappers with a name that means other things elsewhere.
KEYWORDS = {
    "translate": None,  # (text) or (context, text)
    "translatePlural": (1, 2),
    "translatable": (1,),
    "tr": (1,),
    "numbered": (1,),
    "formatted": (1,),
    "buttonCaption": (1,),
    "sectionCaption": (1,),
    "showStep": (1,),
    "throwForUser": (1,),
    "sectionDescription": (1, 2),
    "caption": (1,),
    "t": (1,),
    "choice": (2,),
    "createSubSectionHeader": (1,),
    "filmHeader": (1,),
    "perform": (1,),
    "warn": (3,),
    "addExportAll": (3,),
    "sps": (2, 3),
    "ps": (2, 3),
}
FILE_KEYWORDS = {
    "caption": "src/plugin/common/gui/base/BaseBottomBar.cpp",
    "t": "src/plugin/common/stylebrowser/PresetWidget.cpp",
    "choice": "src/plugin/common/gui/optionsdialog/OptionsDialogGeneralSettingsPage.cpp",
    "perform": "src/plugin/common/imagehandling/BaseImageHandler.cpp",
    "warn": "src/plugin/common/host_integration/photoshop/PSPluginApplication.cpp",
    "addExportAll": "src/plugin/common/gui/LeftPanel.cpp",
    "sps": "src/plugin/varnel/model/VarnelFilterModel.cpp",
    "ps": "src/plugin/varnel/model/VarnelFilterModel.cpp",
}
SOURCE_FOLDERS = ("src", "tools")
LANGUAGES = ("de", "fr", "ru", "ja")

TOKEN = re.compile(
    r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<pp>^[ \t]*\#(?:[^\n]*\\\n)*[^\n]*)
  | (?P<raw>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\((?P<rawbody>.*?)\)(?P=delim)")
  | (?P<string>(?:u8|u|U|L)?"(?:[^"\\\n]|\\.)*")
  | (?P<char>'(?:[^'\\\n]|\\.)*')
  | (?P<ident>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<number>\.?[0-9](?:[0-9A-Za-z_.']|[eEpP][+-])*)
  | (?P<punct>::|->|[^\sA-Za-z0-9_])
  | (?P<space>\s+)
""",
    re.S | re.M | re.X,
)

ESCAPES = {"n": "\n", "t": "\t", "r": "\r", "\\": "\\", '"': '"', "'": "'", "0": "\0", "a": "\a", "b": "\b",
           "f": "\f", "v": "\v", "?": "?"}


def unescape(body):
    out = []
    i = 0
    while i < len(body):
        c = body[i]
        if c != "\\":
            out.append(c)
            i += 1
            continue
        n = body[i + 1]
        if n == "x":
            m = re.match(r"[0-9A-Fa-f]+", body[i + 2:])
            out.append(chr(int(m.group(0), 16)))
            i += 2 + len(m.group(0))
        elif n in "01234567" and re.match(r"[0-7]{1,3}", body[i + 1:]).group(0) != "0":
            m = re.match(r"[0-7]{1,3}", body[i + 1:])
            out.append(chr(int(m.group(0), 8)))
            i += 1 + len(m.group(0))
        else:
            out.append(ESCAPES.get(n, n))
            i += 2
    # Source files are UTF-8: octal and hex escapes of bytes make UTF-8 sequences.
    raw = "".join(out)
    try:
        return raw.encode("latin-1").decode("utf-8")
    except (UnicodeEncodeError, UnicodeDecodeError):
        return raw


def tokens(text):
    line = 1
    for m in TOKEN.finditer(text):
        kind = m.lastgroup if m.lastgroup != "delim" and m.lastgroup != "rawbody" else "raw"
        if m.group("raw") is not None:
            kind = "raw"
        value = m.group(0)
        if kind not in ("comment", "pp", "space"):
            if kind == "string":
                body = value[value.index('"') + 1:-1]
                yield ("string", unescape(body), line)
            elif kind == "raw":
                yield ("string", m.group("rawbody"), line)
            else:
                yield (kind, value, line)
        line += value.count("\n")


def split_arguments(toks, start):
    """toks[start] is "(": the top-level arguments as token lists, and the index after ")"."""
    depth = 0
    args = [[]]
    i = start
    while i < len(toks):
        kind, value, _ = toks[i]
        if kind == "punct" and value in "([{":
            depth += 1
            if depth > 1:
                args[-1].append(toks[i])
        elif kind == "punct" and value in ")]}":
            depth -= 1
            if depth == 0:
                return args, i + 1
            args[-1].append(toks[i])
        elif kind == "punct" and value == "," and depth == 1:
            args.append([])
        else:
            args[-1].append(toks[i])
        i += 1
    return args, i


# Calls that only carry a text through: a literal inside them still is the argument's text.
WRAPPERS = {"FastString", "text", "std", "string", "i18n", "oru", "translatable", "u8"}


def literal_texts(arg):
    """The texts an argument gives when it is made of literals only (adjacent ones joined), else
    None. Of "c ? a : b" the literal branches count, whatever the condition."""
    marks = [i for i, (kind, value, _) in enumerate(arg) if kind == "punct" and value == "?"]
    if marks:
        branches = [[]]
        for tok in arg[marks[0] + 1:]:
            if tok[0] == "punct" and tok[1] == ":":
                branches.append([])
            else:
                branches[-1].append(tok)
        texts = []
        for branch in branches:
            texts += literal_texts(branch) or []
        return texts or None
    run = None
    for kind, value, _ in arg:
        if kind == "string":
            if run is not None and not joinable:
                return None
            run = value if run is None else run + value
            joinable = True
            continue
        if kind == "punct" and value in ("(", ")", "::"):
            joinable = False
            continue
        if kind == "ident" and value in WRAPPERS:
            continue
        return None
    return [run] if run is not None else None


def scan_source(path, rel, found, dynamic):
    with open(path, encoding="utf-8") as f:
        toks = list(tokens(f.read()))
    for i, (kind, value, line) in enumerate(toks):
        if kind != "ident" or value not in KEYWORDS:
            continue
        if FILE_KEYWORDS.get(value, rel) != rel:
            continue
        if i + 1 >= len(toks) or toks[i + 1][1] != "(":
            continue
        # A declaration or definition of the wrapper itself, or a member of that name.
        if i > 0 and (toks[i - 1][0] == "ident" and toks[i - 1][1] not in ("return", "throw", "case")
                      or toks[i - 1][1] in (".", "->", "~")):
            continue
        args, _ = split_arguments(toks, i + 1)
        where = "%s:%d" % (rel, line)
        if value == "translate":
            if len(args) == 2:
                ctx, text = literal_texts(args[0]), literal_texts(args[1])
                if ctx and text and len(ctx) == 1:
                    for t in text:
                        found.setdefault((ctx[0], t), where)
                    continue
                dynamic.append(where)
                continue
            positions = (1,)
        else:
            positions = KEYWORDS[value]
        for p in positions:
            if p > len(args):
                continue
            texts = literal_texts(args[p - 1])
            if texts is None:
                if value in ("translate", "translatePlural", "translatable"):
                    dynamic.append(where)
                continue
            for t in texts:
                if t:
                    found.setdefault(("", t), where)


def scan_presets(folder, rel, found):
    if not os.path.isdir(folder):
        return
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".op"):
            continue
        with open(os.path.join(folder, name), encoding="utf-8") as f:
            text = f.read()
        general = re.search(r'<group name="general">(.*?)</group>', text, re.S)
        if not general:
            continue
        where = "%s/%s" % (rel, name)
        m = re.search(r'<key name="name" type="string" value="([^"]*)"', general.group(1))
        if m and m.group(1):
            found.setdefault(("", unxml(m.group(1))), where)
        tags = re.search(r'<key name="tags" type="string_array">(.*?)</key>', general.group(1), re.S)
        if tags:
            for t in re.findall(r'<string value="([^"]*)"', tags.group(1)):
                if t:
                    found.setdefault(("", unxml(t)), where)


def unxml(text):
    return (text.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", '"').replace("&apos;", "'")
            .replace("&amp;", "&"))


def extract(root):
    found = {}
    dynamic = []
    for folder in SOURCE_FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs.sort()
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(base, name)
                    scan_source(path, os.path.relpath(path, root), found, dynamic)
    scan_presets(os.path.join(root, "resources", "presets"), "resources/presets", found)
    scan_presets(os.path.join(root, "resources", "presets", "comparison"), "resources/presets/comparison", found)
    return found, dynamic


def po_quote(text):
    body = text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n").replace("\t", "\\t")
    return '"%s"' % body


def po_unquote(quoted):
    return unescape(quoted[1:-1])


def read_catalogue(path):
    """(context, text) -> translation; plural entries give their first form."""
    entries = {}
    with open(path, encoding="utf-8") as f:
        blocks = f.read().split("\n\n")
    for block in blocks:
        fields = {}
        key = None
        for line in block.splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            m = re.match(r'^(msgctxt|msgid|msgid_plural|msgstr(?:\[\d+\])?)\s+(".*")$', line)
            if m:
                key = m.group(1)
                fields[key] = po_unquote(m.group(2))
            elif line.startswith('"') and key:
                fields[key] += po_unquote(line)
        if "msgid" not in fields or fields["msgid"] == "":
            continue
        translation = fields.get("msgstr", fields.get("msgstr[0]", ""))
        entries[(fields.get("msgctxt", ""), fields["msgid"])] = translation
    return entries


def write_pot(found, out):
    with open(out, "w", encoding="utf-8") as f:
        f.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n')
        for (ctx, text), where in sorted(found.items(), key=lambda kv: (kv[1], kv[0])):
            f.write("\n#: %s\n" % where)
            if ctx:
                f.write("msgctxt %s\n" % po_quote(ctx))
            f.write("msgid %s\nmsgstr \"\"\n" % po_quote(text))


def check(root, found):
    failed = False
    for code in LANGUAGES:
        path = os.path.join(root, "resources", "lng", code + ".po")
        if not os.path.exists(path):
            print("%s: missing" % path)
            failed = True
            continue
        entries = read_catalogue(path)
        lacking = [(k, w) for k, w in sorted(found.items()) if not entries.get(k)]
        for (ctx, text), where in lacking:
            label = ("%s|%s" % (ctx, text)) if ctx else text
            print("%s.po lacks %r (%s)" % (code, label, where))
        failed = failed or bool(lacking)
    return not failed


def usage_text():
    lines = [line.strip() for line in __doc__.split("\n\n")[1].splitlines()]
    return "usage: " + "\n       ".join(lines) + "\n"


def usage(stream):
    stream.write(usage_text())


def main(argv):
    args = list(argv[1:])
    root = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    if args and args[0] in ("-h", "--help"):
        parts = __doc__.strip().split("\n\n")
        print("\n\n".join([usage_text().rstrip("\n"), parts[0]] + parts[2:]))
        return 0
    if len(args) >= 2 and args[0] == "--root":
        root = args[1]
        args = args[2:]
    if not args or args[0] not in ("list", "pot", "check", "dynamic") or (args[0] == "pot") != (len(args) == 2) \
            or len(args) > 2:
        wrong = [a for a in args if a.startswith("-")]
        if wrong:
            sys.stderr.write("extract-texts.py: unknown option %s\n" % wrong[0])
        elif not args:
            sys.stderr.write("extract-texts.py: no command given\n")
        else:
            sys.stderr.write("extract-texts.py: wrong command line: %s\n" % " ".join(args))
        usage(sys.stderr)
        return 2
    found, dynamic = extract(root)
    command = args[0]
    if command == "list":
        for (ctx, text) in sorted(found):
            print(("%s|%s" % (ctx, text)) if ctx else text)
    elif command == "pot":
        write_pot(found, args[1])
    elif command == "dynamic":
        for where in dynamic:
            print(where)
    elif command == "check":
        if not check(root, found):
            return 1
        print("every catalogue holds all %d texts" % len(found))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
