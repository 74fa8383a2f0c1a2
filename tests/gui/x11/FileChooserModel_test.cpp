// The file chooser's model without a window: folders made, names confirmed, recent folders kept.

#include "gui/x11/ChoosersFixture.h"

#include <gtest/gtest.h>

namespace file_chooser_model_test {

using namespace oru;
using namespace oru::gui;
using namespace oru::test::choosers;
namespace fs = std::filesystem;
namespace pw = oru::platform::x11;
using text::FastString;

TEST(FileChooserModel, MakeFolderRefusesBadNamesAndSaysWhy)
{
    // The process id keeps runs that share the temporary directory apart, and the removal clears
    // what an earlier run with the same id may have left.
    const fs::path root = fs::temp_directory_path() / ("oru-chooser-mkdir-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "old");
    std::ofstream(root / "file.jpg") << "x";
    FileDialogRequest r;
    r.initialFolder = FastString(root.string());
    FileChooserModel m(r);
    // The cases run in order against one model and one folder: "new" is made by the first and must
    // be refused when it comes again. The 300 letters exceed the 255 bytes a name may have on the
    // usual file systems, so there the message ends in the system's own error text.
    struct Case
    {
        std::string name;
        std::string error; // empty: made
    } cases[] = {
        {"new", ""},
        {"  spaced  ", ""},
        {"", "Type a name for the new folder."},
        {"   ", "Type a name for the new folder."},
        {"old", "A file or folder with this name already exists."},
        {"file.jpg", "A file or folder with this name already exists."},
        {"new", "A file or folder with this name already exists."},
        {"..", "This name cannot be used for a folder."},
        {"a/b", "This name cannot be used for a folder."},
        {std::string(300, 'x'), "The folder cannot be created: File name too long"},
    };
    for (const Case& c : cases) {
        FastString error;
        // makeFolder returns true exactly for the cases that expect no error text.
        EXPECT_EQ(m.makeFolder(FastString(c.name), error), c.error.empty()) << c.name;
        EXPECT_EQ(error.toStdString(), c.error) << c.name;
    }
    EXPECT_TRUE(fs::is_directory(root / "new"));
    EXPECT_TRUE(fs::is_directory(root / "spaced"));
    // The same model lists the folders it made without being built again. The blanks around
    // "spaced" were cut off before the folder was made, and file.jpg is left out because it is no
    // folder.
    EXPECT_EQ(m.folders(), std::vector<FastString>({"new", "old", "spaced"}));
    fs::remove_all(root);
}

TEST(FileChooserModel, ConfirmResolvesNamesFoldersAndErrors)
{
    const fs::path root = fs::temp_directory_path() / ("oru-chooser-model-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "sub");
    std::ofstream(root / "a.jpg") << "x";
    std::ofstream(root / "b.jpg") << "x";
    FileDialogRequest open;
    open.filters = jpegAndTiff();
    open.initialFolder = FastString(root.string());
    open.multiSelect = true;
    FileChooserModel m(open);
    // Both are reused by the calls below, so a refusal has to empty the two paths that the first
    // call left behind.
    std::vector<FastString> paths;
    FastString error;

    using O = FileChooserModel::Outcome;
    // Several names are typed as quoted strings with blanks between them, and each one becomes a
    // path.
    EXPECT_EQ(m.confirm("\"a.jpg\" \"b.jpg\"", "", paths, error), O::Chosen);
    EXPECT_EQ(paths.size(), 2u);
    EXPECT_EQ(m.confirm("missing.jpg", "", paths, error), O::Invalid);
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(paths.empty());
    EXPECT_EQ(m.confirm("", "", paths, error), O::Invalid);
    // A typed folder is entered, not chosen.
    EXPECT_EQ(m.confirm("sub", "", paths, error), O::Navigate);
    EXPECT_EQ(m.folder().toStdString(), (root / "sub").string());
    // Names are resolved against the current folder, which is now "sub", so the result is a.jpg in
    // the root without any ".." in it. Choosing it does not change the folder: goUp still starts
    // from "sub".
    EXPECT_EQ(m.confirm("../a.jpg", "", paths, error), O::Chosen);
    ASSERT_EQ(paths.size(), 1u);
    EXPECT_EQ(paths[0].toStdString(), (root / "a.jpg").string());
    EXPECT_TRUE(m.goUp());
    EXPECT_EQ(m.folder().toStdString(), root.string());

    FileDialogRequest save = open;
    save.save = true;
    FileChooserModel s(save);
    // The name handed back is the one the file gets.
    EXPECT_EQ(s.confirm("new", "", paths, error), O::Chosen);
    EXPECT_EQ(paths[0].toStdString(), (root / "new.JPG").string());
    // Saving may name a file that does not exist yet, but its folder has to exist.
    EXPECT_EQ(s.confirm("nowhere/new", "", paths, error), O::Invalid);

    // The photograph's folder is offered among the places once it is known.
    auto hasPlace = [](const FileChooserModel& model, const std::string& path) {
        for (const FileChooserModel::Place& p : model.places())
            if (p.path.toStdString() == path)
                return true;
        return false;
    };
    EXPECT_FALSE(hasPlace(m, (root / "sub").string()));
    // This is static state shared by all models. The model m was built before the call and still
    // offers the folder, so places() looks it up when asked. The setting is put back afterwards
    // for the tests that follow.
    FileOpenDialog::setPhotographFolder(FastString((root / "sub").string()));
    EXPECT_TRUE(hasPlace(m, (root / "sub").string()));
    FileOpenDialog::setPhotographFolder(FastString());

    // An unreadable start falls back to a folder that can be read.
    FileDialogRequest lost = open;
    lost.initialFolder = "/nonexistent/oru";
    EXPECT_FALSE(FileChooserModel(lost).folder().empty());

    // Letter case does not matter, and a filter entry may be written with or without "*.". Only
    // the part after the last dot counts, so x.jpg.txt is no JPG, and a name without a dot has no
    // extension even if it reads "jpg".
    EXPECT_TRUE(FileChooserModel::matches("X.jpeg", {"", "JPG;JPEG"}));
    EXPECT_TRUE(FileChooserModel::matches("x.Tif", {"", "*.tif"}));
    EXPECT_FALSE(FileChooserModel::matches("x.jpg.txt", {"", "JPG"}));
    EXPECT_FALSE(FileChooserModel::matches("jpg", {"", "JPG"}));
    fs::remove_all(root);
}

TEST(FileChooserModel, NamesWhatStandsWhereAFileIsWanted)
{
    const fs::path root = fs::temp_directory_path() / ("oru-chooser-kinds-" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Every entry but one carries the .jpg extension without being a plain file, so the name alone
    // cannot decide. The kind is that of a link's target: dev.jpg counts as a device, loop.jpg
    // points to itself and gone.jpg to a name that is not there.
    fs::create_directories(root / "dir.jpg");
    std::ofstream(root / "ok.jpg") << "x";
    ASSERT_EQ(::mkfifo((root / "pipe.jpg").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", root / "dev.jpg");
    fs::create_symlink("loop.jpg", root / "loop.jpg");
    fs::create_symlink("nowhere.jpg", root / "gone.jpg");
    FileDialogRequest open;
    open.initialFolder = FastString(root.string());
    open.multiSelect = true;
    FileDialogRequest save = open;
    save.save = true;
    save.filters = {{"JPEG", "JPG;JPEG"}};
    struct Case
    {
        const char* typed;
        const char* opening; // the refusal; "" taken
        const char* saving;
    } cases[] = {
        {"pipe.jpg", "This is a pipe (FIFO), not a file: pipe.jpg",
         "This is a pipe (FIFO), not a file: pipe.jpg"},
        {"dev.jpg", "This is a device, not a file: dev.jpg", "This is a device, not a file: dev.jpg"},
        {"loop.jpg", "This link leads round in a loop: loop.jpg",
         "This link leads round in a loop: loop.jpg"},
        // Saving through a link that leads nowhere makes the file.
        {"gone.jpg", "This link points to nothing: gone.jpg", ""},
        {"missing.jpg", "The file does not exist: missing.jpg", ""},
        {"ok.jpg", "", ""},
        {"\"ok.jpg\" \"dir.jpg\"", "This is a folder, not a file: dir.jpg", ""},
    };
    FileChooserModel opening(open), saving(save);
    for (const Case& c : cases) {
        std::vector<FastString> paths;
        FastString error;
        // The outcome is not looked at, only the message. Both models write to the same error
        // string, so for gone.jpg the saving call also has to clear the text that the opening call
        // has just put there.
        opening.confirm(c.typed, "", paths, error);
        EXPECT_EQ(error.toStdString(), c.opening) << c.typed;
        saving.confirm(c.typed, "", paths, error);
        EXPECT_EQ(error.toStdString(), c.saving) << c.typed;
    }
    // Links are removed as links and not followed, so /dev/null stays untouched.
    fs::remove_all(root);
}

// A name's bytes are shown as any UTF-8 from outside is: each malformed sequence, up to the byte
// that breaks it, becomes one replacement character.
TEST(FileChooserModel, ShownNamesReplaceEachMalformedSequence)
{
    struct Case
    {
        std::string raw, shown;
    } cases[] = {
        {"plain.jpg", "plain.jpg"},
        {"Gr\xC3\xBCn.jpg", "Gr\xC3\xBCn.jpg"},
        {"caf\xE9.jpg", "caf\xEF\xBF\xBD.jpg"},
        // An overlong form and a surrogate are bad byte by byte; a sequence cut short is one.
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xED\xA0\x80x", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBDx"},
        {"a\xE2\x82", "a\xEF\xBF\xBD"},
        {"\xE2\x82.jpg", "\xEF\xBF\xBD.jpg"},
    };
    // In the last case E2 announces three bytes, 82 continues it and the dot breaks it: the two
    // bytes become one EF BF BD and the dot is kept. In ED A0 80 the A0 may not follow ED, so each
    // of the three bytes is replaced alone.
    for (const Case& c : cases)
        EXPECT_EQ(FileChooserModel::shownName(FastString(c.raw)).toStdString(), c.shown) << c.raw;
}

TEST(FileChooserModel, RecentFoldersOutliveTheRunThroughTheStore)
{
    const fs::path root = fs::temp_directory_path() / ("oru-chooser-recent-" + std::to_string(::getpid()));
    fs::create_directories(root / "a");
    fs::create_directories(root / "b");
    // Stands for the storage that outlasts a run. The callbacks share ownership of it, so it stays
    // valid as long as the installed store does.
    auto kept = std::make_shared<std::vector<FastString>>();
    const auto install = [kept] {
        FileOpenDialog::RecentFolderStore store;
        store.load = [kept] { return *kept; };
        store.save = [kept](const std::vector<FastString>& folders) { *kept = folders; };
        FileOpenDialog::setRecentFolderStore(store);
    };
    install();
    // The folder noted last comes first: after "a" and then "b" the store holds b, a.
    FileChooserModel::noteRecentFolder(FastString((root / "a").string()));
    FileChooserModel::noteRecentFolder(FastString((root / "b").string()));
    EXPECT_EQ(*kept, std::vector<FastString>(
                         {FastString((root / "b").string()), FastString((root / "a").string())}));
    // The next start reads them back and offers them among the places.
    install();
    EXPECT_EQ(FileChooserModel::recentFolders(), *kept);
    FileDialogRequest r;
    r.initialFolder = FastString(root.string());
    bool offered = false;
    for (const FileChooserModel::Place& p : FileChooserModel(r).places())
        offered = offered || p.path.toStdString() == (root / "a").string();
    EXPECT_TRUE(offered);
    // The store is static and would otherwise stay installed for later tests.
    FileOpenDialog::setRecentFolderStore({});
    fs::remove_all(root);
}


} // namespace file_chooser_model_test
