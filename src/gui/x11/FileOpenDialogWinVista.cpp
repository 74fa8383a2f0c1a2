/*
 * Runs a file dialog through the CommonItemDialog interface and writes the result into the parent
 * FileOpenDialogWin. show() sets options, file types, folder and controls on the object from
 * create(), shows it, then reads the paths back; control values return earlier, through onFileOk.
 * Without a factory the object is a ChooserItemDialog, which stores the settings and sends them as
 * one request to FileOpenDialogWin::runChooser. A control's id is its index in the parent's
 * _controls, and customize() and onFileOk both depend on that. File type indexes count from 1 here
 * but from 0 in FileDialogAnswer.
 */
#include "gui/x11/FileOpenDialogWinVista.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "exception/Exception.h"
#include "filesystem/FSOperations.h"
#include "gui/x11/FileOpenDialogWin.h"
#include "gui/x11/WindowWin32.h"
#include "text/Utf.h"

#include <map>
#include <mutex>

namespace oru::gui {

namespace {

// Splits at semicolons and trims spaces and tabs: "*.png; *.jpg" gives "*.png" and "*.jpg". Empty
// parts are kept, so an empty string gives one empty part and "a;;b" gives three.
std::vector<std::string> splitTrimmed(const text::FastString& extensions)
{
    std::vector<std::string> parts;
    const std::string s = extensions.toStdString();
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = s.find(';', at);
        std::string part = s.substr(at, end == std::string::npos ? std::string::npos : end - at);
        const std::size_t first = part.find_first_not_of(" \t");
        const std::size_t last = part.find_last_not_of(" \t");
        // A blank part has no first character to keep; passing npos to substr would throw, so it
        // becomes an empty string.
        parts.push_back(first == std::string::npos ? std::string() : part.substr(first, last - first + 1));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return parts;
}

// The dialog interface speaks UTF-16 while the parent's fields are FastString; this and utf8()
// convert at that border.
std::u16string u16(const text::FastString& s)
{
    return text::toWString(s);
}

text::FastString utf8(const std::u16string& s)
{
    return text::fromWString(s);
}

std::mutex s_factoryMutex;
CommonItemDialog::Factory s_factory;

// The dialog of the program's own chooser (the desktop portal or our own): it collects what the
// dialog object sets and hands it over as one request when shown.
class ChooserItemDialog : public CommonItemDialog, public FileDialogCustomize
{
public:
    explicit ChooserItemDialog(bool save) : _save(save) {}

    bool getOptions(std::uint32_t& options) override
    {
        options = _options;
        return true;
    }
    bool setOptions(std::uint32_t options) override
    {
        _options = options;
        return true;
    }
    bool setFileTypes(const std::vector<std::pair<std::u16string, std::u16string>>& types) override
    {
        _filters.clear();
        for (const auto& [name, pattern] : types) {
            // The chooser takes extensions without "*.".
            std::string exts;
            for (const std::string& part : splitTrimmed(utf8(pattern))) {
                if (!exts.empty())
                    exts += ';';
                // Undoes what filterPattern adds: "*.png;*.jpg" becomes "png;jpg", and "*.*"
                // becomes "*".
                exts += part.compare(0, 2, "*.") == 0 ? part.substr(2) : part;
            }
            _filters.push_back(FileFilter{utf8(name), text::FastString(exts)});
        }
        return true;
    }
    bool setFileTypeIndex(std::uint32_t index) override
    {
        _typeIndex = index;
        return true;
    }
    bool getFileTypeIndex(std::uint32_t& index) override
    {
        index = _typeIndex;
        return true;
    }
    bool setFileName(const std::u16string& name) override
    {
        _fileName = name;
        return true;
    }
    bool getFileName(std::u16string& name) override
    {
        name = _fileName;
        return true;
    }
    bool setFolder(const std::u16string& folder) override
    {
        _folder = folder;
        return true;
    }
    bool advise(std::shared_ptr<VistaDialogEventHandler> handler, std::uint32_t& cookie) override
    {
        // There is room for one handler, so a second call replaces the first. That is why the
        // cookie is a constant and unadvise ignores its argument.
        _handler = std::move(handler);
        cookie = 1;
        return true;
    }
    bool unadvise(std::uint32_t) override
    {
        _handler.reset();
        return true;
    }
    FileDialogCustomize* customize() override { return this; }

    // Everything must be set before this call, since the request is a snapshot of the fields. On a
    // cancel or failure it returns before touching _paths, _typeIndex or _controls, and the
    // handler is not called.
    bool show(unsigned long owner) override
    {
        FileDialogRequest request;
        request.save = _save;
        request.mode = (_options & FOS_PICKFOLDERS) ? FileOpenDialog::FOD_FOLDER : FileOpenDialog::FOD_FILE;
        request.multiSelect = (_options & FOS_ALLOWMULTISELECT) != 0;
        // As the desktop's dialogs do: a folder can be made where a file is saved or a folder chosen.
        request.allowNewFolder = _save || (_options & FOS_PICKFOLDERS) != 0;
        request.filters = _filters;
        request.initialFolder = utf8(_folder);
        request.initialName = utf8(_fileName);
        // The map iterates by ascending id, and the ids are the parent's indexes, so the chooser
        // gets the controls in the parent's order. The answer is read back below in the same
        // order.
        for (const auto& [id, c] : _controls)
            request.controls.push_back(c);
        request.owner = owner;
        FileDialogAnswer answer;
        if (!FileOpenDialogWin::runChooser(request, answer) || answer.paths.empty())
            return false;
        _paths = answer.paths;
        // The answer counts filters from 0 and this interface from 1, so filter 0 is stored as 1.
        // adjustExtension takes the 1 off again.
        _typeIndex = std::uint32_t(answer.filterIndex) + 1;
        // This must come before onFileOk, which reads the values out of _controls. If the counts
        // differ the positions cannot be matched, and the values set before showing stay.
        if (answer.controls.size() == _controls.size()) {
            std::size_t i = 0;
            for (auto& [id, c] : _controls)
                c = answer.controls[i++];
        }
        // The user confirmed: the handler reads the controls before the dialog closes.
        if (_handler)
            _handler->onFileOk(*this);
        return true;
    }
    // Succeeds with an empty list when nothing was chosen, unlike getResult and resultPaths, which
    // return false then.
    bool getResults(std::vector<std::u16string>& paths) override
    {
        paths.clear();
        for (const text::FastString& p : _paths)
            paths.push_back(u16(p));
        return true;
    }
    bool getResult(std::u16string& path) override
    {
        if (_paths.empty())
            return false;
        path = u16(_paths.front());
        return true;
    }
    // Returns the chooser's paths exactly as they were answered, without the trip through UTF-16
    // that the base version makes. A save takes the first path only.
    bool resultPaths(bool save, std::vector<text::FastString>& paths) override
    {
        if (_paths.empty())
            return false;
        paths = save ? std::vector<text::FastString>{_paths.front()} : _paths;
        return true;
    }

    // The label is remembered until endVisualGroup and becomes the caption of a combo box added in
    // between; the group id is not used.
    bool startVisualGroup(std::uint32_t, const std::u16string& label) override
    {
        _groupLabel = utf8(label);
        return true;
    }
    bool endVisualGroup() override
    {
        _groupLabel = text::FastString();
        return true;
    }
    bool addComboBox(std::uint32_t id) override
    {
        DialogControl& c = _controls[id];
        c.type = DialogControl::ComboBox;
        c.label = _groupLabel;
        return true;
    }
    // The item id is ignored and the position in the list stands for it. Items must therefore be
    // added in order from 0, as customize() does, or the selected index would name another item.
    bool addControlItem(std::uint32_t id, std::uint32_t, const std::u16string& label) override
    {
        _controls[id].items.push_back(utf8(label));
        return true;
    }
    bool setSelectedControlItem(std::uint32_t id, std::uint32_t item) override
    {
        _controls[id].value = int(item);
        return true;
    }
    // Ask only for ids that were added before: operator[] creates a missing entry, which would
    // also change the count that show() compares with the answer.
    bool getSelectedControlItem(std::uint32_t id, std::uint32_t& item) override
    {
        item = std::uint32_t(_controls[id].value);
        return true;
    }
    // The text is held for the addEditBox that follows and becomes its label, so the label has to
    // be added first.
    bool addText(std::uint32_t, const std::u16string& text) override
    {
        _textLabel = utf8(text);
        return true;
    }
    bool addEditBox(std::uint32_t id, const std::u16string& text) override
    {
        DialogControl& c = _controls[id];
        c.type = DialogControl::EditField;
        c.label = _textLabel;
        c.text = utf8(text);
        return true;
    }
    bool getEditBoxText(std::uint32_t id, std::u16string& text) override
    {
        text = u16(_controls[id].text);
        return true;
    }
    bool addCheckButton(std::uint32_t id, const std::u16string& label, bool checked) override
    {
        DialogControl& c = _controls[id];
        c.type = DialogControl::CheckBox;
        c.label = utf8(label);
        c.checked = checked;
        return true;
    }
    bool getCheckButtonState(std::uint32_t id, bool& checked) override
    {
        checked = _controls[id].checked;
        return true;
    }

private:
    bool _save;
    std::uint32_t _options = 0;
    std::vector<FileFilter> _filters;
    // Counts from 1; 0 means that no type has been set.
    std::uint32_t _typeIndex = 0;
    std::u16string _fileName;
    std::u16string _folder;
    std::shared_ptr<VistaDialogEventHandler> _handler;
    // Keyed by control id. The sorted order is relied on when the request is built and the answer
    // read back.
    std::map<std::uint32_t, DialogControl> _controls;
    text::FastString _groupLabel;
    text::FastString _textLabel;
    // Filled by a confirmed show(); empty before that, which getResult and resultPaths report as
    // failure.
    std::vector<text::FastString> _paths;
};

} // namespace

FileDialogCustomize::~FileDialogCustomize() = default;
CommonItemDialog::~CommonItemDialog() = default;

// Applies to dialogs created from now on; an empty factory brings back ChooserItemDialog.
void CommonItemDialog::setFactory(Factory factory)
{
    std::lock_guard<std::mutex> lock(s_factoryMutex);
    s_factory = std::move(factory);
}

std::unique_ptr<CommonItemDialog> CommonItemDialog::create(bool save)
{
    Factory f;
    {
        // The factory is copied under the lock and called after it is released, so a factory that
        // calls setFactory itself does not deadlock.
        std::lock_guard<std::mutex> lock(s_factoryMutex);
        f = s_factory;
    }
    if (f)
        return f(save);
    return std::make_unique<ChooserItemDialog>(save);
}

// The general version, for dialogs that give their results in UTF-16. Saving asks for the single
// result and opening for the list; on failure the caller's vector is left empty.
bool CommonItemDialog::resultPaths(bool save, std::vector<text::FastString>& paths)
{
    paths.clear();
    std::vector<std::u16string> items;
    if (!save) {
        if (!getResults(items))
            return false;
    } else {
        std::u16string one;
        if (!getResult(one))
            return false;
        items.push_back(one);
    }
    for (const std::u16string& item : items)
        paths.push_back(utf8(item));
    return true;
}

bool FileOpenDialogWinVista::isSupported()
{
    // The chooser behind the dialog is always there (the portal, else the program's own).
    return true;
}

// The later steps use the parent without testing it first, so a null parent is refused here with
// an exception. The object keeps the pointer and the parent has to outlive it.
FileOpenDialogWinVista::FileOpenDialogWinVista(FileOpenDialogWin* parent) : _parentDialog(parent)
{
    if (!isSupported()) {
        ORU_ASSERT(isSupported());
        throw Exception("Check the Support for new Dialogs before creating this object");
    }
    if (!_parentDialog) {
        ORU_ASSERT(_parentDialog);
        throw Exception("FileOpenDialogWinVista parent pointer is NULL");
    }
}

// Gives each extension the "*." form: "png; *.jpg" becomes "*.png;*.jpg". The size check leaves a
// lone "*" as it is.
std::u16string FileOpenDialogWinVista::filterPattern(const text::FastString& extensions)
{
    std::string pattern;
    for (const std::string& part : splitTrimmed(extensions)) {
        if (!pattern.empty())
            pattern += ';';
        pattern += part.size() >= 2 && part.compare(0, 2, "*.") != 0 ? "*." + part : part;
    }
    return u16(text::FastString(pattern));
}

// The text after the last dot of the last path component, without the dot: "a/b.tar.gz" gives
// "gz". In "dir.d/file" the dot lies before the slash, so there is no extension, and neither is
// there one in ".profile", whose only dot starts the name.
text::FastString FileOpenDialogWinVista::extensionOf(const text::FastString& name)
{
    const std::string s = name.toStdString();
    const std::size_t slash = s.find_last_of("/\\");
    const std::size_t dot = s.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == 0 ||
        (slash != std::string::npos && dot == slash + 1))
        return {};
    return text::FastString(s.substr(dot + 1));
}

// An empty result tells show() to leave the path unchanged. That is the answer for index 0, no
// type, and for an index beyond the filters. Otherwise the index is moved to base 0, so type 2
// uses filters[1].
text::FastString FileOpenDialogWinVista::adjustExtension(const text::FastString& name,
                                                         const std::vector<FileFilter>& filters,
                                                         std::uint32_t typeIndex)
{
    if (typeIndex == 0)
        return {};
    ORU_ASSERT(filters.size() >= typeIndex);
    if (filters.size() < typeIndex)
        return {};
    return FileOpenDialog::saveName(name, filters, typeIndex - 1);
}

// Adds the parent's controls to the dialog with their index as id, the same numbering onFileOk
// uses to read them. A dialog without customization is shown without them.
void FileOpenDialogWinVista::customize(CommonItemDialog& dialog)
{
    FileDialogCustomize* c = dialog.customize();
    if (!c)
        return;
    const std::vector<DialogControl> controls = _parentDialog->_controls;
    // Groups and edit labels need ids of their own. Counting from 1000 keeps them clear of the
    // control ids for up to 1000 controls.
    std::uint32_t group = 1000;
    for (std::uint32_t i = 0; i < controls.size(); ++i) {
        const DialogControl& r = controls[i];
        switch (r.type) {
        case DialogControl::ComboBox:
            // The group comes first because a combo box takes no label itself; ChooserItemDialog
            // takes it from the open group.
            c->startVisualGroup(group, u16(r.label));
            c->addComboBox(i);
            for (std::uint32_t j = 0; j < r.items.size(); ++j)
                c->addControlItem(i, j, u16(r.items[j]));
            // The first item is selected at first, whatever the record says.
            c->setSelectedControlItem(i, 0);
            c->endVisualGroup();
            ++group;
            break;
        case DialogControl::EditField:
            c->addText(group, u16(r.label));
            c->addEditBox(i, std::u16string());
            ++group;
            break;
        case DialogControl::CheckBox:
            // A check box carries its own label, so it uses up no group id.
            c->addCheckButton(i, u16(r.label), r.checked);
            break;
        case DialogControl::Slider:
            ORU_LOG(debug::LogDebug, "Slider is not supported by Vista Dialog");
            ORU_ASSERT(0);
            break;
        default:
            ORU_ASSERT(0);
            break;
        }
    }
}

// Clears the old names first, so a cancelled run leaves the parent with none. The dialog is set
// up, shown and read in that order, and _fileNames is assigned only once the paths are final.
int FileOpenDialogWinVista::show(bool save)
{
    FileOpenDialogWin& p = *_parentDialog;
    p._fileNames.clear();
    const bool folder = p._mode == FileOpenDialog::FOD_FOLDER;
    // Saving into a folder runs as a plain folder choice, so the proposed name, the single result
    // and the extension step below do not apply to it.
    const bool saveDialog = save && !folder;
    std::unique_ptr<CommonItemDialog> dialog = CommonItemDialog::create(saveDialog);
    if (!dialog)
        return FileOpenDialog::Cancelled;
    const auto handler = std::make_shared<VistaDialogEventHandler>(this);
    std::uint32_t cookie = 0;
    const bool advised = dialog->advise(handler, cookie);
    // Every return after advise goes through here, so that the dialog lets go of the handler,
    // which points back to this object.
    auto finish = [&](int result) {
        if (advised)
            dialog->unadvise(cookie);
        return result;
    };
    std::uint32_t options = 0;
    // The flags are added to the options the dialog already has, so its own defaults survive.
    if (!dialog->getOptions(options))
        return finish(FileOpenDialog::Cancelled);
    options |= FOS_FORCEFILESYSTEM;
    if (p._multiSelect && !saveDialog)
        options |= FOS_ALLOWMULTISELECT;
    if (folder)
        options |= FOS_PICKFOLDERS;
    if (p._mode == FileOpenDialog::FOD_FILE) {
        std::vector<std::pair<std::u16string, std::u16string>> types;
        for (const FileFilter& f : p._filters)
            types.emplace_back(u16(f.description), filterPattern(f.patterns));
        dialog->setFileTypes(types);
        // Types count from 1, so this selects the first filter.
        dialog->setFileTypeIndex(1);
    }
    if (saveDialog && p._mode == FileOpenDialog::FOD_FILE && !p._initialPath.empty())
        dialog->setFileName(u16(filesystem::fileName(p._initialPath)));
    // The dialog starts where the caller's path points.
    if (!p._initialPath.empty())
        dialog->setFolder(u16(saveDialog ? filesystem::parentPath(p._initialPath) : p.initialFolder()));
    dialog->setOptions(options);
    if (!p._controls.empty())
        customize(*dialog);
    WindowWin32* owner = p.owner();
    // With ChooserItemDialog a confirmed run calls onFileOk inside this call, so the parent's
    // _controls already hold the user's values when it returns.
    if (!dialog->show(owner ? owner->handle() : 0))
        return finish(FileOpenDialog::Cancelled);
    std::vector<text::FastString> paths;
    if (!dialog->resultPaths(saveDialog, paths))
        return finish(FileOpenDialog::Cancelled);
    // Stays 0 if the dialog cannot tell the type, and adjustExtension then leaves the path alone.
    std::uint32_t typeIndex = 0;
    if (saveDialog)
        dialog->getFileTypeIndex(typeIndex);
    for (text::FastString& path : paths) {
        if (saveDialog) {
            const text::FastString adjusted = adjustExtension(path, p._filters, typeIndex);
            // Without a chosen type there is nothing to adjust.
            if (!adjusted.empty())
                path = adjusted;
        }
    }
    p._fileNames = paths;
    return finish(FileOpenDialog::Confirmed);
}

// Copies the user's values from the dialog into the parent's records. It works on a copy and
// assigns it at the end, so labels, items and order are kept while the values change.
void VistaDialogEventHandler::onFileOk(CommonItemDialog& dialog)
{
    if (!_dialog->parent()) {
        ORU_ASSERT(_dialog->parent());
        return;
    }
    std::vector<DialogControl> records = _dialog->parent()->_controls;
    FileDialogCustomize* c = dialog.customize();
    if (records.empty() || !c)
        return;
    for (std::uint32_t i = 0; i < records.size(); ++i) {
        DialogControl& r = records[i];
        switch (r.type) {
        case DialogControl::ComboBox: {
            // Item 0 stands if the dialog does not fill it in.
            std::uint32_t item = 0;
            c->getSelectedControlItem(i, item);
            r.value = int(item);
            // With three items the valid indexes are 0 to 2. A higher one is reported and leaves
            // the text empty, while value keeps the index as read.
            if (item < r.items.size()) {
                r.text = r.items[item];
            } else {
                ::oru::assertionFailed(ORU_ASSERT_TEXT(inputs.size() > item));
                r.text = text::FastString();
            }
            break;
        }
        case DialogControl::EditField: {
            std::u16string t;
            c->getEditBoxText(i, t);
            r.text = utf8(t);
            break;
        }
        case DialogControl::CheckBox: {
            bool checked = false;
            c->getCheckButtonState(i, checked);
            r.checked = checked;
            break;
        }
        case DialogControl::Slider:
            ORU_LOG(debug::LogDebug, "Slider is not supported by Vista Dialog");
            ORU_ASSERT(0);
            break;
        default:
            ORU_ASSERT(0);
            break;
        }
    }
    _dialog->parent()->_controls = records;
}

// Renames the typed file when the user picks another type. It does nothing while the name is
// empty, since there is no extension to change.
void VistaDialogEventHandler::onTypeChange(CommonItemDialog& dialog)
{
    std::u16string name;
    dialog.getFileName(name);
    if (name.empty() || !_dialog->parent())
        return;
    std::uint32_t index = 0;
    dialog.getFileTypeIndex(index);
    const std::vector<FileFilter>& filters = _dialog->parent()->_filters;
    // The index counts from 1: with three filters 1 to 3 are valid and 3 means filters[2]. Index 0
    // would wrap around in the subtraction below.
    if (index == 0 || index > filters.size())
        return;
    // Another type chosen: the name takes that type's extension, whatever it had.
    const text::FastString renamed =
        FileOpenDialog::typeChangeName(utf8(name), FileOpenDialog::saveExtension(filters[index - 1]));
    // The name is set only when it differs, so an unchanged one is not written back to the dialog.
    if (renamed != utf8(name))
        dialog.setFileName(u16(renamed));
}

} // namespace oru::gui
