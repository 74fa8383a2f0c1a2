#pragma once
// The file dialog on this platform. Every run goes to a chooser backend: the one installed (a
// scripted one in tests), else the desktop portal's file chooser where the session bus has one and
// the request needs no controls of our own, else the toolkit's own chooser drawn with our widgets.

#include "gui/FileOpenDialog.h"

#include <memory>

namespace oru::gui {

class WindowWin32;

// What a run asks of the chooser.
struct FileDialogRequest
{
    bool save = false;
    int mode = FileOpenDialog::FOD_FILE;
    bool multiSelect = false;
    bool allowNewFolder = false;
    std::vector<FileFilter> filters;
    // Where the chooser starts, and the name it proposes when saving.
    text::FastString initialFolder;
    text::FastString initialName;
    std::vector<DialogControl> controls;
    // The owner's X window, 0 for none.
    unsigned long owner = 0;
};

struct FileDialogAnswer
{
    std::vector<text::FastString> paths;
    // The type the user had chosen (index into the filters).
    int filterIndex = 0;
    // The controls with the user's values.
    std::vector<DialogControl> controls;
    // The chooser's error code when it failed (0 for a plain cancel).
    int errorCode = 0;
};

class FileDialogBackend
{
public:
    virtual ~FileDialogBackend();
    // Whether this chooser can show the request (a portal cannot show our own controls).
    virtual bool canShow(const FileDialogRequest& request) const = 0;
    // Runs the chooser modally; true when the user confirmed a choice.
    virtual bool run(const FileDialogRequest& request, FileDialogAnswer& answer) = 0;
};

class FileOpenDialogWin : public FileOpenDialog
{
public:
    explicit FileOpenDialogWin(WindowWin32* owner);

    using FileOpenDialog::showOpenDialog;
    using FileOpenDialog::showSaveDialog;
    int showOpenDialog() override;
    void showSaveDialog() override;

    // The chooser of every file dialog from now on; null goes back to the desktop's.
    static void setBackend(std::shared_ptr<FileDialogBackend> backend);
    // Inserts the "Format" combo box of the filters' descriptions as the first control.
    void addFormatControl();

    WindowWin32* owner() const { return _owner; }
    // The folder a chooser starts in: the initial path when it is a folder, else its parent.
    text::FastString initialFolder() const;
    // Runs the installed chooser, else the desktop's; false (with the failure logged) when no
    // chooser can show the request or the user cancelled.
    static bool runChooser(const FileDialogRequest& request, FileDialogAnswer& answer);

private:
    FileDialogRequest makeRequest(bool save) const;
    // False (with the dialog's failure logged) when no chooser can show the request.
    bool runBackend(const FileDialogRequest& request, FileDialogAnswer& answer);

    WindowWin32* _owner;
};

} // namespace oru::gui
