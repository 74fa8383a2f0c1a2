/*
 * Covers the parts of the file dialog that need no window: the filter text built from the file
 * types, the rules for the extension of a saved name, and the default state. The helpers are
 * static and work on strings and filter lists, so most tests are tables of input and expected
 * output. Only the last test makes a dialog, with the call that would open it replaced.
 */
#include "gui/FileOpenDialog.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;

TEST(FileOpenDialog, FilterTextListsEveryPattern)
{
    using namespace std::string_literals;
    // The s literals keep the NULs inside the strings, so the comparison covers every separator.
    // Without any type the text is empty and has no closing NUL either.
    EXPECT_EQ(FileOpenDialog::filterText({}), u""s);
    // Each type gives its name, a NUL, its patterns each followed by ";", and a NUL; one more NUL
    // closes the list. "*.*" is a pattern already and gets no second "*.".
    EXPECT_EQ(FileOpenDialog::filterText({{"JPEG", "JPG;JPEG"}, {"Any", "*.*"}}),
              u"JPEG\0*.JPG;*.JPEG;\0Any\0*.*;\0\0"s);
    // A trailing ";" is one more, empty, piece; a one-character piece gets no "*.".
    EXPECT_EQ(FileOpenDialog::filterText({{"T", "TIF;"}}), u"T\0*.TIF;;\0\0"s);
    EXPECT_EQ(FileOpenDialog::filterText({{"X", "X;PNG"}}), u"X\0X;*.PNG;\0\0"s);
    // Unlike the filter text, the pattern list drops the empty piece after a trailing ";".
    EXPECT_EQ(FileOpenDialog::filterPatterns({"JPEG", "JPG;JPEG;"}),
              (std::vector<text::FastString>{"*.JPG", "*.JPEG"}));
}

TEST(FileOpenDialog, ExtensionFixUps)
{
    // The first extension of the type counts, in upper case and with its dot.
    const text::FastString jpg = FileOpenDialog::saveExtension({"JPEG", "jpg;jpeg"});
    EXPECT_EQ(jpg, ".JPG");
    struct Case
    {
        const char* in;
        const char* out;
    };
    // A matching extension is kept as typed, whatever its case; another one is replaced from the
    // last dot on. The dot in "dir.v2/a" belongs to the directory, so that name gets the extension
    // appended.
    for (const Case& c : {Case{"a.png", "a.JPG"}, Case{"a.jpg", "a.jpg"}, Case{"a.JPG", "a.JPG"},
                          Case{"a", "a.JPG"}, Case{"dir.v2/a", "dir.v2/a.JPG"}, Case{"a.b.png", "a.b.JPG"}}) {
        EXPECT_EQ(FileOpenDialog::fixSaveExtension(c.in, jpg), c.out) << c.in;
        EXPECT_EQ(FileOpenDialog::typeChangeName(c.in, jpg), c.out) << c.in;
    }
}

TEST(FileOpenDialog, SaveNameKeepsAnExtensionOfAnyTypeInAnyCase)
{
    const std::vector<FileFilter> filters{{"JPEG", "JPG;JPEG"}, {"TIF", "TIFF;TIF"}, {"PNG", "*.png"}};
    struct Case
    {
        const char* typed;
        std::size_t chosen;
        const char* saved;
        std::size_t type;
    };
    // An extension known to any type wins over the chosen type: "print.Jpeg" with TIF chosen stays
    // as it is and reports type 0. An unknown one is replaced by the first extension of the chosen
    // type, so "print.gif" with type 2 becomes "print.PNG". The index 9 is past the list and does
    // no harm when the name itself decides the type.
    for (const Case& c :
         {Case{"print.jpg", 0, "print.jpg", 0}, Case{"print.JPG", 0, "print.JPG", 0},
          Case{"print.Jpeg", 1, "print.Jpeg", 0}, Case{"print.png", 0, "print.png", 2},
          Case{"print.PNG", 1, "print.PNG", 2}, Case{"print.tif", 0, "print.tif", 1},
          Case{"print", 0, "print.JPG", 0}, Case{"print", 1, "print.TIFF", 1},
          Case{"print", 2, "print.PNG", 2}, Case{"print.v2", 0, "print.JPG", 0},
          Case{"print.gif", 2, "print.PNG", 2}, Case{"print.", 0, "print.JPG", 0},
          Case{"dir.jpg/print", 0, "dir.jpg/print.JPG", 0}, Case{"print.jpg", 9, "print.jpg", 0}}) {
        // Lies outside the three types, so a call that leaves the type unset fails the check.
        std::size_t type = 99;
        const text::FastString saved = FileOpenDialog::saveName(c.typed, filters, c.chosen, &type);
        EXPECT_EQ(saved, c.saved) << c.typed;
        EXPECT_EQ(type, c.type) << c.typed;
        // The name handed back is final: the rule leaves it as it is.
        EXPECT_EQ(FileOpenDialog::saveName(saved, filters, type), saved) << c.typed;
    }
    // No types, or a type of any file: nothing to add.
    EXPECT_EQ(FileOpenDialog::saveName("print.v2", {}, 0), "print.v2");
    EXPECT_EQ(FileOpenDialog::saveName("print", {{"Any", "*"}}, 0), "print");
    // The "*" type matches ".v2", so the name stays even with JPEG chosen; in the table above,
    // where no such type is listed, the same name becomes "print.JPG".
    EXPECT_EQ(FileOpenDialog::saveName("print.v2", {{"JPEG", "JPG"}, {"Any", "*"}}, 0), "print.v2");
}

TEST(FileOpenDialog, InitialPathAndMode)
{
    // Stands in for the real dialog: show() reaches the override and returns its result. The using
    // line brings back the base overloads that the override would otherwise hide.
    struct Dialog : FileOpenDialog
    {
        int showOpenDialog() override { return Cancelled; }
        using FileOpenDialog::showOpenDialog;
    } d;
    EXPECT_EQ(d.mode(), FileOpenDialog::FOD_FILE);
    d.setInitialPath("/a/b.jpg");
    EXPECT_EQ(d._initialPath, "/a/b.jpg");
    EXPECT_EQ(d.show(), FileOpenDialog::Cancelled);
}
