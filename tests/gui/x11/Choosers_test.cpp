// The file chooser in real windows: walking folders, typing, choosing, the questions it asks.

#include "gui/x11/ChoosersFixture.h"

#include <gtest/gtest.h>

namespace choosers_test {

using namespace oru;
using namespace oru::gui;
using namespace oru::test::choosers;
namespace fs = std::filesystem;
namespace pw = oru::platform::x11;
using text::FastString;


TEST_F(ChoosersTest, OpenWalksIntoAFolderAndPicksAFileOfTheChosenType)
{
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_filters = jpegAndTiff();
    dialog->setInitialPath(FastString(root.string()));

    // Declared outside the script because the script fills it while the dialog is up. The checks
    // read it only after joinDriver(), when the script has ended.
    struct Seen
    {
        std::vector<std::string> folders, files, inShoot, tiffs, places;
    } seen;
    // The script is handed over before showOpenDialog(), since that call returns only when the
    // dialog has been answered. Every path through the script therefore has to end in a click or
    // key that closes the chooser.
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        in.ask<bool>([&] {
            FileChooserDialog* c = FileChooserDialog::current();
            seen.folders = texts(c->folderList());
            seen.files = texts(c->fileList());
            for (const ListItem& p : c->placeList()->items())
                seen.places.push_back(p.text.toStdString());
            shoot(chooserWindow(), "file_chooser_open");
            return true;
        });
        // A double click on "shoot" goes into it.
        const math::Vec2i folderRow =
            in.ask<math::Vec2i>([] { return rowPoint(chooserWindow(), FileChooserDialog::current()->folderList(), 0); });
        // Row 0 is "shoot" because it is the only folder in the root, which the check on
        // seen.folders confirms afterwards.
        in.click(folderRow, 2);
        // Both conditions are needed: chooserListed() alone could still be answering for the
        // folder the chooser is leaving. Comparing the model's path as well makes sure the file
        // list read next belongs to "shoot".
        ASSERT_TRUE(in.waitFor([&] {
            return chooserListed() &&
                   FileChooserDialog::current()->model().folder().toStdString() == (root / "shoot").string();
        }));
        // The index is set before the signal is sent, because emitting the signal from here does
        // not move the box. Type 0 is put back at the end: the click below takes row 0 and expects
        // a.JPG, but under type 1 row 0 would be b.tif.
        in.ask<bool>([&] {
            FileChooserDialog* c = FileChooserDialog::current();
            seen.inShoot = texts(c->fileList());
            // The other type through the type list's own signal, as a pick in its menu sends it.
            c->typeBox()->setCurrentIndex(1);
            c->typeBox()->userSelected.emit(1);
            seen.tiffs = texts(c->fileList());
            c->typeBox()->setCurrentIndex(0);
            c->typeBox()->userSelected.emit(0);
            return true;
        });
        // A click on the file puts its name in the field; Open confirms.
        const math::Vec2i fileRow =
            in.ask<math::Vec2i>([] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), 0); });
        in.click(fileRow);
        // Open is clicked only once the name is in the field, so the confirmation cannot overtake
        // the handling of the first click.
        ASSERT_TRUE(in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "a.JPG"; }));
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_folder_entered");
            return true;
        });
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    EXPECT_EQ(seen.folders, std::vector<std::string>({"shoot"}));
    EXPECT_EQ(seen.files, std::vector<std::string>({"top.jpeg"}));
    // Hidden files stay out; the type compares without regard to case.
    EXPECT_EQ(seen.inShoot, std::vector<std::string>({"a.JPG"}));
    EXPECT_EQ(seen.tiffs, std::vector<std::string>({"b.tif"}));
    // The size and emptiness checks are ASSERTs because the lines after them index the list or
    // call front(), which is undefined on an empty container.
    ASSERT_FALSE(seen.places.empty());
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "shoot" / "a.JPG").string());
    // The folder is offered among the places next time.
    const auto recent = FileChooserModel::recentFolders();
    ASSERT_FALSE(recent.empty());
    // The remembered folder is the one the file was taken from, not the root where the dialog was
    // opened.
    EXPECT_EQ(recent.front().toStdString(), (root / "shoot").string());
}

TEST_F(ChoosersTest, SaveTakesTheTypedNameAndTheCustomControls)
{
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Save"));
    dialog->_filters = jpegAndTiff();
    // The initial path ends in a file name here, so the chooser opens in the root and proposes
    // "untitled.jpg" in the name field, which is read into `proposed` before anything is typed.
    dialog->setInitialPath(FastString((root / "untitled.jpg").string()));
    DialogControl profile;
    profile.type = DialogControl::CheckBox;
    profile.label = "Embed the colour profile";
    DialogControl quality;
    quality.type = DialogControl::ComboBox;
    quality.label = "Quality:";
    quality.items = {"High", "Medium", "Low"};
    DialogControl note;
    note.type = DialogControl::EditField;
    note.label = "Note:";
    // This order fixes the indexes used below: controlWidgets()[0] is the check box, [1] the combo
    // box, [2] the edit field. The static_casts in the script rely on it without any check, so a
    // reordered list needs new indexes there too.
    dialog->_controls = {profile, quality, note};

    std::string proposed;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        proposed = in.ask<std::string>([] { return FileChooserDialog::current()->nameEdit()->text().toStdString(); });
        // Keys go to the X window that holds the input focus, so the viewport's child window gets
        // it first. The click that follows then picks the widget inside that window.
        in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
        // Type a new name over the proposed one.
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->nameEdit()); }));
        // Ctrl+A selects the proposed name, so the letters replace it. Without it the field would
        // hold a mixture of both names and the wait for exactly "print" would time out.
        in.key(XK_a, XK_Control_L);
        in.keys("print");
        ASSERT_TRUE(in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "print"; }));
        // The click lands 8 units in from the left edge at half height, instead of in the middle
        // of the widget as with the other controls, so it stays at the box's left end however wide
        // the widget is laid out.
        in.click(in.ask<math::Vec2i>([] {
            Widget* box = FileChooserDialog::current()->controlWidgets()[0];
            return Driver::screenPoint(chooserWindow(), box, GuiVec2(8, box->height() / 2));
        }));
        ASSERT_TRUE(in.waitFor(
            [] { return static_cast<Checkbox*>(FileChooserDialog::current()->controlWidgets()[0])->isChecked(); }));
        in.click(in.ask<math::Vec2i>(
            [] { return middle(chooserWindow(), FileChooserDialog::current()->controlWidgets()[2]); }));
        in.keys("toned");
        ASSERT_TRUE(in.waitFor([] {
            return static_cast<LineEdit*>(FileChooserDialog::current()->controlWidgets()[2])->text() == "toned";
        }));
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_save");
            return true;
        });
        // Enter confirms from wherever the focus is.
        in.key(XK_Return);
    });
    dialog->showSaveDialog();
    joinDriver();
    EXPECT_EQ(proposed, "untitled.jpg");
    // "print" has no extension, so the chosen type 0 supplies ".JPG", in the letter case the type
    // gives it.
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    // The chosen type's extension is added to the typed name.
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "print.JPG").string());
    ASSERT_EQ(dialog->_controls.size(), 3u);
    EXPECT_TRUE(dialog->_controls[0].checked);
    // The script never touches the combo box, so this checks that an untouched one comes back as
    // index 0, "High". The other two controls carry what was clicked and typed.
    EXPECT_EQ(dialog->_controls[1].value, 0);
    EXPECT_EQ(dialog->_controls[2].text, "toned");
}

TEST_F(ChoosersTest, SaveAsksAboutTheNameItHandsBack)
{
    // Serves twice: it builds the expected question, and rfind(replace, 0) == 0, a test for
    // "starts with", tells the rows that expect a question from those that expect a message in the
    // chooser or nothing.
    const std::string replace = "This file already exists. Replace it?\n";
    // One case: the files already there, what the user does, and what must come of it. An empty
    // `saved` means the chooser stays open after Return, so the script has to cancel it itself.
    struct Row
    {
        std::vector<std::string> there; // "fifo:" makes a named pipe
        int type;                       // chosen in the type list
        std::string typed;
        bool yes;          // the answer to a question
        std::string shown; // the question or message ("" none)
        std::string saved; // "" when nothing is handed back
    };
    const std::string out = (root / "out").string() + "/";
    // The question concerns the final name, not the typed one. "photo" under type 0 becomes
    // photo.JPG: with photo.jpg on disk nothing is asked, with photo.JPG the question names that
    // file. "print.jpg" keeps its own ending although the type would add ".JPG". "scan.tif" stays
    // as typed under type 2, but "scan.gif" under type 1 becomes "scan.TIFF": an ending that
    // belongs to no offered type is replaced, not extended.
    const Row rows[] = {
        // Another letter case is another file here: nothing to ask, and the old one stays.
        {{"print.JPG"}, 0, "print.jpg", true, "", "print.jpg"},
        {{"photo.jpg"}, 0, "photo.jpg", true, replace + out + "photo.jpg", "photo.jpg"},
        {{"photo.jpg"}, 0, "photo", true, "", "photo.JPG"},
        {{"photo.JPG"}, 0, "photo", true, replace + out + "photo.JPG", "photo.JPG"},
        {{"photo.JPG"}, 0, "photo", false, replace + out + "photo.JPG", ""},
        // An extension of any type the dialog offers is kept, whatever type is chosen.
        {{}, 0, "scan.png", true, "", "scan.png"},
        {{"scan.PNG"}, 1, "scan.PNG", true, replace + out + "scan.PNG", "scan.PNG"},
        {{}, 2, "scan.tif", true, "", "scan.tif"},
        {{}, 1, "scan.gif", true, "", "scan.TIFF"},
        {{"fifo:pipe.jpg"}, 0, "pipe.jpg", true, "This is a pipe (FIFO), not a file: pipe.jpg", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.typed + (row.yes ? " yes" : " no"));
        // The folder is emptied for every row, so a file left by an earlier row cannot raise a
        // question in a later one.
        fs::remove_all(root / "out");
        fs::create_directories(root / "out");
        for (const std::string& f : row.there) {
            // The five characters of "fifo:" are only a mark in the table and are cut off by
            // substr(5): "fifo:pipe.jpg" makes a named pipe called pipe.jpg. Other entries become
            // ordinary files.
            if (f.rfind("fifo:", 0) == 0)
                ASSERT_EQ(::mkfifo((out + f.substr(5)).c_str(), 0600), 0);
            else
                std::ofstream(out + f) << "old";
        }
        // Shared between the scripted message box, which the application owns, and this test. The
        // script adds the text of the chooser's own question to the same list, so the comparison
        // with `expected` covers both ways of asking at once.
        auto boxes = std::make_shared<std::vector<std::string>>();
        app()->setMessageBoxBackend(std::make_unique<ScriptedBox>(boxes, row.yes ? MbAnswerYes : MbAnswerNo));
        std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Save"));
        dialog->_filters = imageTypes();
        dialog->setInitialPath(FastString(out + "untitled.jpg"));
        std::string message;
        drive([&](Driver& in) {
            ASSERT_TRUE(in.waitFor(chooserListed));
            const int type = row.type;
            // The type is chosen before the name is typed, so that it is already in force when
            // Return completes the name.
            in.ask<bool>([type] {
                FileChooserDialog* c = FileChooserDialog::current();
                c->typeBox()->setCurrentIndex(type);
                c->typeBox()->userSelected.emit(type);
                return true;
            });
            in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
            in.click(in.ask<math::Vec2i>(
                [] { return middle(chooserWindow(), FileChooserDialog::current()->nameEdit()); }));
            in.key(XK_a, XK_Control_L);
            in.type(row.typed);
            const std::string typed = row.typed;
            ASSERT_TRUE(
                in.waitFor([typed] { return FileChooserDialog::current()->nameEdit()->text() == typed; }));
            in.key(XK_Return);
            // Only rows that expect a question come in here. For the others Return either closes
            // the chooser or leaves a message in it.
            if (row.shown.rfind(replace, 0) == 0) {
                // Return says yes, Escape no.
                ASSERT_TRUE(in.waitFor([] {
                    ChooserQuestion* q = ChooserQuestion::current();
                    return q && static_cast<WindowWin32*>(q->window())->isVisible();
                }));
                // The text is read before the answer is sent, while ChooserQuestion::current()
                // still is this question.
                boxes->push_back(in.ask<std::string>(
                    [] { return ChooserQuestion::current()->textLabel()->caption().toStdString(); }));
                // The question has a window and viewport of its own. The focus moves there so that
                // Return or Escape answers the question and does not act on the chooser behind it.
                in.focus(in.ask<unsigned long>([] {
                    return static_cast<WindowWin32*>(ChooserQuestion::current()->window())
                        ->viewportWin32()
                        ->childWindow();
                }));
                in.key(row.yes ? XK_Return : XK_Escape);
            }
            // Two kinds of row get here. After a "no" the list already holds the question, so the
            // wait ends at once; for the pipe it ends when the message label is filled. The Escape
            // at the end closes the chooser, without which showSaveDialog() would not return.
            if (row.saved.empty()) {
                // Kept or refused: the dialog stays for another name.
                ASSERT_TRUE(in.waitFor([&] {
                    return !boxes->empty() ||
                           !FileChooserDialog::current()->messageLabel()->caption().empty();
                }));
                message = in.ask<std::string>(
                    [] { return FileChooserDialog::current()->messageLabel()->caption().toStdString(); });
                in.key(XK_Escape);
            }
        });
        dialog->showSaveDialog();
        joinDriver();
        // The scripted box is taken out again after each row, so it does not outlive the test in
        // the application.
        app()->setMessageBoxBackend(nullptr);
        // A question must appear in the list exactly once, and a row without one must leave the
        // list empty, so an additional box fails the comparison as well. The message is compared
        // only when no question was due; it keeps its initial empty value in rows that save, since
        // the script reads the label only when nothing is handed back.
        std::vector<std::string> expected;
        if (!row.shown.empty() && row.shown.rfind(replace, 0) == 0)
            expected.push_back(row.shown);
        EXPECT_EQ(*boxes, expected);
        if (expected.empty()) {
            EXPECT_EQ(message, row.shown);
        }
        if (row.saved.empty()) {
            EXPECT_TRUE(dialog->_fileNames.empty());
        } else {
            ASSERT_EQ(dialog->_fileNames.size(), 1u);
            EXPECT_EQ(dialog->_fileNames[0].toStdString(), out + row.saved);
        }
    }
}

TEST_F(ChoosersTest, ANameThatIsNoUtf8KeepsItsBytesToTheOpen)
{
    // 0xE9 opens a three-byte sequence in UTF-8, but a plain "." follows it, so the name is not
    // valid UTF-8. A hex escape in a literal runs on over every hex digit after it; it ends here
    // only because "." is none, and in the pipe's name because "p" is none.
    const std::string name = "caf\xE9.jpg";
    std::ofstream(root / "shoot" / name) << "x";
    ASSERT_EQ(::mkfifo((root / "shoot" / "p\xE9pe.jpg").c_str(), 0600), 0);
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_filters = jpegAndTiff();
    dialog->setInitialPath(FastString((root / "shoot").string()));
    std::vector<std::string> listed;
    std::string refusal;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        listed =
            in.ask<std::vector<std::string>>([] { return texts(FileChooserDialog::current()->fileList()); });
        // Rows follow the sorted list checked below: 0 is a.JPG, 1 the file with the bad byte, 2
        // the pipe.
        const auto row = [&](int r) {
            return in.ask<math::Vec2i>(
                [r] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), r); });
        };
        // The pipe first: refused, and its whole name is in the message.
        in.click(row(2));
        in.click(in.ask<math::Vec2i>(
            [] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
        // The pipe is listed like a file and refused only when Open is clicked. The chooser stays
        // up with its message, so the same session can go on to pick another row.
        ASSERT_TRUE(
            in.waitFor([] { return !FileChooserDialog::current()->messageLabel()->caption().empty(); }));
        refusal = in.ask<std::string>(
            [] { return FileChooserDialog::current()->messageLabel()->caption().toStdString(); });
        in.click(row(1));
        // The field shows the replacement character, EF BF BD in UTF-8, in place of the single
        // byte E9. The field's text therefore no longer names the file on disk.
        ASSERT_TRUE(in.waitFor(
            [] { return FileChooserDialog::current()->nameEdit()->text() == "caf\xEF\xBF\xBD.jpg"; }));
        in.click(in.ask<math::Vec2i>(
            [] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    // Shown readable, the bad byte as U+FFFD.
    EXPECT_EQ(listed, std::vector<std::string>({"a.JPG", "caf\xEF\xBF\xBD.jpg", "p\xEF\xBF\xBDpe.jpg"}));
    EXPECT_EQ(refusal, "This is a pipe (FIFO), not a file: p\xEF\xBF\xBDpe.jpg");
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    // The result has the original byte E9 again, so the path must come from the listed entry and
    // not from the readable text in the name field.
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "shoot" / name).string());
}

TEST_F(ChoosersTest, ListsScrollTypeAheadAndEnterATypedFolder)
{
    fs::create_directories(root / "many");
    // Sixty names, f00.jpg to f59.jpg, make the list long enough to scroll. The zero padding keeps
    // sorted order equal to number order, and each name with its ending null takes 8 of the 16
    // characters.
    for (int i = 0; i < 60; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%02d.jpg", i);
        std::ofstream(root / "many" / name) << "x";
    }
    std::ofstream(root / "many" / "notes.jpg") << "x";
    // Set through the class, not on this dialog, so it lasts beyond the test; it is cleared again
    // after the dialog has closed.
    FileOpenDialog::setPhotographFolder(FastString((root / "many").string()));
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_filters = jpegAndTiff();
    dialog->setInitialPath(FastString(root.string()));
    // The starting values are ones the checks reject. The "?" matters most: placeAfter is expected
    // to be empty, so an empty start would pass even if the script never got as far as reading it.
    double rowHeight = 0, scrolled = -1;
    std::string photoPlace, placeAfter = "?", afterF4, afterN;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        // With nothing selected the index lies outside the list, so the bounds check turns "no
        // mark" into an empty string and keeps items() from being read past its end.
        const auto currentPlace = [] {
            ListCtrl* places = FileChooserDialog::current()->placeList();
            const std::uint64_t i = places->selectedIndex();
            return i < places->items().size() ? places->items()[std::size_t(i)].text.toStdString()
                                              : std::string();
        };
        // The photograph's folder chosen among the places is marked while the chooser is there.
        const int photoRow = in.ask<int>([] {
            const std::vector<std::string> places = texts(FileChooserDialog::current()->placeList());
            return int(std::find(places.begin(), places.end(), "Photograph's folder") - places.begin());
        });
        in.click(in.ask<math::Vec2i>([photoRow] {
            return rowPoint(chooserWindow(), FileChooserDialog::current()->placeList(), photoRow);
        }));
        ASSERT_TRUE(in.waitFor([&] {
            return chooserListed() &&
                   FileChooserDialog::current()->model().folder().toStdString() == (root / "many").string();
        }));
        photoPlace = in.ask<std::string>(currentPlace);
        rowHeight =
            in.ask<double>([] { return FileChooserDialog::current()->fileList()->pane()->rowHeight(); });
        // One notch down: three rows.
        in.wheel(in.ask<math::Vec2i>(
                     [] { return middle(chooserWindow(), FileChooserDialog::current()->fileList()); }),
                 true);
        // This wait, like those after the typed letters, is not asserted. If it times out the
        // script still runs on to the Escape that closes the dialog, and the EXPECTs at the end
        // report the wrong value.
        in.waitFor([] { return FileChooserDialog::current()->fileList()->targetScrollPosition().y > 0; });
        // The target position is where the list is heading, so the comparison with three row
        // heights does not depend on how far the scrolling has got.
        scrolled =
            in.ask<double>([] { return FileChooserDialog::current()->fileList()->targetScrollPosition().y; });
        // Typing in the list picks the first name that begins with the letters; a pause starts over.
        in.click(in.ask<math::Vec2i>(
            [] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), 3); }));
        // The letters add up: "f" alone would fit f00.jpg, "f4" first fits f40.jpg. The click
        // before put the focus in the list; otherwise the letters would go elsewhere.
        in.type("f4");
        in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "f40.jpg"; });
        afterF4 = in.ask<std::string>(
            [] { return FileChooserDialog::current()->nameEdit()->text().toStdString(); });
        // The pause has to outlast the chooser's wait for further letters. Were "N" still joined
        // to "f4", no name would begin with the result. The capital also shows that letter case is
        // ignored, as the file is notes.jpg.
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        in.type("N");
        in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "notes.jpg"; });
        afterN = in.ask<std::string>(
            [] { return FileChooserDialog::current()->nameEdit()->text().toStdString(); });
        // A folder's path typed in the name field, then Return: the chooser goes there.
        in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
        in.click(in.ask<math::Vec2i>(
            [] { return middle(chooserWindow(), FileChooserDialog::current()->nameEdit()); }));
        in.key(XK_a, XK_Control_L);
        in.type((root / "shoot" / "raw").string());
        in.key(XK_Return);
        ASSERT_TRUE(in.waitFor([&] {
            return FileChooserDialog::current()->model().folder().toStdString() ==
                   (root / "shoot" / "raw").string();
        }));
        // No place is this folder: the mark has gone.
        placeAfter = in.ask<std::string>(currentPlace);
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_typed_folder");
            return true;
        });
        in.key(XK_Escape);
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Cancelled);
    joinDriver();
    FileOpenDialog::setPhotographFolder(FastString());
    EXPECT_EQ(photoPlace, "Photograph's folder");
    EXPECT_GT(rowHeight, 0);
    EXPECT_DOUBLE_EQ(scrolled, 3 * rowHeight);
    EXPECT_EQ(afterF4, "f40.jpg");
    EXPECT_EQ(afterN, "notes.jpg");
    EXPECT_EQ(placeAfter, "");
}

TEST_F(ChoosersTest, CancelAndEscapeAnswerCancelled)
{
    // No portal answers in this session, so the toolkit's chooser shows the dialog.
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    // The same dialog object is shown three times in this test: cancelled by the button, cancelled
    // by Escape, then confirmed. A cancelled run must therefore leave it fit to be shown again.
    dialog->_mode = FileOpenDialog::FOD_FOLDER;
    dialog->setInitialPath(FastString(root.string()));
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_folder");
            return true;
        });
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->cancelButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Cancelled);
    EXPECT_TRUE(dialog->_fileNames.empty());
    joinDriver();

    // A folder picked with the name field empty is the current folder; Escape cancels.
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->nameEdit()); }));
        in.key(XK_Escape);
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Cancelled);
    joinDriver();

    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        // Open is clicked with no row chosen and nothing typed, so in folder mode the answer is
        // the folder the chooser stands in, the root.
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), root.string());
}

// "Replace it?" shows in the chooser's own colours, as the editor's other dialogs do, not as a
// plain box of the system's.
TEST_F(ChoosersTest, TheReplaceQuestionIsDrawnLikeTheChooser)
{
    // The file must exist beforehand: the dialog proposes this very name, so a plain Return is
    // enough to bring up the question.
    std::ofstream(root / "photo.jpg") << "old";
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Save"));
    dialog->_filters = imageTypes();
    dialog->setInitialPath(FastString((root / "photo.jpg").string()));
    // The two start out different, so the comparison at the end cannot pass on values that were
    // never sampled.
    std::uint32_t chooserColour = 0, questionColour = 1;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        // Counted before Return is pressed. The question is later recognised by the count having
        // grown, with the newest window at the back of the list.
        const std::size_t windows = in.ask<std::size_t>([] { return pw::topLevelWindows().size(); });
        // The bottom left corner, inside any border: the window's own background.
        const auto corner = [](::Window w) {
            pw::Display* d = pw::display();
            XWindowAttributes a{};
            XGetWindowAttributes(d, w, &a);
            int x = 0, y = 0;
            ::Window child = 0;
            // The point is given in the window's own coordinates, and screenPixel() takes a screen
            // position. For a window at (100, 50) that is 300 high, (4, 296) becomes (104, 346).
            XTranslateCoordinates(d, w, DefaultRootWindow(d), 4, a.height - 4, &x, &y, &child);
            return screenPixel(x, y);
        };
        chooserColour =
            in.ask<std::uint32_t>([&] { return corner(chooserWindow()->viewportWin32()->childWindow()); });
        in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
        in.key(XK_Return);
        // The question is the newest window; its colour settles once it is drawn. Answered in any
        // case, so that a wrong one does not stay open.
        EXPECT_TRUE(in.waitFor(
            [&] {
                const std::vector<pw::Hwnd> all = pw::topLevelWindows();
                if (all.size() <= windows)
                    return false;
                XWindowAttributes a{};
                // A window that is not yet viewable has no pixels on the screen; sampling at its
                // place would give the colour of whatever lies beneath it.
                if (!XGetWindowAttributes(pw::display(), all.back(), &a) || a.map_state != IsViewable)
                    return false;
                // Stored on every poll, so if the colours never agree the final EXPECT_EQ shows
                // the last colour seen and not the starting value.
                questionColour = corner(all.back());
                return questionColour == chooserColour;
            },
            10));
        in.ask<bool>([] {
            // The picture is taken of the root window, so that the question and the chooser behind
            // it can be compared side by side. It is made only when the variable is set.
            if (std::getenv("ORU_SCREENSHOT_DIR"))
                testkit::saveScreenshot(testkit::captureWindow(DefaultRootWindow(pw::display())),
                                        "file_chooser_replace_question");
            return true;
        });
        in.key(XK_Return);
    });
    dialog->showSaveDialog();
    joinDriver();
    EXPECT_EQ(questionColour, chooserColour);
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "photo.jpg").string());
}

// The complaint about a missing folder stays only while the name still leads nowhere.
TEST_F(ChoosersTest, AMissingFolderMessageGoesWhenTheNameIsMended)
{
    struct Row
    {
        bool save;
        std::string wrong, mended;
    };
    // In the save row the folder part of the name is missing; in the folder row the name itself is
    // the missing folder. Each mended name leads somewhere: "print" is a new name in the existing
    // root, "shoot" an existing folder.
    const Row rows[] = {{true, "nowhere/print", "print"}, {false, "nowhere", "shoot"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.wrong);
        std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, row.save ? "Save" : "Folder"));
        if (row.save)
            dialog->_filters = jpegAndTiff();
        else
            dialog->_mode = FileOpenDialog::FOD_FOLDER;
        // Appending an empty path adds only a separator, so the folder dialog starts in the root
        // itself while the save dialog also gets a proposed name.
        dialog->setInitialPath(FastString((root / (row.save ? "untitled.jpg" : "")).string()));
        // The expected message after mending is empty, so this starts with other text to prove
        // that the label really was read.
        std::string refused, mended = "(not read)";
        drive([&](Driver& in) {
            ASSERT_TRUE(in.waitFor(chooserListed));
            in.focus(in.ask<unsigned long>([] { return chooserWindow()->viewportWin32()->childWindow(); }));
            const auto field = [] {
                return middle(chooserWindow(), FileChooserDialog::current()->nameEdit());
            };
            const auto message = [] {
                return FileChooserDialog::current()->messageLabel()->caption().toStdString();
            };
            in.click(in.ask<math::Vec2i>(field));
            in.key(XK_a, XK_Control_L);
            in.type(row.wrong);
            in.key(XK_Return);
            ASSERT_TRUE(in.waitFor([&] { return !message().empty(); }));
            refused = in.ask<std::string>(message);
            // No click comes before this: the field still has the focus after the refusal, and
            // Ctrl+A selects the wrong name so that the mended one replaces it.
            in.key(XK_a, XK_Control_L);
            in.type(row.mended);
            const std::string typed = row.mended;
            ASSERT_TRUE(
                in.waitFor([typed] { return FileChooserDialog::current()->nameEdit()->text() == typed; }));
            // Read after the mended name is in the field but before any other key. It is thus the
            // typing that takes the message away, not another attempt to confirm.
            mended = in.ask<std::string>(message);
            in.key(XK_Escape);
        });
        if (row.save)
            dialog->showSaveDialog();
        else
            dialog->showOpenDialog();
        joinDriver();
        EXPECT_TRUE(dialog->_fileNames.empty());
        EXPECT_EQ(refused, "The folder does not exist.");
        EXPECT_EQ(mended, "");
    }
}

TEST_F(ChoosersTest, CtrlAndShiftClicksChooseSeveralFiles)
{
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_multiSelect = true;
    dialog->setInitialPath(FastString((root / "shoot").string()));
    std::vector<std::string> names;
    // Starts as true, so the EXPECT_FALSE below passes only if the script has looked for the
    // button and found none.
    bool hasNewFolder = true;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        hasNewFolder = in.ask<bool>([] { return FileChooserDialog::current()->newFolderButton() != nullptr; });
        const auto row = [&](int r) {
            return in.ask<math::Vec2i>([r] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), r); });
        };
        const auto field = [] { return FileChooserDialog::current()->nameEdit()->text().toStdString(); };
        // The files are a.JPG, b.tif, notes.txt.
        in.click(row(0));
        ASSERT_TRUE(in.waitFor([&] { return field() == "a.JPG"; }));
        in.click(row(2), 1, XK_Control_L);
        // Several names are each put in quotes with a space between them, while a single name
        // stands bare, as in the wait before.
        ASSERT_TRUE(in.waitFor([&] { return field() == "\"a.JPG\" \"notes.txt\""; })) << in.ask<std::string>(field);
        // Shift takes the run from the last click; without Ctrl it replaces the rest.
        in.click(row(1), 1, XK_Shift_L);
        ASSERT_TRUE(in.waitFor([&] { return field() == "\"b.tif\" \"notes.txt\""; })) << in.ask<std::string>(field);
        // Ctrl and Shift add the run; Ctrl on a chosen file lets it go.
        in.click(row(0), 1, XK_Control_L);
        in.click(row(1), 1, XK_Control_L);
        ASSERT_TRUE(in.waitFor([&] { return field() == "\"a.JPG\" \"notes.txt\""; })) << in.ask<std::string>(field);
        in.ask<bool>([] {
            shoot(chooserWindow(), "file_chooser_several");
            return true;
        });
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    EXPECT_FALSE(hasNewFolder);
    for (const FastString& f : dialog->_fileNames)
        names.push_back(f.toStdString());
    EXPECT_EQ(names, std::vector<std::string>({(root / "shoot" / "a.JPG").string(), (root / "shoot" / "notes.txt").string()}));

    // A dialog for one file: Ctrl is an ordinary click.
    std::unique_ptr<FileOpenDialog> single(app()->fileDialog(nullptr, "Open"));
    // _multiSelect is left alone here, so the Ctrl click on row 1 replaces the choice of row 0 and
    // the field holds just "b.tif", without quotes.
    single->setInitialPath(FastString((root / "shoot").string()));
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        const auto row = [&](int r) {
            return in.ask<math::Vec2i>([r] { return rowPoint(chooserWindow(), FileChooserDialog::current()->fileList(), r); });
        };
        in.click(row(0));
        in.click(row(1), 1, XK_Control_L);
        ASSERT_TRUE(in.waitFor([] { return FileChooserDialog::current()->nameEdit()->text() == "b.tif"; }));
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(single->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    ASSERT_EQ(single->_fileNames.size(), 1u);
    EXPECT_EQ(single->_fileNames[0].toStdString(), (root / "shoot" / "b.tif").string());
}

TEST_F(ChoosersTest, NewFolderMakesTheTypedFolderAndRefusesOneThatExists)
{
    // A folder dialog offers the button (an open dialog does not: see the test above).
    std::unique_ptr<FileOpenDialog> dialog(app()->fileDialog(nullptr, "Open"));
    dialog->_mode = FileOpenDialog::FOD_FOLDER;
    dialog->_allowNewFolder = true;
    dialog->setInitialPath(FastString(root.string()));
    std::string refusal, chosenFolder;
    std::vector<std::string> folders;
    bool labelled = false, pathShown = false;
    drive([&](Driver& in) {
        ASSERT_TRUE(in.waitFor(chooserListed));
        // Used for both attempts. The field is hidden until the button is pressed, so its position
        // is asked for only after it has become visible.
        const auto openField = [&] {
            in.click(in.ask<math::Vec2i>(
                [] { return middle(chooserWindow(), FileChooserDialog::current()->newFolderButton()); }));
            ASSERT_TRUE(in.waitFor([] { return FileChooserDialog::current()->newFolderEdit()->visible(); }));
            in.click(in.ask<math::Vec2i>(
                [] { return middle(chooserWindow(), FileChooserDialog::current()->newFolderEdit()); }));
        };
        openField();
        in.keys("prints");
        in.ask<bool>([&] {
            // The field has its label, and the path line stays above it.
            FileChooserDialog* c = FileChooserDialog::current();
            labelled = c->newFolderLabel()->visible() && !c->newFolderLabel()->caption().empty();
            // y grows downwards, so each comparison says that one widget ends before the next
            // begins: path line, then the new field, then the folder list. Touching edges are
            // allowed.
            pathShown = c->pathLabel()->visible() &&
                        c->pathLabel()->geometry().maxs.y <= c->newFolderEdit()->geometry().mins.y &&
                        c->newFolderEdit()->geometry().maxs.y <= c->folderList()->geometry().mins.y;
            shoot(chooserWindow(), "file_chooser_new_folder");
            return true;
        });
        in.key(XK_Return);
        // Return in this field makes the folder and closes the field, but leaves the chooser open.
        // The hidden field is the sign that the lists can be read.
        ASSERT_TRUE(in.waitFor([] { return !FileChooserDialog::current()->newFolderEdit()->visible(); }));
        in.ask<bool>([&] {
            FileChooserDialog* c = FileChooserDialog::current();
            folders = texts(c->folderList());
            // The index may lie outside the list when nothing is selected, hence the bounds check.
            // The new folder is expected to be selected without any click on it.
            const std::uint64_t i = c->folderList()->selectedIndex();
            chosenFolder = i < folders.size() ? folders[std::size_t(i)] : "";
            return true;
        });
        // The same name again is refused with a message; the field stays open.
        openField();
        // Nothing is selected first, so the field has to come up empty the second time. Left-over
        // text would give "printsprints", a name that does not exist and would not be refused.
        in.keys("prints");
        in.key(XK_Return);
        ASSERT_TRUE(in.waitFor([] { return !FileChooserDialog::current()->messageLabel()->caption().empty(); }));
        in.ask<bool>([&] {
            FileChooserDialog* c = FileChooserDialog::current();
            refusal = c->messageLabel()->caption().toStdString();
            // An EXPECT works in this lambda although it returns a bool; an ASSERT would not
            // compile here, as it needs a function returning void.
            EXPECT_TRUE(c->newFolderEdit()->visible());
            shoot(chooserWindow(), "file_chooser_new_folder_exists");
            return true;
        });
        // Escape leaves the field, not the dialog.
        in.key(XK_Escape);
        ASSERT_TRUE(in.waitFor([] { return !FileChooserDialog::current()->newFolderEdit()->visible(); }));
        // The new folder is still the chosen one.
        in.click(in.ask<math::Vec2i>([] { return middle(chooserWindow(), FileChooserDialog::current()->okButton()); }));
    });
    EXPECT_EQ(dialog->showOpenDialog(), FileOpenDialog::Confirmed);
    joinDriver();
    ASSERT_EQ(dialog->_fileNames.size(), 1u);
    // The selected folder wins over the one the chooser stands in: the chooser is still in the
    // root, but the answer is root/prints.
    EXPECT_EQ(dialog->_fileNames[0].toStdString(), (root / "prints").string());
    EXPECT_TRUE(fs::is_directory(root / "prints"));
    EXPECT_EQ(folders, std::vector<std::string>({"prints", "shoot"}));
    EXPECT_EQ(chosenFolder, "prints");
    EXPECT_EQ(refusal, "A file or folder with this name already exists.");
    EXPECT_TRUE(labelled);
    EXPECT_TRUE(pathShown);
}

} // namespace choosers_test
