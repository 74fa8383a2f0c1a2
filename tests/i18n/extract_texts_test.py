#!/usr/bin/env python3
"""The catalogue extraction (scripts/extract-texts.py) on a small tree of its own: what it finds in
translation calls, wrappers, marked tables and presets, what it leaves, and when its check fails."""

import importlib.util
import io
import os
import sys
import tempfile
import unittest
from contextlib import redirect_stdout

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "extract-texts.py")
module_spec = importlib.util.spec_from_file_location("extract_texts", SCRIPT)
extract_texts = importlib.util.module_from_spec(module_spec)
module_spec.loader.exec_module(extract_texts)

SOURCE = r'''
#include "i18n/Translate.h"   // "not a text"
namespace {
// translate("a comment is no text")
const char* const kNames[] = {i18n::translatable("Marked"), "Unmarked"};
FastString tr(const char* key) { return i18n::translate(FastString(key)); }
}
void f(bool on, const FastString& name)
{
    label->setCaption(i18n::translate(FastString("Plain")));
    label->setCaption(i18n::translate(text::FastString("Joined "
                                                       "across lines")));
    tip = tr("Wrapped \"quoted\"\tand tabbed");
    i18n::translate(FastString(on ? "On" : "Off"));
    i18n::translate(on ? FastString("Chosen") : name);
    i18n::translate(FastString("menu"), FastString("Open"));
    i18n::translatePlural(FastString("%* image"), FastString("%* images"), 2);
    i18n::translate(name);
    transform.translate(GuiVec2(1, 2));
    other.tr("member, not the wrapper");
}
'''

PRESET = '''<Tonvale2_preset>
\t<group name="general">
\t\t<key name="name" type="string" value="Warm &amp; Soft"/>
\t\t<key name="tags" type="string_array">
\t\t\t<string value="Classic"/>
\t\t</key>
\t</group>
</Tonvale2_preset>
'''

EXPECTED = {
    ("", "Marked"), ("", "Plain"), ("", "Joined across lines"), ("", 'Wrapped "quoted"\tand tabbed'),
    ("", "On"), ("", "Off"), ("", "Chosen"), ("menu", "Open"), ("", "%* image"), ("", "%* images"),
    ("", "Warm & Soft"), ("", "Classic"), ("", "As Shot"),
}


class ExtractTexts(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.root = self.folder.name
        os.makedirs(os.path.join(self.root, "src", "gui"))
        os.makedirs(os.path.join(self.root, "resources", "presets", "comparison"))
        os.makedirs(os.path.join(self.root, "resources", "lng"))
        with open(os.path.join(self.root, "src", "gui", "Panel.cpp"), "w", encoding="utf-8") as f:
            f.write(SOURCE)
        with open(os.path.join(self.root, "resources", "presets", "Warm.op"), "w", encoding="utf-8") as f:
            f.write(PRESET)
        # A history comparison state: its name is shown translated too.
        with open(os.path.join(self.root, "resources", "presets", "comparison", "AsShot.op"), "w",
                  encoding="utf-8") as f:
            f.write(PRESET.replace("Warm &amp; Soft", "As Shot").replace("Classic", ""))

    def tearDown(self):
        self.folder.cleanup()

    def write_catalogues(self, keys):
        for code in extract_texts.LANGUAGES:
            with open(os.path.join(self.root, "resources", "lng", code + ".po"), "w", encoding="utf-8") as f:
                f.write('msgid ""\nmsgstr ""\n"Language: %s\\n"\n' % code)
                for ctx, text in sorted(keys):
                    f.write("\n")
                    if ctx:
                        f.write("msgctxt %s\n" % extract_texts.po_quote(ctx))
                    f.write("msgid %s\nmsgstr %s\n" % (extract_texts.po_quote(text),
                                                       extract_texts.po_quote("[" + code + "] " + text)))

    def run_check(self):
        out = io.StringIO()
        with redirect_stdout(out):
            code = extract_texts.main(["extract-texts.py", "--root", self.root, "check"])
        return code, out.getvalue()

    def test_finds_the_texts_of_calls_wrappers_tables_and_presets(self):
        found, dynamic = extract_texts.extract(self.root)
        self.assertEqual(set(found), EXPECTED)
        # Calls whose text is not written there are listed for a look, not extracted.
        self.assertEqual(len(dynamic), 2, dynamic)

    def test_check_fails_for_each_text_a_catalogue_lacks(self):
        self.write_catalogues(EXPECTED)
        code, out = self.run_check()
        self.assertEqual(code, 0, out)
        for missing in [("", "Plain"), ("menu", "Open"), ("", "Warm & Soft"), ("", "As Shot")]:
            self.write_catalogues(EXPECTED - {missing})
            code, out = self.run_check()
            self.assertEqual(code, 1, missing)
            self.assertEqual(out.count(" lacks "), len(extract_texts.LANGUAGES), out)

    def test_an_empty_translation_counts_as_lacking(self):
        self.write_catalogues(EXPECTED)
        path = os.path.join(self.root, "resources", "lng", "ja.po")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace('msgstr "[ja] Plain"', 'msgstr ""'))
        code, out = self.run_check()
        self.assertEqual(code, 1)
        self.assertIn("ja.po lacks 'Plain'", out)

    def test_catalogue_reader_joins_continued_lines_and_reads_escapes(self):
        path = os.path.join(self.root, "one.po")
        with open(path, "w", encoding="utf-8") as f:
            f.write('msgid ""\nmsgstr ""\n\n#: src/a.cpp:1\nmsgid "Two "\n"lines\\n"\nmsgstr "Zwei "\n"Zeilen\\n"\n')
        self.assertEqual(extract_texts.read_catalogue(path), {("", "Two lines\n"): "Zwei Zeilen\n"})

    def test_command_line(self):
        err = io.StringIO()
        sys.stderr, saved = err, sys.stderr
        try:
            self.assertEqual(extract_texts.main(["extract-texts.py", "nonsense"]), 2)
        finally:
            sys.stderr = saved
        self.assertIn("check", err.getvalue())
        with redirect_stdout(io.StringIO()) as out:
            self.assertEqual(extract_texts.main(["extract-texts.py", "--help"]), 0)
        self.assertIn("check", out.getvalue())


if __name__ == "__main__":
    unittest.main()
