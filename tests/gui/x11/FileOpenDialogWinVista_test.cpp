/*
 * Tests the file dialog built on the common item dialog by replacing the system's dialog with a
 * scripted one. The fixture installs a factory that hands out a ScriptedDialog; this writes down
 * the types, names and controls it is given and, when shown, plays the user from the Script and
 * calls the event handler it was advised of. The results and control states are then read back
 * from the script into the FileOpenDialogWin under test. The static helpers for patterns and
 * extensions are checked directly, without a dialog.
 */
#include "exception/Exception.h"
#include "gui/x11/FileOpenDialogWin.h"
#include "gui/x11/FileOpenDialogWinVista.h"
#include "text/Utf.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <map>

using namespace oru;
using namespace oru::gui;

namespace {

std::string s8(const std::u16string& s)
{
    return text::fromWString(s).toStdString();
}

// The user, scripted: what the dialog was told, and what the user does before confirming.
struct Script
{
    bool confirm = true;
    std::vector<std::string> calls;
    std::vector<std::u16string> results;
    // Takes effect only together with a typedName, because show() applies both in the same step.
    std::uint32_t typeIndexChosen = 0;
    // This map and the next two are keyed by control id and read with operator[], so a control the
    // script does not mention reads as item 0, empty text or unchecked.
    std::map<std::uint32_t, std::uint32_t> comboChoice;
    std::map<std::uint32_t, std::u16string> editText;
    std::map<std::uint32_t, bool> checks;
    std::u16string typedName;
    bool save = false;
    std::uint32_t options = 0;
    std::u16string fileNameAfterTypeChange;
};

// Plays the dialog and its customisation interface in one object, so that the calls to both land
// in a single ordered list.
class ScriptedDialog : public CommonItemDialog, public FileDialogCustomize
{
public:
    ScriptedDialog(Script* s, bool save) : _s(s) { _s->save = save; }

    bool getOptions(std::uint32_t& o) override
    {
        o = 0;
        return true;
    }
    bool setOptions(std::uint32_t o) override
    {
        // Options are kept apart from the call list, which therefore holds only types, names and
        // controls. The initial folder is not recorded at all.
        _s->options = o;
        return true;
    }
    bool setFileTypes(const std::vector<std::pair<std::u16string, std::u16string>>& types) override
    {
        for (const auto& [n, p] : types)
            note("type " + s8(n) + " " + s8(p));
        return true;
    }
    bool setFileTypeIndex(std::uint32_t i) override
    {
        _typeIndex = i;
        return true;
    }
    bool getFileTypeIndex(std::uint32_t& i) override
    {
        i = _typeIndex;
        return true;
    }
    bool setFileName(const std::u16string& n) override
    {
        _name = n;
        note("name " + s8(n));
        return true;
    }
    bool getFileName(std::u16string& n) override
    {
        n = _name;
        return true;
    }
    bool setFolder(const std::u16string&) override { return true; }
    bool advise(std::shared_ptr<VistaDialogEventHandler> h, std::uint32_t& cookie) override
    {
        _handler = std::move(h);
        // An arbitrary value: unadvise() checks that the same one comes back.
        cookie = 7;
        return true;
    }
    bool unadvise(std::uint32_t cookie) override
    {
        EXPECT_EQ(cookie, 7u);
        _handler.reset();
        return true;
    }
    FileDialogCustomize* customize() override { return this; }
    bool show(unsigned long) override
    {
        // A cancelled dialog returns before any handler is called.
        if (!_s->confirm)
            return false;
        if (!_s->typedName.empty()) {
            // The name and the type are set before the handler runs, since it reads both from the
            // dialog. It may answer with setFileName(), which changes _name, so the copy for the
            // script is taken after the call.
            _name = _s->typedName;
            _typeIndex = _s->typeIndexChosen;
            _handler->onTypeChange(*this);
            _s->fileNameAfterTypeChange = _name;
        }
        _handler->onFileOk(*this);
        return true;
    }
    bool getResults(std::vector<std::u16string>& r) override
    {
        r = _s->results;
        return true;
    }
    bool getResult(std::u16string& r) override
    {
        // The script needs at least one result when a single file is confirmed.
        r = _s->results.front();
        return true;
    }

    bool startVisualGroup(std::uint32_t id, const std::u16string& l) override
    {
        return note("group " + std::to_string(id) + " " + s8(l));
    }
    bool endVisualGroup() override { return note("end"); }
    bool addComboBox(std::uint32_t id) override { return note("combo " + std::to_string(id)); }
    bool addControlItem(std::uint32_t id, std::uint32_t item, const std::u16string& l) override
    {
        return note("item " + std::to_string(id) + "." + std::to_string(item) + " " + s8(l));
    }
    bool setSelectedControlItem(std::uint32_t id, std::uint32_t item) override
    {
        return note("select " + std::to_string(id) + "." + std::to_string(item));
    }
    bool getSelectedControlItem(std::uint32_t id, std::uint32_t& item) override
    {
        item = _s->comboChoice[id];
        return true;
    }
    bool addText(std::uint32_t id, const std::u16string& t) override
    {
        return note("text " + std::to_string(id) + " " + s8(t));
    }
    bool addEditBox(std::uint32_t id, const std::u16string&) override
    {
        return note("edit " + std::to_string(id));
    }
    bool getEditBoxText(std::uint32_t id, std::u16string& t) override
    {
        t = _s->editText[id];
        return true;
    }
    bool addCheckButton(std::uint32_t id, const std::u16string& l, bool c) override
    {
        return note("check " + std::to_string(id) + " " + s8(l) + (c ? " on" : " off"));
    }
    bool getCheckButtonState(std::uint32_t id, bool& c) override
    {
        c = _s->checks[id];
        return true;
    }

private:
    // Returns true so that a method can record its call and report success in one expression.
    bool note(const std::string& call)
    {
        _s->calls.push_back(call);
        return true;
    }
    Script* _s;
    std::shared_ptr<VistaDialogEventHandler> _handler;
    std::uint32_t _typeIndex = 0;
    std::u16string _name;
};

class VistaDialogTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory is static, while the lambda refers to this fixture's script. TearDown has to
        // remove it before the fixture dies, or a later dialog would write into a destroyed
        // object.
        CommonItemDialog::setFactory([this](bool save) { return std::make_unique<ScriptedDialog>(&script, save); });
        dialog._filters = {{"JPEG", "JPG;JPEG"}, {"TIFF", "TIFF"}};
    }
    void TearDown() override { CommonItemDialog::setFactory(nullptr); }

    DialogControl control(int type, const char* label, std::vector<text::FastString> items = {})
    {
        DialogControl c;
        c.type = type;
        c.label = label;
        c.items = std::move(items);
        return c;
    }

    Script script;
    FileOpenDialogWin dialog{nullptr};
};

} // namespace

TEST(VistaDialog, PatternsFromExtensions)
{
    struct Case
    {
        const char* extensions;
        const char16_t* pattern;
    };
    // Blanks and tabs around a part are dropped, and "*." is not added twice. The semicolon at the
    // end of the long list stays, with no pattern after it.
    for (const Case& c : {Case{"JPG;JPEG", u"*.JPG;*.JPEG"},
                          Case{"JPG;JPEG;TIFF;TIF;tif;tiff;jpeg;jpg;", u"*.JPG;*.JPEG;*.TIFF;*.TIF;*.tif;*.tiff;*.jpeg;*.jpg;"},
                          Case{"*.png; x ;\tTIF", u"*.png;x;*.TIF"}, Case{"", u""}})
        EXPECT_EQ(FileOpenDialogWinVista::filterPattern(c.extensions), c.pattern) << c.extensions;
}

TEST(VistaDialog, ExtensionFollowsTheChosenType)
{
    // Type indices count from 1, so 1 is JPEG and 2 is All; 0 means no type and gives an empty
    // result. photo.tif stays under type 1 because the second filter lists tif, while photo.png
    // belongs to no filter and takes the chosen type's first extension, JPG.
    const std::vector<FileFilter> filters{{"JPEG", "JPG;JPEG"}, {"All", "JPG;JPEG;TIFF;TIF;tif;tiff;jpeg;jpg;"}};
    struct Case
    {
        const char* name;
        std::uint32_t type;
        const char* result;
    };
    // An extension of any of the dialog's types stays as typed, in any case.
    for (const Case& c : {Case{"photo", 1, "photo.JPG"}, Case{"photo.JPEG", 1, "photo.JPEG"},
                          Case{"photo.tif", 1, "photo.tif"}, Case{"photo.jpeg", 1, "photo.jpeg"},
                          Case{"photo.png", 1, "photo.JPG"}, Case{"photo.png", 2, "photo.JPG"},
                          Case{"photo.tif", 2, "photo.tif"}, Case{"/a/.profile", 1, "/a/.profile.JPG"},
                          Case{"dir.old\\photo", 1, "dir.old\\photo.JPG"}, Case{"photo", 0, ""}})
        EXPECT_EQ(FileOpenDialogWinVista::adjustExtension(c.name, filters, c.type), c.result) << c.name;

    // A dot that starts the file name or stands in a folder name begins no extension, whichever
    // slash separates the parts.
    for (const char* none : {"photo", ".profile", "dir.old\\photo", "dir.old/photo", "a/.x"})
        EXPECT_EQ(FileOpenDialogWinVista::extensionOf(none), "") << none;
    EXPECT_EQ(FileOpenDialogWinVista::extensionOf("photo.tif"), "tif");

    // The recorder has to exist before the call that asserts. Index 3 with two filters is past the
    // end: one assertion is raised and the result is empty.
    test::AssertionRecorder asserts;
    EXPECT_EQ(FileOpenDialogWinVista::adjustExtension("photo", filters, 3), "");
    EXPECT_EQ(asserts.countOf("\"filters.size() >= typeIndex\""), 1u);
}

TEST_F(VistaDialogTest, OpenBuildsTypesAndControlsAndReadsThemBack)
{
    dialog._multiSelect = true;
    dialog._controls = {control(DialogControl::ComboBox, "Format", {"JPEG", "TIFF"}),
                        control(DialogControl::ComboBox, "Depth", {"8", "16"}),
                        control(DialogControl::EditField, "Name"), control(DialogControl::CheckBox, "Open after")};
    script.results = {u"/in/a.jpg", u"/in/b.tif"};
    // The ids are positions in _controls: combo 0 is set to its second item and combo 1 to its
    // first.
    script.comboChoice = {{0, 1}, {1, 0}};
    script.editText = {{2, u"Grün"}};
    script.checks = {{3, true}};
    EXPECT_EQ(dialog.showOpenDialog(), FileOpenDialog::Confirmed);
    EXPECT_FALSE(script.save);
    EXPECT_EQ(script.options, FOS_FORCEFILESYSTEM | FOS_ALLOWMULTISELECT);
    // Group and text labels use 1000 plus the control's position, so they cannot collide with the
    // control ids 0 to 3. A combo box sits in a group that carries its label, an edit field
    // follows a text line, and a check box shows its own label.
    EXPECT_EQ(script.calls, (std::vector<std::string>{
                                "type JPEG *.JPG;*.JPEG", "type TIFF *.TIFF", "group 1000 Format", "combo 0",
                                "item 0.0 JPEG", "item 0.1 TIFF", "select 0.0", "end", "group 1001 Depth", "combo 1",
                                "item 1.0 8", "item 1.1 16", "select 1.0", "end", "text 1002 Name", "edit 2",
                                "check 3 Open after off"}));
    EXPECT_EQ(dialog._fileNames, (std::vector<text::FastString>{"/in/a.jpg", "/in/b.tif"}));
    // Item 1 of combo 0 comes back both as the index and as that item's text.
    EXPECT_EQ(dialog._controls[0].value, 1);
    EXPECT_EQ(dialog._controls[0].text, "TIFF");
    EXPECT_EQ(dialog._controls[2].text, "Grün");
    EXPECT_TRUE(dialog._controls[3].checked);
}

// Names left from an earlier run are emptied even when the user cancels, but the controls are read
// back only after a confirmation.
TEST_F(VistaDialogTest, CancelLeavesControlsAndEmptiesResults)
{
    dialog._controls = {control(DialogControl::EditField, "Name")};
    dialog._controls[0].text = "before";
    dialog._fileNames = {"/old.jpg"};
    script.confirm = false;
    EXPECT_EQ(dialog.showOpenDialog(), FileOpenDialog::Cancelled);
    EXPECT_TRUE(dialog._fileNames.empty());
    EXPECT_EQ(dialog._controls[0].text, "before");
}

TEST_F(VistaDialogTest, SaveTakesTheChosenTypesExtension)
{
    dialog._multiSelect = true;
    dialog.setInitialPath("/out/photo.jpg");
    // The name returned has no extension, as if the system had ignored the field, so the path is
    // completed from the chosen type after the dialog closes.
    script.results = {u"/out/photo"};
    script.typedName = u"photo.jpg";
    script.typeIndexChosen = 2;
    dialog.showSaveDialog();
    EXPECT_TRUE(script.save);
    // Multi-select means nothing to a save dialog.
    EXPECT_EQ(script.options, FOS_FORCEFILESYSTEM);
    // Changing the type replaces the extension outright: photo.jpg becomes photo.TIFF, although
    // jpg is also one of the dialog's types.
    EXPECT_EQ(script.calls.back(), "name photo.TIFF");
    EXPECT_EQ(script.fileNameAfterTypeChange, u"photo.TIFF");
    EXPECT_EQ(dialog._fileNames, std::vector<text::FastString>{"/out/photo.TIFF"});
}

TEST_F(VistaDialogTest, FolderSaveOpensAFolderPickerWithoutAdjustment)
{
    dialog._mode = FileOpenDialog::FOD_FOLDER;
    script.results = {u"/out/export.d"};
    dialog.showSaveDialog();
    // Choosing a folder to save into uses an open dialog. It gets no types and no name, and the .d
    // of the result stays although no filter knows it.
    EXPECT_FALSE(script.save);
    EXPECT_EQ(script.options, FOS_FORCEFILESYSTEM | FOS_PICKFOLDERS);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_EQ(dialog._fileNames, std::vector<text::FastString>{"/out/export.d"});
}

TEST(VistaDialog, NeedsAParent)
{
    test::AssertionRecorder asserts;
    try {
        FileOpenDialogWinVista vista(nullptr);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "FileOpenDialogWinVista parent pointer is NULL");
    }
    // A missing parent is reported twice over, by one assertion and by the exception.
    EXPECT_EQ(asserts.countOf("\"_parentDialog\""), 1u);
    EXPECT_TRUE(FileOpenDialogWinVista::isSupported());
}
