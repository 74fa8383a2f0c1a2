#include "gui/FileOpenDialog.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gui;

TEST(FileOpenDialog, FilterTextListsEveryPattern)
{
    using namespace std::string_literals;
    EXPECT_EQ(FileOpenDialog::filterText({}), u""s);
    EXPECT_EQ(FileOpenDialog::filterText({{"JPEG", "JPG;JPEG"}, {"Any", "*.*"}}),
              u"JPEG\0*.JPG;*.JPEG;\0Any\0*.*;\0\0"s);
    // A trailing ";" is one more, empty, piece; a one-character piece gets no "*.".
    EXPECT_EQ(FileOpenDialog::filterText({{"T", "TIF;"}}), u"T\0*.TIF;;\0\0"s);
    EXPECT_EQ(FileOpenDialog::filterText({{"X", "X;PNG"}}), u"X\0X;*.PNG;\0\0"s);
    EXPECT_EQ(FileOpenDialog::filterPatterns({"JPEG", "JPG;JPEG;"}),
              (std::vector<text::FastString>{"*.JPG", "*.JPEG"}));
}

TEST(FileOpenDialog, ExtensionFixUps)
{
    const text::FastString jpg = FileOpenDialog::saveExtension({"JPEG", "jpg;jpeg"});
    EXPECT_EQ(jpg, ".JPG");
    struct Case
    {
        const char* in;
        const char* out;
    };
    for (const Case& c : {Case{"a.png", "a.JPG"}, Case{"a.jpg", "a.jpg"}, Case{"a.JPG", "a.JPG"},
                          Case{"a", "a.JPG"}, Case{"dir.v2/a", "dir.v2/a.JPG"}, Case{"a.b.png", "a.b.JPG"}}) {
        EXPECT_EQ(FileOpenDialog::fixSaveExtension(c.in, jpg), c.out) << c.in;
        EXPECT_EQ(FileOpenDialog::typeChangeName(c.in, jpg), c.out) << c.in;
    }
}

TEST(FileOpenDialog, InitialPathAndMode)
{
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
