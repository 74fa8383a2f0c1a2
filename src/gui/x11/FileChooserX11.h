#pragma once
// The toolkit's own file chooser, drawn with the program's widgets: places (home, the photograph's
// folder, recent folders), the folders and the files of the current folder (the files through the
// chosen type), the name field, the type list and the dialog's custom controls. It serves every
// file dialog that no desktop portal can show.

#include "gui/x11/FileOpenDialogWin.h"
#include "math/Vec.h"

#include <memory>
#include <thread>
#include <vector>

namespace oru::gui {

class Button;
class MouseButtonEvent;
class ComboBox;
class Label;
class LineEdit;
class ListCtrl;
class Widget;
class Window;

// What the chooser shows and decides, apart from its widgets.
class FileChooserModel
{
public:
    struct Place
    {
        text::FastString label;
        text::FastString path;
    };

    // read false: the folder's names come later through setListing.
    explicit FileChooserModel(const FileDialogRequest& request, bool read = true);

    // Lists the folder (read false: makes it current with empty lists, for a listing read
    // elsewhere); false (the current one kept) when it cannot be read.
    bool setFolder(const text::FastString& path, bool read = true);
    bool goUp(bool read = true);
    // A folder's sub-folders and other entries, each sorted, hidden ones left out (no files for a
    // folder dialog). Reads the disk; any thread.
    struct Listing
    {
        std::vector<text::FastString> folders;
        std::vector<text::FastString> files;
    };
    static Listing readFolder(const text::FastString& folder, int mode);
    // Takes the listing of the current folder.
    void setListing(Listing listing);
    const text::FastString& folder() const { return _folder; }
    // Sub-folders and the files that match the current type, sorted; hidden ones left out.
    const std::vector<text::FastString>& folders() const { return _folders; }
    const std::vector<text::FastString>& files() const { return _files; }

    int filterIndex() const { return _filterIndex; }
    void setFilterIndex(int index);
    // After a save was chosen: the type its name has (the chosen one, or the type whose extension
    // the user typed).
    int savedType() const { return _savedType; }
    std::vector<Place> places() const;

    enum class Outcome
    {
        Chosen,   // paths hold the choice
        Navigate, // the name named a folder, now the current one
        Invalid,  // error holds the reason
    };
    // What OK does with the typed name (and, with an empty name, the selected file or folder).
    Outcome confirm(const text::FastString& typedName, const text::FastString& selected,
                    std::vector<text::FastString>& paths, text::FastString& error);
    // The same for names already apart, as the folder spells them (a name taken from the list keeps
    // its bytes, valid UTF-8 or not).
    Outcome confirmNames(std::vector<text::FastString> names, const text::FastString& selected,
                         std::vector<text::FastString>& paths, text::FastString& error);

    // Makes a sub-folder of the current folder and lists it; false with the reason in error when the
    // name is empty or not a plain name, the folder exists, or it cannot be made.
    bool makeFolder(const text::FastString& name, text::FastString& error);
    // Whether the folder a typed name leads to exists: the named folder when choosing a folder,
    // the one the file goes into when saving; always true when opening.
    bool typedFolderExists(const text::FastString& typedName) const;

    // What stands at a path that is to be opened or written as a file.
    enum class EntryKind
    {
        File,    // a regular file, or a link to one
        Missing, // nothing (a dangling link is named apart)
        Folder,
        Pipe,
        Device,
        Socket,
        LinkLoop,
        BrokenLink,
        Unreachable, // the path cannot be looked at (a folder on the way cannot be searched)
        Other,
    };
    static EntryKind kindOf(const text::FastString& path);
    // The message for a path that cannot be taken as a file, with the name as shown; empty for File.
    static text::FastString reasonFor(EntryKind kind, const text::FastString& name);
    // A name as it can be shown: valid UTF-8 as it is, else each bad byte as U+FFFD.
    static text::FastString shownName(const text::FastString& name);

    // Whether a file name matches one of the type's extensions (any case).
    static bool matches(const text::FastString& name, const FileFilter& filter);
    // The names of a field: several in double quotes ("a.jpg" "b.jpg"), or the whole text.
    static std::vector<text::FastString> splitNames(const text::FastString& text);
    // Folders the user chose in, newest first.
    static void noteRecentFolder(const text::FastString& folder);
    static std::vector<text::FastString> recentFolders();

private:
    text::FastString resolve(const text::FastString& name) const;
    void list();
    void filterFiles();

    FileDialogRequest _request;
    text::FastString _folder;
    std::vector<text::FastString> _folders;
    std::vector<text::FastString> _files;
    std::vector<text::FastString> _allFiles;
    int _filterIndex = 0;
    int _savedType = 0;
};

class FileChooserX11 : public FileDialogBackend
{
public:
    bool canShow(const FileDialogRequest& request) const override;
    bool run(const FileDialogRequest& request, FileDialogAnswer& answer) override;
};

// A yes-or-no question of the chooser ("Replace it?"), drawn with the chooser's own style and fonts
// rather than as the plain system box.
class ChooserQuestion
{
public:
    ChooserQuestion(Window* owner, const text::FastString& title, const text::FastString& question);
    ~ChooserQuestion();

    // False when no window could be made: ask() then answers nothing.
    bool opened() const { return _panel != nullptr; }
    // Modal: true for Yes (Return), false for No, Escape or the close box.
    bool ask();

    // The question being shown, null when none (GUI thread; tests drive it).
    static ChooserQuestion* current();
    Window* window() const { return _window.get(); }
    Widget* panel() const { return _panel; }
    Label* textLabel() const { return _text; }
    Button* yesButton() const { return _yes; }
    Button* noButton() const { return _no; }

private:
    std::unique_ptr<Window> _window;
    std::vector<std::unique_ptr<Widget>> _widgets;
    Widget* _panel = nullptr;
    Label* _text = nullptr;
    Button* _yes = nullptr;
    Button* _no = nullptr;
};

// One showing of the chooser.
class FileChooserDialog
{
public:
    explicit FileChooserDialog(const FileDialogRequest& request);
    ~FileChooserDialog();

    // Modal; true when the user confirmed, with the answer filled.
    bool run(FileDialogAnswer& answer);
    // While the current folder is being read on another thread (the lists are empty meanwhile).
    bool isReading() const { return _reading; }

    // The dialog being shown, null when none (GUI thread; tests drive it).
    static FileChooserDialog* current();

    Window* window() const { return _window.get(); }
    const FileChooserModel& model() const { return _model; }
    ListCtrl* placeList() const { return _places; }
    ListCtrl* folderList() const { return _folderList; }
    ListCtrl* fileList() const { return _fileList; }
    LineEdit* nameEdit() const { return _name; }
    ComboBox* typeBox() const { return _type; }
    Button* okButton() const { return _ok; }
    Button* cancelButton() const { return _cancel; }
    Label* messageLabel() const { return _message; }
    // Shown where the dialog may make folders; null otherwise.
    Button* newFolderButton() const { return _newFolder; }
    LineEdit* newFolderEdit() const { return _newFolderName; }
    Label* newFolderLabel() const { return _newFolderLabel; }
    Label* pathLabel() const { return _path; }
    // The files chosen in the list, in its order (several with Ctrl and Shift where allowed).
    std::vector<text::FastString> selectedFiles() const;
    const std::vector<Widget*>& controlWidgets() const { return _controlWidgets; }

private:
    template <class W, class... A> W* make(A&&... args);
    void build();
    Label* makeLabel(const text::FastString& caption, const char* colorName, const char* font);
    // The title, the Up button, the path and the new-folder row.
    void buildTopRow(bool folderMode);
    void buildLists(bool folderMode);
    void buildNameRows(bool folderMode);
    // One of the caller's own controls, with its label, in a row under the name.
    void buildControl(const DialogControl& control);
    void buildButtons(bool folderMode);
    void connectLists();
    void connectFields();
    // The places and the folder's contents, the window's size and owner, the focus in the name.
    void showFirstContents();
    void layout(double width, double height);
    void relayout(math::Vec2i client);
    void layoutAgain();
    void refreshLists();
    void refreshPlaces();
    // The place whose folder is the current one is marked; none when no place is.
    void showCurrentPlace();
    void setNameFromList(const text::FastString& text);
    void navigate(const text::FastString& folder);
    // Reads the current folder on a thread of its own; the lists fill when it is done, unless
    // another folder was entered meanwhile.
    void startReading();
    void listed(FileChooserModel::Listing listing);
    // The model listed the folder itself: a read still under way is stale.
    void listedNow();
    void accept();
    // Yes when the user lets the file be replaced.
    bool askToReplace(const text::FastString& question);
    void readControls(std::vector<DialogControl>& controls) const;
    void placeChosen(std::uint64_t index);
    void startNewFolder();
    void endNewFolder();
    void createNewFolder();
    bool severalFiles() const;
    bool filePressed(const MouseButtonEvent& e);
    void showFileSelection();

    FileDialogRequest _request;
    FileChooserModel _model;
    std::unique_ptr<Window> _window;
    std::vector<std::unique_ptr<Widget>> _widgets;
    Widget* _panel = nullptr;
    Button* _up = nullptr;
    Label* _path = nullptr;
    Label* _placesCaption = nullptr;
    Label* _foldersCaption = nullptr;
    Label* _filesCaption = nullptr;
    ListCtrl* _places = nullptr;
    ListCtrl* _folderList = nullptr;
    ListCtrl* _fileList = nullptr;
    Label* _nameLabel = nullptr;
    LineEdit* _name = nullptr;
    Label* _typeLabel = nullptr;
    ComboBox* _type = nullptr;
    std::vector<Label*> _controlLabels;
    std::vector<Widget*> _controlWidgets;
    Label* _message = nullptr;
    Button* _ok = nullptr;
    Button* _cancel = nullptr;
    Button* _newFolder = nullptr;
    Label* _newFolderLabel = nullptr;
    LineEdit* _newFolderName = nullptr;
    std::vector<bool> _fileSelected;
    std::size_t _fileAnchor = 0;
    bool _selectingFiles = false;
    std::vector<FileChooserModel::Place> _shownPlaces;
    std::vector<text::FastString> _chosen;
    // What the list last put in the name field.
    text::FastString _selectionText;
    bool _refreshing = false;
    bool _reading = false;
    unsigned _readGeneration = 0;
    // The dialog while it lives, for the readers' answers; null once it is gone.
    std::shared_ptr<FileChooserDialog*> _self;
    std::vector<std::thread> _readers;
};

} // namespace oru::gui
