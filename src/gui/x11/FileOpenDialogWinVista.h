#pragma once
// The file dialog as the system's common item dialog shows it: built from a FileOpenDialogWin's
// settings, with file types, custom controls read back when the user confirms, and the typed name's
// extension kept in line with the chosen type. The dialog itself sits behind CommonItemDialog: the
// production one hands the request to the program's file chooser, tests script one.

#include "text/FastString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace oru::gui {

class FileOpenDialogWin;
struct FileFilter;

constexpr std::uint32_t FOS_PICKFOLDERS = 0x20;
constexpr std::uint32_t FOS_FORCEFILESYSTEM = 0x40;
constexpr std::uint32_t FOS_ALLOWMULTISELECT = 0x200;

class VistaDialogEventHandler;

// The custom controls of a dialog, by control identifier.
class FileDialogCustomize
{
public:
    virtual ~FileDialogCustomize();
    virtual bool startVisualGroup(std::uint32_t id, const std::u16string& label) = 0;
    virtual bool endVisualGroup() = 0;
    virtual bool addComboBox(std::uint32_t id) = 0;
    virtual bool addControlItem(std::uint32_t id, std::uint32_t item, const std::u16string& label) = 0;
    virtual bool setSelectedControlItem(std::uint32_t id, std::uint32_t item) = 0;
    virtual bool getSelectedControlItem(std::uint32_t id, std::uint32_t& item) = 0;
    virtual bool addText(std::uint32_t id, const std::u16string& text) = 0;
    virtual bool addEditBox(std::uint32_t id, const std::u16string& text) = 0;
    virtual bool getEditBoxText(std::uint32_t id, std::u16string& text) = 0;
    virtual bool addCheckButton(std::uint32_t id, const std::u16string& label, bool checked) = 0;
    virtual bool getCheckButtonState(std::uint32_t id, bool& checked) = 0;
};

// One showing of the system's file dialog, with the operations the dialog object uses.
class CommonItemDialog
{
public:
    virtual ~CommonItemDialog();
    virtual bool getOptions(std::uint32_t& options) = 0;
    virtual bool setOptions(std::uint32_t options) = 0;
    // (name, pattern) pairs such as ("JPEG", "*.JPG;*.JPEG").
    virtual bool setFileTypes(const std::vector<std::pair<std::u16string, std::u16string>>& types) = 0;
    virtual bool setFileTypeIndex(std::uint32_t index) = 0;
    virtual bool getFileTypeIndex(std::uint32_t& index) = 0;
    virtual bool setFileName(const std::u16string& name) = 0;
    virtual bool getFileName(std::u16string& name) = 0;
    virtual bool setFolder(const std::u16string& folder) = 0;
    // The dialog keeps the handler until it is unadvised.
    virtual bool advise(std::shared_ptr<VistaDialogEventHandler> handler, std::uint32_t& cookie) = 0;
    virtual bool unadvise(std::uint32_t cookie) = 0;
    // Null when the dialog takes no custom controls.
    virtual FileDialogCustomize* customize() = 0;
    // True when the user confirmed.
    virtual bool show(unsigned long owner) = 0;
    // The chosen items of an open dialog, and the one item of a save dialog (file-system paths).
    virtual bool getResults(std::vector<std::u16string>& paths) = 0;
    virtual bool getResult(std::u16string& path) = 0;
    // The same as the file system spells them: the program's own chooser keeps a name's bytes,
    // valid UTF-8 or not; others give getResults' or getResult's text.
    virtual bool resultPaths(bool save, std::vector<text::FastString>& paths);

    using Factory = std::function<std::unique_ptr<CommonItemDialog>(bool save)>;
    // Null goes back to the program's own chooser.
    static void setFactory(Factory factory);
    static std::unique_ptr<CommonItemDialog> create(bool save);
};

class FileOpenDialogWinVista
{
public:
    // Throws oru::Exception on a system without the dialog or without a parent dialog.
    explicit FileOpenDialogWinVista(FileOpenDialogWin* parent);

    static bool isSupported();
    // 1 when the user confirmed and the paths were stored, 2 when cancelled or failed.
    int show(bool save);
    FileOpenDialogWin* parent() const { return _parentDialog; }

    // "*.JPG;*.JPEG" from "JPG;JPEG": trimmed parts, "*." before parts of two characters or more.
    static std::u16string filterPattern(const text::FastString& extensions);
    // The text after the last "." of the last path component; empty when there is none.
    static text::FastString extensionOf(const text::FastString& name);
    // The name a save writes (FileOpenDialog::saveName) for the chosen type (1-based index; 0 gives
    // an empty result).
    static text::FastString adjustExtension(const text::FastString& name, const std::vector<FileFilter>& filters,
                                            std::uint32_t typeIndex);

private:
    void customize(CommonItemDialog& dialog);

    FileOpenDialogWin* _parentDialog;
};

// The dialog's event handler: reads the custom controls back when the user confirms and keeps the
// typed name's extension in line with the chosen type.
class VistaDialogEventHandler
{
public:
    explicit VistaDialogEventHandler(FileOpenDialogWinVista* dialog) : _dialog(dialog) {}

    void onFileOk(CommonItemDialog& dialog);
    void onTypeChange(CommonItemDialog& dialog);

private:
    FileOpenDialogWinVista* _dialog;
};

} // namespace oru::gui
