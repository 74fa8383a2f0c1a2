#pragma once
// The toolkit's dialog for choosing files or a folder to open or to save. The caller sets the
// members below, runs the dialog and reads _fileNames (empty: cancelled). The filter text and the
// extension fix-ups of the save dialog are plain functions here.

#include "text/FastString.h"

#include <functional>
#include <string>
#include <vector>

namespace oru::gui {

// One file type: the text shown ("JPEG (*.JPEG, *.JPG)") and its extensions separated by ";"
// without "*." ("JPG;JPEG"; a pattern that begins with "*." is used as it is).
struct FileFilter
{
    text::FastString description;
    text::FastString patterns;
};

// A control shown under the dialog's own; its result fields are written when the user confirms.
struct DialogControl
{
    enum Type : int
    {
        None = 0,
        ComboBox = 1,
        Slider = 2,
        EditField = 3,
        CheckBox = 4,
    };

    int type = None;
    // Combo box: its entries; slider: one element per position.
    std::vector<text::FastString> items;
    text::FastString label;
    bool checked = false;
    // Combo box: the selected entry (-1 none); slider: the position.
    int value = 0;
    text::FastString text;
};

struct FileDialogCallback
{
    void* userData = nullptr;
    std::function<void(void* userData, int result, const std::vector<text::FastString>& fileNames,
                       const std::vector<DialogControl>& controls)>
        function;
};

class FileOpenDialog
{
public:
    enum Mode : int
    {
        FOD_FILE = 1,
        FOD_FOLDER = 2,
    };
    enum Result : int
    {
        Confirmed = 1,
        Cancelled = 2,
    };

    virtual ~FileOpenDialog();
    // The dialog shows a title of its own.
    virtual void setTitle(const text::FastString&) {}
    virtual void showSaveDialog() {}
    virtual int show() { return showOpenDialog(); }
    virtual int showOpenDialog() = 0;
    virtual void showOpenDialog(const FileDialogCallback& callback);
    virtual void showSaveDialog(const FileDialogCallback& callback);

    void setInitialPath(const text::FastString& path);
    int mode() const { return _mode; }

    // The filters as one UTF-16 text: per filter its description, NUL, its patterns each as
    // "*.X;" (a piece of one character, or one that begins with "*.", without "*."), NUL; one more
    // NUL after the last filter.
    static std::u16string filterText(const std::vector<FileFilter>& filters);
    // The patterns of a filter as the type list offers them ("*.JPG", "*.JPEG").
    static std::vector<text::FastString> filterPatterns(const FileFilter& filter);
    // "." and the filter's first pattern in upper case (".JPG" of "JPG;JPEG").
    static text::FastString saveExtension(const FileFilter& filter);
    // The saved path for the chosen type: a missing extension is appended, another one replaced,
    // a matching one (in any case) kept as typed.
    static text::FastString fixSaveExtension(const text::FastString& path, const text::FastString& extension);
    // The typed name after the user picked another type: the same rule.
    static text::FastString typeChangeName(const text::FastString& name, const text::FastString& extension);
    // The name a save really writes, decided once so the dialog asks about it and hands it back
    // unchanged: an extension that is one of the types' (in any letter case) is kept as typed, else
    // the chosen type's extension is added or put in place of the typed one. typeOfName (may be
    // null) receives the type the name ends up with. Without filters the path is returned as it is.
    static text::FastString saveName(const text::FastString& path, const std::vector<FileFilter>& filters,
                                     std::size_t chosenType, std::size_t* typeOfName = nullptr);
    // The folder of the photograph being edited, which the toolkit's own chooser offers as a place
    // (empty: none). Any thread.
    static void setPhotographFolder(const text::FastString& folder);
    static text::FastString photographFolder();
    // Where the toolkit's own chooser keeps the folders chosen in lately, so that they outlive the
    // run: load answers them newest first, save takes them so. Empty functions keep them for the
    // run only. Any thread; the functions run on the GUI thread.
    struct RecentFolderStore
    {
        std::function<std::vector<text::FastString>()> load;
        std::function<void(const std::vector<text::FastString>&)> save;
    };
    static void setRecentFolderStore(const RecentFolderStore& store);
    // generation (may be null) counts the stores set: a new one is read afresh.
    static RecentFolderStore recentFolderStore(unsigned* generation = nullptr);

    std::vector<text::FastString> _fileNames;
    std::vector<FileFilter> _filters;
    bool _allowNewFolder = false;
    std::vector<DialogControl> _controls;
    text::FastString _initialPath;
    int _mode = FOD_FILE;
    bool _multiSelect = false;
};

} // namespace oru::gui
