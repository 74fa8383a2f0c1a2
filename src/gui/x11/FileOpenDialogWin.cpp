/*
 * Turns a dialog's settings into a FileDialogRequest, finds a backend that can show it and copies
 * the answer into _fileNames and _controls. Both show methods hand the run to
 * FileOpenDialogWinVista when it reports support, and otherwise build and run the request here.
 * Either way the run can end in the static runChooser, which prefers the installed backend, then
 * the portal, then FileChooserX11. The installed backend is shared by the whole process and
 * guarded by s_backendMutex.
 */
#include "gui/x11/FileOpenDialogWin.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "gui/x11/FileChooserX11.h"
#include "gui/x11/FileOpenDialogWinVista.h"
#include "gui/x11/PortalFileChooser.h"
#include "gui/x11/WindowWin32.h"
#include "i18n/Translate.h"

#include <mutex>

namespace oru::gui {

namespace {

std::mutex s_backendMutex;
std::shared_ptr<FileDialogBackend> s_backend;

// Returns its own share of the backend, so a run keeps it alive even if setBackend replaces it
// meanwhile, and the mutex is not held while a modal chooser is open.
std::shared_ptr<FileDialogBackend> installedBackend()
{
    std::lock_guard<std::mutex> lock(s_backendMutex);
    return s_backend;
}

// The folder a run starts in: the initial path itself when it is a folder, else its parent.
text::FastString initialFolderOf(const text::FastString& initialPath)
{
    if (initialPath.empty())
        return {};
    // isDirectory may throw; the path then counts as no folder and the parent is used.
    try {
        if (filesystem::isDirectory(initialPath))
            return initialPath;
    } catch (const std::exception&) {
    }
    return filesystem::parentPath(initialPath);
}

} // namespace

FileDialogBackend::~FileDialogBackend() = default;

FileOpenDialogWin::FileOpenDialogWin(WindowWin32* owner) : _owner(owner) {}

void FileOpenDialogWin::setBackend(std::shared_ptr<FileDialogBackend> backend)
{
    std::lock_guard<std::mutex> lock(s_backendMutex);
    s_backend = std::move(backend);
}

FileDialogRequest FileOpenDialogWin::makeRequest(bool save) const
{
    FileDialogRequest r;
    r.save = save;
    r.mode = _mode;
    // A save run answers one name, so multi-select is dropped there.
    r.multiSelect = !save && _multiSelect;
    r.allowNewFolder = _allowNewFolder;
    r.filters = _filters;
    r.controls = _controls;
    r.owner = _owner ? _owner->handle() : 0;
    // The test is for FOD_FILE exactly. A save in another mode takes the else branch, which leaves
    // initialName empty.
    if (save && _mode == FOD_FILE) {
        // The save chooser opens in the initial path's folder with its name proposed.
        r.initialFolder = filesystem::parentPath(_initialPath);
        r.initialName = filesystem::fileName(_initialPath);
    } else {
        r.initialFolder = initialFolderOf(_initialPath);
    }
    return r;
}

text::FastString FileOpenDialogWin::initialFolder() const
{
    return initialFolderOf(_initialPath);
}

bool FileOpenDialogWin::runChooser(const FileDialogRequest& request, FileDialogAnswer& answer)
{
    std::shared_ptr<FileDialogBackend> backend = installedBackend();
    if (!backend) {
        backend = PortalFileChooser::available();
        // Without a portal, or for controls the portal cannot show, the toolkit's own chooser.
        if (!backend || !backend->canShow(request))
            backend = std::make_shared<FileChooserX11>();
    }
    // An installed backend that refuses the request is not replaced by another chooser. The run
    // ends with errorCode -1, which sets it apart from the 0 of a plain cancel.
    if (!backend->canShow(request)) {
        ORU_LOG(debug::LogError, "No file chooser can show this dialog");
        answer.errorCode = -1;
        return false;
    }
    return backend->run(request, answer);
}

bool FileOpenDialogWin::runBackend(const FileDialogRequest& request, FileDialogAnswer& answer)
{
    return runChooser(request, answer);
}

int FileOpenDialogWin::showOpenDialog()
{
    if (FileOpenDialogWinVista::isSupported()) {
        ORU_ASSERT(mode() != (FOD_FOLDER | FOD_FILE));
        return FileOpenDialogWinVista(this).show(false);
    }
    _fileNames.clear();
    ORU_ASSERT(mode() != (FOD_FOLDER | FOD_FILE));
    if (_mode != FOD_FILE && _mode != FOD_FOLDER) {
        ORU_ASSERT(0);
        return Cancelled;
    }
    FileDialogAnswer answer;
    // A confirmed answer without paths counts as cancelled, which keeps the front() below valid.
    if (!runBackend(makeRequest(false), answer) || answer.paths.empty())
        return Cancelled;
    if (_mode == FOD_FILE && _multiSelect)
        _fileNames = answer.paths;
    else
        _fileNames.push_back(answer.paths.front());
    return Confirmed;
}

void FileOpenDialogWin::showSaveDialog()
{
    if (FileOpenDialogWinVista::isSupported()) {
        ORU_ASSERT(mode() != (FOD_FOLDER | FOD_FILE));
        FileOpenDialogWinVista(this).show(true);
        return;
    }
    _fileNames.clear();
    if (_mode == FOD_FILE) {
        FileDialogAnswer answer;
        if (!runBackend(makeRequest(true), answer) || answer.paths.empty()) {
            ORU_LOG(debug::LogError, "GetSaveFileNameW returned: %*") % answer.errorCode;
            return;
        }
        // The chooser asked about the name it answered, which this rule leaves as it is.
        const text::FastString path =
            saveName(answer.paths.front(), _filters, std::size_t(answer.filterIndex));
        // Controls are matched by position, so the answer's list is taken over only when it has as
        // many entries as were sent.
        _controls = answer.controls.size() == _controls.size() ? answer.controls : _controls;
        _fileNames.push_back(path);
        return;
    }
    // A folder to save into, with the file type chosen beside it.
    addFormatControl();
    // Built after addFormatControl so that the request carries the new combo box. The mode is then
    // set to FOD_FOLDER, whatever _mode holds.
    FileDialogRequest request = makeRequest(true);
    request.mode = FOD_FOLDER;
    FileDialogAnswer answer;
    if (!runBackend(request, answer) || answer.paths.empty())
        return;
    if (answer.controls.size() == _controls.size())
        _controls = answer.controls;
    _fileNames.push_back(answer.paths.front());
}

// The items follow the order of _filters, so item 2 describes _filters[2]. Inserting at the front
// moves the controls already present up by one index.
void FileOpenDialogWin::addFormatControl()
{
    DialogControl format;
    format.type = DialogControl::ComboBox;
    format.label = i18n::translate("Format") + ":";
    for (const FileFilter& f : _filters)
        format.items.push_back(f.description);
    _controls.insert(_controls.begin(), format);
}

} // namespace oru::gui
