/*
 * Runs the modal chooser for files and folders, and the yes/no question it asks before replacing a
 * file. The constructor builds the widgets, run() shows the window, and accept() stores the chosen
 * paths and ends the modal loop. The model holds the folder and its names; the lists show readable
 * forms of them and lead back to the model by row index. Folders are read on worker threads, whose
 * answers come back to the main thread and count only while their generation is the newest. The
 * flag _refreshing keeps list handlers from taking the program's own changes for the user's.
 */
#include "debug/Log.h"
#include "gui/Application.h"
#include "gui/Button.h"
#include "gui/Checkbox.h"
#include "gui/ComboBox.h"
#include "gui/GenericViewport.h"
#include "gui/Label.h"
#include "gui/LineEdit.h"
#include "gui/ListCtrl.h"
#include "gui/Slider.h"
#include "gui/TextLayout.h"
#include "gui/x11/ChooserList.h"
#include "gui/x11/ChooserPanel.h"
#include "gui/x11/FileChooserPaths.h"
#include "gui/x11/FileChooserX11.h"
#include "gui/x11/WindowWin32.h"
#include "i18n/Translate.h"
#include "platform/x11/WindowStacking.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

namespace oru::gui {

namespace fs = std::filesystem;
using text::FastString;

namespace {

// The dialog whose run() is innermost. run() saves the previous value and puts it back, so nested
// choosers work.
FileChooserDialog* s_chooserCurrent = nullptr;
ChooserQuestion* s_questionCurrent = nullptr;

// These sizes are in the viewport's units, not in pixels; relayout() converts the window's size
// before layout() uses them.
constexpr double kMargin = 12;
constexpr double kRow = 24;
constexpr double kRowGap = 8;
constexpr double kPlacesWidth = 160;
constexpr double kLabelWidth = 150;

} // namespace

// The shared cell _self holds a pointer to this dialog. Reader callbacks keep the cell rather than
// the dialog, so they can find out that it is gone. Without a window, viewport or root widget
// nothing is built, and run() reports the failure.
FileChooserDialog::FileChooserDialog(const FileDialogRequest& request)
    : _request(request), _model(request, false), _self(std::make_shared<FileChooserDialog*>(this))
{
    if (hasApplication())
        _window.reset(
            application()->createWindow(WindowCaption | WindowSystemMenu | WindowResizable, nullptr));
    if (!_window || !_window->viewport() || !_window->viewport()->rootWidget())
        return;
    build();
}

// The cell is emptied before the joins, so an answer already queued for the main thread finds
// null. The joins make the destructor wait for a slow folder to finish reading.
FileChooserDialog::~FileChooserDialog()
{
    if (s_chooserCurrent == this)
        s_chooserCurrent = nullptr;
    *_self = nullptr;
    // A read under way ends on its own; nothing it answers reaches this dialog any more.
    for (std::thread& t : _readers)
        if (t.joinable())
            t.join();
    // The root widget belongs to the window's viewport, so the panel is taken off it while the
    // window still exists. For the same reason the window goes last.
    if (_panel && _panel->parent())
        _panel->parent()->removeChild(_panel);
    // Children before their parents; each leaves its parent as it goes.
    while (!_widgets.empty())
        _widgets.pop_back();
    _window.reset();
}

FileChooserDialog* FileChooserDialog::current()
{
    return s_chooserCurrent;
}

// Makes a widget that _widgets owns and puts it on the panel. A widget made before _panel is set
// would get no parent, so buildTopRow() has to come first.
template <class W, class... A> W* FileChooserDialog::make(A&&... args)
{
    auto* w = new W(std::forward<A>(args)...);
    _widgets.emplace_back(w);
    if (_panel && static_cast<Widget*>(w) != _panel)
        _panel->addChild(w);
    return w;
}

// The handlers are connected once all widgets exist, because they reach across the groups: a click
// in a list, for instance, writes to the name field. Texts and indices set while building
// therefore run none of the handlers connected here. The first contents come last, since laying
// them out touches every group.
void FileChooserDialog::build()
{
    // The order of making is the order of the panel's children, and so of the focus.
    const bool folderMode = _request.mode == FileOpenDialog::FOD_FOLDER;
    buildTopRow(folderMode);
    buildLists(folderMode);
    buildNameRows(folderMode);
    for (const DialogControl& c : _request.controls)
        buildControl(c);
    buildButtons(folderMode);
    connectLists();
    connectFields();
    showFirstContents();
}

// Auto-sizing is off because layout() gives the label its place and size.
Label* FileChooserDialog::makeLabel(const FastString& caption, const char* colorName, const char* font)
{
    auto* l = make<Label>(FastString(font), ColorRGBAf(0.86f, 0.86f, 0.86f, 1.0f), 13);
    l->setAutoSize(false);
    l->setTextColorName(colorName);
    l->setCaption(caption);
    return l;
}

void FileChooserDialog::buildTopRow(bool folderMode)
{
    _window->setTitle(_request.save ? i18n::translate("Save as")
                      : folderMode  ? i18n::translate("Choose a folder")
                                    : i18n::translate("Open"));
    // Not made with make(), which would look for a panel to add it to. Being first in _widgets, it
    // is also the last to be deleted, after its children.
    auto* panel = new ChooserPanel;
    _widgets.emplace_back(panel);
    _panel = panel;
    _panel->setStyleName("ChooserPanel");
    _window->viewport()->rootWidget()->addChild(_panel);

    _up = make<Button>(i18n::translate("Up"));
    _up->setAutoSize(false);
    _path = makeLabel(_model.folder(), "Text", "Bold");
    // The three widgets for a new folder exist together or not at all; layout() and
    // connectFields() test _newFolder for the whole group.
    if (_request.allowNewFolder) {
        _newFolder = make<Button>(i18n::translate("New folder"));
        _newFolder->setAutoSize(false);
        // A row of its own under the path line while a name is typed; the path stays in sight.
        _newFolderLabel = makeLabel(i18n::translate("New folder's name:"), "Text", "Default");
        _newFolderLabel->hide();
        _newFolderName = make<LineEdit>(FastString("LineEdit"));
        _newFolderName->setAutoSize(false);
        _newFolderName->hide();
    }
}

void FileChooserDialog::buildLists(bool folderMode)
{
    _placesCaption = makeLabel(i18n::translate("Places"), "TextDim", "Default");
    _foldersCaption = makeLabel(i18n::translate("Folders"), "TextDim", "Default");
    _filesCaption = makeLabel(i18n::translate("Files"), "TextDim", "Default");
    _places = make<ListCtrl>(true, FastString("ListCtrl"), FastString("ToolbarButton"));
    _folderList = make<ChooserList>();
    _fileList = make<ChooserList>();
    for (ListCtrl* l : {_places, _folderList, _fileList})
        l->setAutoSize(false);
    // In a folder dialog the file list is hidden but still made, so refreshLists() can fill both
    // lists without asking for the mode.
    if (folderMode) {
        _filesCaption->hide();
        _fileList->hide();
    }
}

void FileChooserDialog::buildNameRows(bool folderMode)
{
    _nameLabel =
        makeLabel(folderMode ? i18n::translate("Folder:") : i18n::translate("Name:"), "Text", "Default");
    _name = make<LineEdit>(FastString("LineEdit"));
    _name->setAutoSize(false);
    if (!_request.initialName.empty())
        _name->setText(_request.initialName);
    // Without filters there is no type row, and _type is what the row counts, the layout and the
    // connections test for it.
    if (!folderMode && !_request.filters.empty()) {
        _typeLabel = makeLabel(i18n::translate("Type:"), "Text", "Default");
        _type = make<ComboBox>(false, FastString("ComboBox"));
        _type->setAutoSize(false);
        for (const FileFilter& f : _request.filters)
            _type->addEntry(f.description);
        _type->setCurrentIndex(0);
    }
}

// Adds one label and one widget for a custom control. Both vectors grow together and in the order
// of the request, so index i means the same control in _controlLabels, _controlWidgets and
// _request.controls; layout() and readControls() depend on that. An unknown type gets an empty
// widget to keep the indices in step. A check box carries its own caption, so its label stays
// blank.
void FileChooserDialog::buildControl(const DialogControl& c)
{
    Label* l = makeLabel(c.type == DialogControl::CheckBox ? FastString() : c.label, "Text", "Default");
    Widget* w = nullptr;
    switch (c.type) {
    case DialogControl::ComboBox: {
        auto* box = make<ComboBox>(false, FastString("ComboBox"));
        for (const FastString& item : c.items)
            box->addEntry(item);
        // As the desktop's dialogs do: the first entry is chosen at first.
        if (!c.items.empty())
            box->setCurrentIndex(0);
        w = box;
        break;
    }
    case DialogControl::Slider: {
        auto* slider = make<Slider>(FastString("Slider"), FastString("SliderThumb"));
        // The slider picks an item by index: five items give the range 0 to 4, and a value of 7
        // starts at 4. Taking at least 1 before subtracting keeps an empty list at 0 to 0, where
        // the unsigned size would otherwise wrap round.
        slider->setRange(0, double(std::max<std::size_t>(c.items.size(), 1) - 1));
        slider->setIntegerMode(true);
        slider->setValue(double(std::clamp(c.value, 0, int(std::max<std::size_t>(c.items.size(), 1) - 1))),
                         false);
        w = slider;
        break;
    }
    case DialogControl::EditField: {
        auto* edit = make<LineEdit>(FastString("LineEdit"));
        edit->setText(c.text);
        edit->returnPressed.connect([this] { accept(); });
        w = edit;
        break;
    }
    case DialogControl::CheckBox: {
        auto* box = make<Checkbox>(c.label, FastString("Checkbox"), FastString("Checkbox"), false);
        box->setChecked(c.checked, false);
        w = box;
        break;
    }
    default:
        ORU_LOG(debug::LogDebug, "Adding Control to Dialog Without any type");
        w = make<Widget>(false, false);
        break;
    }
    w->setAutoSize(false);
    _controlLabels.push_back(l);
    _controlWidgets.push_back(w);
}

void FileChooserDialog::buildButtons(bool folderMode)
{
    // The one line for complaints and progress. Refreshing the lists overwrites it, so a message
    // that should stay must be set after refreshLists().
    _message = makeLabel(FastString(), "Accent", "Default");
    _ok = make<Button>(_request.save ? i18n::translate("Save")
                       : folderMode  ? i18n::translate("Choose")
                                     : i18n::translate("Open"));
    _cancel = make<Button>(i18n::translate("Cancel"));
    _ok->setAutoSize(false);
    _cancel->setAutoSize(false);
}

void FileChooserDialog::connectLists()
{
    // At the top, where the model cannot go up, nothing is refreshed or read.
    _up->OnClick.connect([this](const int&) {
        if (_model.goUp(false)) {
            refreshLists();
            startReading();
        }
    });
    _folderList->OnItemActivated.connect([this](const ListItem& item) {
        // The folder's own bytes: the row shows them made readable.
        const auto i = std::size_t(reinterpret_cast<std::uintptr_t>(item.userData));
        if (i < _model.folders().size())
            navigate(FastString(
                (fs::path(_model.folder().toStdString()) / _model.folders()[i].toStdString()).string()));
    });
    // In a file dialog a selected folder leaves the name field alone, so a typed file name
    // survives browsing.
    _folderList->OnSelectionChanged.connect([this](const ListItem& item) {
        if (!_refreshing && _request.mode == FileOpenDialog::FOD_FOLDER)
            setNameFromList(item.text);
    });
    // With a single choice the row's text simply goes to the name field. With several, this
    // handler also runs when filePressed() moves the current row; _selectingFiles then tells it to
    // keep the flags that were just set.
    _fileList->OnSelectionChanged.connect([this](const ListItem& item) {
        if (_refreshing)
            return;
        if (!severalFiles()) {
            setNameFromList(item.text);
            return;
        }
        // A plain click or a key: the current file alone.
        if (!_selectingFiles) {
            _fileSelected.assign(_model.files().size(), false);
            // The index may name no file when no row is current, hence the bounds test before the
            // flag is set.
            _fileAnchor = std::size_t(_fileList->selectedIndex());
            if (_fileAnchor < _fileSelected.size())
                _fileSelected[_fileAnchor] = true;
        }
        showFileSelection();
    });
    _fileList->pane()->setPressFilter([this](const MouseButtonEvent& e) { return filePressed(e); });
    // Going through setNameFromList() first lets accept() see that the name came from the list,
    // and so use the model's bytes instead of the readable text.
    _fileList->OnItemActivated.connect([this](const ListItem& item) {
        setNameFromList(item.text);
        accept();
    });
    _places->OnSelectionChanged.connect([this](const ListItem&) {
        if (!_refreshing)
            placeChosen(_places->selectedIndex());
    });
}

void FileChooserDialog::connectFields()
{
    _ok->OnClick.connect([this](const int&) { accept(); });
    _cancel->OnClick.connect([this](const int&) { _window->endModal(FileOpenDialog::Cancelled); });
    _name->returnPressed.connect([this] { accept(); });
    _name->escapePressed.connect([this] { _window->endModal(FileOpenDialog::Cancelled); });
    // A name mended to lead into a folder that is there takes back the complaint about it.
    _name->textChanged.connect([this](const FastString& typed) {
        // The complaint is recognised by its translated caption, so other messages stay while the
        // user types.
        if (_message->caption() == i18n::translate("The folder does not exist.") &&
            _model.typedFolderExists(typed))
            _message->setCaption(FastString());
    });
    if (_newFolder) {
        _newFolder->OnClick.connect([this](const int&) { startNewFolder(); });
        _newFolderName->returnPressed.connect([this] { createNewFolder(); });
        _newFolderName->escapePressed.connect([this] { endNewFolder(); });
    }
    if (_type)
        _type->userSelected.connect([this](const int& index) {
            // Set before the name is rebuilt, because the extension is looked up with the index
            // read back from the model. An open dialog keeps its typed name. The folder is not
            // read again; the lists are just filled anew from the model.
            _model.setFilterIndex(index);
            if (_request.save && !_name->text().empty())
                _name->setText(FileOpenDialog::typeChangeName(
                    _name->text(),
                    FileOpenDialog::saveExtension(_request.filters[std::size_t(_model.filterIndex())])));
            refreshLists();
        });
    // The cast holds because buildTopRow() makes the panel as a ChooserPanel. The handler returns
    // true for the keys it has dealt with.
    static_cast<ChooserPanel*>(_panel)->onKey = [this](int key) {
        if (key == 27) {
            _window->endModal(FileOpenDialog::Cancelled);
            return true;
        }
        if (key == 13) {
            accept();
            return true;
        }
        return false;
    };
}

void FileChooserDialog::showFirstContents()
{
    refreshPlaces();
    refreshLists();
    startReading();

    // One row for the name, one for the type if there is one, and one per custom control. A type
    // and two controls make 4 rows, so the height is 360 + 4 * 32 = 488 and the least height 368.
    // layout() counts the rows in the same way, and the two must agree.
    const double rows = 1 + (_type ? 1 : 0) + double(_controlWidgets.size());
    const double height = 360 + rows * (kRow + kRowGap);
    _window->setClientSize(math::Vec2i(780, int(height)), true);
    _window->setMinimumSize(math::Vec2i(520, int(height - 120)));
    // Only this kind of window reports its size changes here and has a handle to tie to the owner.
    // Any other is laid out once at the size just asked for.
    if (auto* w = dynamic_cast<WindowWin32*>(_window.get())) {
        // Laid out in the viewport's units: pixels over the resolution scale.
        w->OnSized.connect([this](const math::Vec2i& s) { relayout(s); });
        relayout(w->clientSize());
        if (_request.owner)
            platform::x11::setTransientFor(w->handle(), _request.owner);
    } else {
        layout(780, height);
    }
    _name->setFocus();
}

// Needed after a row appears or disappears without a change of window size. The panel's own size
// is already in the viewport's units, so that branch skips the conversion.
void FileChooserDialog::layoutAgain()
{
    if (auto* w = dynamic_cast<WindowWin32*>(_window.get()))
        relayout(w->clientSize());
    else if (_panel)
        layout(_panel->width(), _panel->height());
}

// Turns pixels into the viewport's units: 1560 pixels at a scale of 2 are 780 units. A scale of
// zero or less counts as 1, which avoids a division by zero.
void FileChooserDialog::relayout(math::Vec2i client)
{
    const double scale = _window && _window->viewport() ? _window->viewport()->resolutionScale() : 1.0;
    layout(client.x / (scale > 0 ? scale : 1.0), client.y / (scale > 0 ? scale : 1.0));
}

// Places everything for a size in the viewport's units. The top row is measured from above, the
// buttons and field rows from below, and the lists take the height in between. The lower limits
// keep widths and heights from turning negative in a very small window, at the price of overlaps.
void FileChooserDialog::layout(double width, double height)
{
    if (!_panel)
        return;
    _panel->setGeometry(GuiRect(0, 0, width, height));
    const double right = width - kMargin;
    _up->setGeometry(GuiRect(kMargin, kMargin, 54, kRow));
    const double newFolderWidth = _newFolder ? 110 : 0;
    // The path ends 10 units before the new-folder button: at a width of 780 it runs from 78 to
    // 648, without the button to 768.
    const double pathRight = _newFolder ? right - newFolderWidth - 10 : right;
    _path->setGeometry(GuiRect(kMargin + 66, kMargin, std::max(0.0, pathRight - kMargin - 66), kRow));
    // The visibility of the field is the state itself: while it shows, the lists start one row (32
    // units) lower.
    const bool naming = _newFolderName && _newFolderName->visible();
    if (_newFolder) {
        _newFolder->setGeometry(GuiRect(right - newFolderWidth, kMargin, newFolderWidth, kRow));
        const double top = kMargin + kRow + kRowGap;
        const double fieldLeft = kMargin + kLabelWidth + 10;
        _newFolderLabel->setGeometry(GuiRect(kMargin, top, kLabelWidth, kRow));
        _newFolderName->setGeometry(GuiRect(fieldLeft, top, std::max(60.0, right - fieldLeft), kRow));
    }

    // Rows under the lists: name, type, custom controls; then the message and the buttons.
    const double buttonsTop = height - kMargin - 26;
    // Worked upwards from the buttons. For a height of 392 with just the name row, the buttons
    // start at 354, rowTop falls from 342 to 310, and the lists run from 66 to 306, which is 240
    // high. While a new folder is named they start at 98 and are 208 high.
    double rowTop = buttonsTop - 12;
    const std::size_t rows = 1 + (_type ? 1 : 0) + _controlWidgets.size();
    rowTop -= double(rows) * (kRow + kRowGap);
    const double listTop = kMargin + kRow + 10 + 20 + (naming ? kRow + kRowGap : 0.0);
    const double listBottom = rowTop - 4;
    const double listHeight = std::max(40.0, listBottom - listTop);

    const double placesRight = kMargin + kPlacesWidth;
    _placesCaption->setGeometry(GuiRect(kMargin, listTop - 20, kPlacesWidth, 18));
    _places->setGeometry(GuiRect(kMargin, listTop, kPlacesWidth, listHeight));
    const double listsLeft = placesRight + 10;
    const double listsWidth = std::max(60.0, right - listsLeft);
    if (_request.mode == FileOpenDialog::FOD_FOLDER) {
        _foldersCaption->setGeometry(GuiRect(listsLeft, listTop - 20, listsWidth, 18));
        _folderList->setGeometry(GuiRect(listsLeft, listTop, listsWidth, listHeight));
    } else {
        // Folders get 42 percent of the width left after the gap, rounded down. At a width of 780
        // the lists have 586 units: folders take 241 and files 335, with 10 between them.
        const double folderWidth = std::floor((listsWidth - 10) * 0.42);
        _foldersCaption->setGeometry(GuiRect(listsLeft, listTop - 20, folderWidth, 18));
        _folderList->setGeometry(GuiRect(listsLeft, listTop, folderWidth, listHeight));
        const double filesLeft = listsLeft + folderWidth + 10;
        _filesCaption->setGeometry(GuiRect(filesLeft, listTop - 20, right - filesLeft, 18));
        _fileList->setGeometry(GuiRect(filesLeft, listTop, right - filesLeft, listHeight));
    }

    const double fieldLeft = kMargin + kLabelWidth + 10;
    const double fieldWidth = std::max(60.0, right - fieldLeft);
    double y = rowTop + kRowGap;
    _nameLabel->setGeometry(GuiRect(kMargin, y, kLabelWidth, kRow));
    _name->setGeometry(GuiRect(fieldLeft, y, fieldWidth, kRow));
    y += kRow + kRowGap;
    if (_type) {
        _typeLabel->setGeometry(GuiRect(kMargin, y, kLabelWidth, kRow));
        _type->setGeometry(GuiRect(fieldLeft, y, std::min(fieldWidth, 320.0), 22));
        y += kRow + kRowGap;
    }
    for (std::size_t i = 0; i < _controlWidgets.size(); ++i) {
        _controlLabels[i]->setGeometry(GuiRect(kMargin, y, kLabelWidth, kRow));
        // Text fields use the full width, since their content can be long; the other controls stop
        // at 320.
        const double w =
            dynamic_cast<LineEdit*>(_controlWidgets[i]) ? fieldWidth : std::min(fieldWidth, 320.0);
        _controlWidgets[i]->setGeometry(
            GuiRect(fieldLeft, y, w, dynamic_cast<ComboBox*>(_controlWidgets[i]) ? 22 : kRow));
        y += kRow + kRowGap;
    }
    _cancel->setGeometry(GuiRect(right - 90, buttonsTop, 90, 26));
    _ok->setGeometry(GuiRect(right - 188, buttonsTop, 90, 26));
    // The message shares the buttons' row and ends 12 units before the left button.
    _message->setGeometry(GuiRect(kMargin, buttonsTop, std::max(0.0, right - 200 - kMargin), 26));
}

void FileChooserDialog::refreshPlaces()
{
    _refreshing = true;
    // A copy of what the rows show. placeChosen() and showCurrentPlace() look rows up in it, so an
    // index still fits the list even if the model would now give other places.
    _shownPlaces = _model.places();
    _places->clear();
    for (const FileChooserModel::Place& p : _shownPlaces)
        _places->addItem(p.label, {});
    // A filled list makes its first row current: nothing is chosen until the user says so.
    _places->pane()->setCurrentRow(-1);
    _refreshing = false;
}

// Shows the model's present folder and names. It starts no read, and it drops the selection,
// because row indices from the old lists mean nothing in the new ones.
void FileChooserDialog::refreshLists()
{
    _refreshing = true;
    _path->setCaption(FileChooserModel::shownName(_model.folder()));
    // Filled in one go: the list takes its new length once, not once per row.
    const auto fill = [](ListCtrl* list, const std::vector<FastString>& names) {
        std::vector<ListItem>& items = list->items();
        items.clear();
        items.reserve(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            items.emplace_back(FileChooserModel::shownName(names[i]), util::SharedPtr<imaging::Image>());
            // The row's index into the model, whose names keep their bytes.
            items.back().userData = reinterpret_cast<void*>(std::uintptr_t(i));
        }
        list->refresh();
        list->pane()->setCurrentRow(-1);
        list->setVerticalScrollPosition(0);
        list->pane()->update();
    };
    fill(_folderList, _model.folders());
    fill(_fileList, _model.files());
    // One flag per file, all cleared. Emptying _selectionText as well stops accept() from taking
    // the text in the name field for a selection in the new lists.
    _fileSelected.assign(_model.files().size(), false);
    _fileAnchor = 0;
    _selectionText = FastString();
    // Depends on _reading, so a caller that ends a read must clear that flag before it calls this
    // method.
    _message->setCaption(_reading ? i18n::translate("Reading the folder…") : FastString());
    _refreshing = false;
    showCurrentPlace();
}

void FileChooserDialog::showCurrentPlace()
{
    // Both sides are normalised, so different spellings of one folder can match. The first
    // matching place wins, and with no match the row stays -1, which clears the mark.
    const std::string here = chooser::normalPath(_model.folder().toStdString());
    std::int64_t row = -1;
    for (std::size_t i = 0; i < _shownPlaces.size() && row < 0; ++i)
        if (chooser::normalPath(_shownPlaces[i].path.toStdString()) == here)
            row = std::int64_t(i);
    // The old value is put back rather than false, so that a call from inside another refresh
    // would not end that refresh's protection.
    const bool refreshing = _refreshing;
    _refreshing = true;
    _places->pane()->setCurrentRow(row);
    _refreshing = refreshing;
    _places->pane()->update();
}

// Keeps a second copy of the text it writes. As long as the field still equals that copy, accept()
// treats the name as picked from the list; an edit that changes it makes the name a typed one.
void FileChooserDialog::setNameFromList(const FastString& text)
{
    _name->setText(text);
    _selectionText = text;
}

bool FileChooserDialog::severalFiles() const
{
    return _request.mode == FileOpenDialog::FOD_FILE && !_request.save && _request.multiSelect;
}

// Works out the selection for a press in the file list and returns true when it has done so. It
// returns false, changing nothing, in single-choice dialogs and for presses outside the rows.
bool FileChooserDialog::filePressed(const MouseButtonEvent& e)
{
    if (!severalFiles())
        return false;
    const double h = _fileList->pane()->rowHeight();
    const std::size_t count = _model.files().size();
    if (h <= 0 || e.position.y < 0 || e.position.y >= h * double(count))
        return false;
    // Rounds down to a row: with rows 20 high, y = 47 gives row 2. The test above has already
    // ruled out positions past the last file, so the index is valid.
    const auto row = std::size_t(e.position.y / h);
    const bool ctrl = (std::uint32_t(e.modifiers) & ModCtrl) != 0;
    const bool shift = (std::uint32_t(e.modifiers) & ModShift) != 0;
    _fileSelected.resize(count, false);
    // A Shift click leaves the anchor where it is, so the next one starts from the same row. With
    // the anchor at 2, Shift on 5 chooses 2 to 5, and Shift on 1 after that chooses 1 and 2.
    if (shift && _fileAnchor < count) {
        // From the last plain or Ctrl click to here; with Ctrl as well, added to what is chosen.
        if (!ctrl)
            _fileSelected.assign(count, false);
        for (std::size_t i = std::min(_fileAnchor, row); i <= std::max(_fileAnchor, row); ++i)
            _fileSelected[i] = true;
    } else if (ctrl) {
        _fileSelected[row] = !_fileSelected[row];
        _fileAnchor = row;
    } else {
        _fileSelected.assign(count, false);
        _fileSelected[row] = true;
        _fileAnchor = row;
    }
    // Moving the current row can run the selection handler, which would otherwise reduce the flags
    // to that single row.
    _selectingFiles = true;
    _fileList->pane()->setCurrentRow(std::int64_t(row));
    _selectingFiles = false;
    // Called here as well because a press on the row that is already current can still change the
    // flags.
    showFileSelection();
    return true;
}

// Brings the rows' look and the name field into line with _fileSelected.
void FileChooserDialog::showFileSelection()
{
    std::vector<ListItem>& items = _fileList->items();
    const std::uint64_t current = _fileList->selectedIndex();
    for (std::size_t i = 0; i < items.size(); ++i) {
        const bool chosen = i < _fileSelected.size() && _fileSelected[i];
        // The current row keeps the state it has, unless that is normal; other chosen rows are
        // always marked activated.
        if (!chosen)
            items[i].state = "normal";
        else if (i != current || items[i].state == "normal")
            items[i].state = "activated";
    }
    const std::vector<FastString> names = selectedFiles();
    if (names.size() == 1) {
        setNameFromList(FileChooserModel::shownName(names.front()));
    } else {
        // Several names go in double quotes, as the field reads them back.
        std::string text;
        // Two chosen files a.txt and b.txt give "a.txt" "b.txt". With nothing chosen the text is
        // empty, and accept() then does not count it as coming from the list.
        for (const FastString& n : names)
            text += (text.empty() ? "\"" : " \"") + FileChooserModel::shownName(n).toStdString() + "\"";
        setNameFromList(FastString(text));
    }
    _fileList->pane()->update();
}

// Gives the model's own names, not the readable ones, in the order of the list whatever the order
// of the clicks. A single-choice dialog uses the current row instead of the flags.
std::vector<FastString> FileChooserDialog::selectedFiles() const
{
    std::vector<FastString> out;
    const std::vector<FastString>& files = _model.files();
    if (!severalFiles()) {
        const std::uint64_t i = _fileList ? _fileList->selectedIndex() : ListCtrl::NoSelection;
        if (i < files.size())
            out.push_back(files[std::size_t(i)]);
        return out;
    }
    for (std::size_t i = 0; i < files.size() && i < _fileSelected.size(); ++i)
        if (_fileSelected[i])
            out.push_back(files[i]);
    return out;
}

void FileChooserDialog::startNewFolder()
{
    _message->setCaption(FastString());
    _newFolderName->setText(FastString());
    // Shown before the layout, which looks at the field's visibility to make room for the row.
    _newFolderLabel->show();
    _newFolderName->show();
    layoutAgain();
    _newFolderName->setFocus();
}

void FileChooserDialog::endNewFolder()
{
    // Hidden before the layout, so that the lists move back up into the freed row.
    _newFolderName->hide();
    _newFolderLabel->hide();
    layoutAgain();
    _name->setFocus();
}

void FileChooserDialog::createNewFolder()
{
    // Trimmed just for the search below; the model gets the text as it was typed.
    const std::string name = chooser::trimmed(_newFolderName->text().toStdString());
    FastString error;
    if (!_model.makeFolder(_newFolderName->text(), error)) {
        // The field stays open to mend the name.
        _message->setCaption(error);
        return;
    }
    endNewFolder();
    listedNow();
    // The new folder is the chosen one: a folder dialog takes it with OK.
    const std::vector<FastString>& folders = _model.folders();
    // The row is set outside a refresh on purpose: in a folder dialog the selection handler then
    // copies the name into the field. If the list does not contain the name, nothing is selected.
    const auto it = std::find(folders.begin(), folders.end(), FastString(name));
    if (it != folders.end())
        _folderList->pane()->setCurrentRow(std::int64_t(it - folders.begin()));
}

// Moves the dialog to another folder. If the model refuses it, the lists and the typed name stay
// and just the message changes.
void FileChooserDialog::navigate(const FastString& folder)
{
    if (_model.setFolder(folder, false)) {
        refreshLists();
        startReading();
        // The field named a folder inside the one just left. In a file dialog the name is kept, so
        // a file can be saved under it elsewhere.
        if (_request.mode == FileOpenDialog::FOD_FOLDER)
            _name->setText(FastString());
    } else {
        _message->setCaption(i18n::translate("The folder cannot be read."));
    }
}

// Reads the model's folder on a thread of its own and hands the result to listed() on the main
// thread. The thread works on copies and touches no member of the dialog. If the user goes on to a
// second folder while the first is being read, the first answer carries generation 1 against the
// current 2 and is dropped. Finished threads stay in _readers until the destructor joins them.
void FileChooserDialog::startReading()
{
    const unsigned generation = ++_readGeneration;
    _reading = true;
    _message->setCaption(i18n::translate("Reading the folder…"));
    const std::shared_ptr<FileChooserDialog*> self = _self;
    const FastString folder = _model.folder();
    const int mode = _request.mode;
    try {
        _readers.emplace_back([self, generation, folder, mode] {
            auto listing =
                std::make_shared<FileChooserModel::Listing>(FileChooserModel::readFolder(folder, mode));
            // Both tests run on the main thread: the dialog must still exist and no newer read may
            // have begun. The listing is shared so that the callback need not copy it.
            callOnMainThread([self, generation, listing] {
                FileChooserDialog* dialog = *self;
                if (dialog && generation == dialog->_readGeneration)
                    dialog->listed(std::move(*listing));
            });
        });
    } catch (const std::system_error& e) {
        // Read here then: the dialog waits for the folder, but it shows it.
        ORU_LOG(debug::LogWarning,
                "The system refused the thread that reads a folder (%*): it is read at once") %
            e.what();
        listed(FileChooserModel::readFolder(folder, mode));
    }
}

void FileChooserDialog::listed(FileChooserModel::Listing listing)
{
    // Cleared before the refresh, or the message would go on saying that the folder is being read.
    _reading = false;
    _model.setListing(std::move(listing));
    refreshLists();
}

// For when the model's lists are already up to date, after a new folder or a confirmed move.
// Raising the generation makes the answer of a read still under way stale, so it cannot replace
// the newer lists.
void FileChooserDialog::listedNow()
{
    ++_readGeneration;
    _reading = false;
    refreshLists();
}

// An index past the places, as when no row is current, is ignored.
void FileChooserDialog::placeChosen(std::uint64_t index)
{
    if (index < _shownPlaces.size())
        navigate(_shownPlaces[std::size_t(index)].path);
}

// Ends the dialog with the chosen paths, moves to another folder, or shows why the name will not
// do. In the last two cases the dialog stays open.
void FileChooserDialog::accept()
{
    // Names the list put in the field go on with their own bytes; the field holds how they look.
    const bool fromList = !_selectionText.empty() && _name->text() == _selectionText;
    FastString selected;
    std::vector<FastString> names;
    if (_request.mode == FileOpenDialog::FOD_FOLDER) {
        const std::uint64_t i = _folderList->selectedIndex();
        // The selected row counts if the field is empty or still holds the text the list wrote. A
        // name typed by the user goes before the row.
        if (i < _model.folders().size() && (_name->text().empty() || fromList))
            selected = _model.folders()[std::size_t(i)];
    } else if (fromList) {
        names = selectedFiles();
    }
    std::vector<FastString> paths;
    FastString error;
    // Names from the lists go to the model as they are, while typed text goes through confirm(),
    // which has to interpret it.
    const FileChooserModel::Outcome outcome = !selected.empty() || !names.empty()
                                                  ? _model.confirmNames(names, selected, paths, error)
                                                  : _model.confirm(_name->text(), selected, paths, error);
    switch (outcome) {
    case FileChooserModel::Outcome::Navigate:
        // The model has already changed folder, so its lists are shown without another read, and
        // the field is emptied because its text led here.
        listedNow();
        _name->setText(FastString());
        return;
    case FileChooserModel::Outcome::Invalid:
        _message->setCaption(error);
        return;
    case FileChooserModel::Outcome::Chosen:
        break;
    }
    // Relies on a Chosen outcome bringing at least one path. The question is asked only when the
    // path is an existing file; a new name goes straight through. Answering no returns to the open
    // dialog with the name still in the field.
    if (_request.save && _request.mode == FileOpenDialog::FOD_FILE &&
        FileChooserModel::kindOf(paths.front()) == FileChooserModel::EntryKind::File) {
        // The model gave the name the file will get: that is the one asked about and handed back.
        const FastString question = i18n::translate("This file already exists. Replace it?") + "\n" +
                                    FileChooserModel::shownName(paths.front());
        if (!askToReplace(question))
            return;
    }
    // Stored before the modal loop ends, because run() reads it as soon as showModal() returns.
    _chosen = paths;
    _window->endModal(FileOpenDialog::Confirmed);
}

// Three ways to an answer, in this order: one the application gives automatically, with no window
// at all; the chooser's own question window; and the general message box if that window could not
// be opened.
bool FileChooserDialog::askToReplace(const FastString& question)
{
    int answer = 0;
    if (application()->automaticMessageBoxAnswer(MbIconWarning, MbYesNo, _window->title(), question,
                                                 _window.get(), answer))
        return answer == MbAnswerYes;
    ChooserQuestion box(_window.get(), _window->title(), question);
    if (box.opened())
        return box.ask();
    return application()->messageBox(MbIconWarning, MbYesNo, _window->title(), question, _window.get()) ==
           MbAnswerYes;
}

// Builds the question in a small window of its own, laid out once for the length of the text. If
// the window or its viewport is missing it returns before making the panel, and ask() then answers
// no.
ChooserQuestion::ChooserQuestion(Window* owner, const FastString& title, const FastString& question)
{
    if (hasApplication())
        _window.reset(application()->createWindow(WindowCaption | WindowSystemMenu, nullptr));
    if (!_window || !_window->viewport() || !_window->viewport()->rootWidget())
        return;
    _window->setTitle(title);
    auto* panel = new ChooserPanel;
    _widgets.emplace_back(panel);
    panel->setStyleName("ChooserPanel");
    _window->viewport()->rootWidget()->addChild(panel);
    auto add = [&](Widget* w) {
        // Owned first, then added to the panel. The panel is already at the front of _widgets, so
        // removal from the back deletes it after its children.
        _widgets.emplace_back(w);
        panel->addChild(w);
    };
    _text = new Label(FastString("Default"), ColorRGBAf(0.86f, 0.86f, 0.86f, 1.0f), 13);
    add(_text);
    _text->setAutoSize(false);
    _text->setTextColorName("Text");
    _text->setWrapMode(WrapWord);
    _text->setCaption(question);
    _yes = new Button(i18n::translate("Yes"));
    add(_yes);
    _no = new Button(i18n::translate("No"));
    add(_no);
    _yes->setAutoSize(false);
    _no->setAutoSize(false);
    _yes->OnClick.connect([this](const int&) { _window->endModal(MbAnswerYes); });
    _no->OnClick.connect([this](const int&) { _window->endModal(MbAnswerNo); });
    // No field takes the keys: the window's own answer them.
    _window->viewport()->keyPressed.connect([this](const KeyEvent& e) {
        // Other keys are ignored, so the question stays until it is answered.
        if (e.key == 27 || e.key == 13)
            _window->endModal(e.key == 13 ? MbAnswerYes : MbAnswerNo);
    });
    _panel = panel;

    // As wide as a long path needs, within reason; as high as the wrapped text.
    constexpr double width = 460;
    // The text is measured at the width it will get, 460 - 24 = 436, and never counts as less than
    // one row. With the least height of 24 the window is 12 + 24 + 18 + 26 + 12 = 92 units high.
    const double textHeight = std::max(kRow, _text->sizeHintFor(GuiVec2(width - 2 * kMargin, 1000)).y);
    const double height = kMargin + textHeight + 18 + 26 + kMargin;
    _panel->setGeometry(GuiRect(0, 0, width, height));
    _text->setGeometry(GuiRect(kMargin, kMargin, width - 2 * kMargin, textHeight));
    _no->setGeometry(GuiRect(width - kMargin - 90, height - kMargin - 26, 90, 26));
    _yes->setGeometry(GuiRect(width - kMargin - 188, height - kMargin - 26, 90, 26));
    const double scale =
        _window->viewport()->resolutionScale() > 0 ? _window->viewport()->resolutionScale() : 1.0;
    // Units become pixels, rounded up so that no edge is cut off: 460 by 92 at a scale of 1.5 is
    // 690 by 138.
    _window->setClientSize(math::Vec2i(int(std::ceil(width * scale)), int(std::ceil(height * scale))), true);
    // Through the program's record of its windows: without a window manager nobody else raises
    // the question with the chooser.
    if (auto* w = dynamic_cast<WindowWin32*>(_window.get()); w && owner)
        if (auto* o = dynamic_cast<WindowWin32*>(owner))
            platform::x11::setTransientFor(w->handle(), o->handle());
}

ChooserQuestion::~ChooserQuestion()
{
    if (s_questionCurrent == this)
        s_questionCurrent = nullptr;
    // The same order as in the chooser: the panel leaves the root widget, the widgets go from the
    // back, and the window is closed last.
    if (_panel && _panel->parent())
        _panel->parent()->removeChild(_panel);
    while (!_widgets.empty())
        _widgets.pop_back();
    _window.reset();
}

ChooserQuestion* ChooserQuestion::current()
{
    return s_questionCurrent;
}

// Blocks until the question is answered. Any result other than yes counts as no, so a file is
// replaced only on a clear yes. The outer question is restored afterwards, which allows nesting.
bool ChooserQuestion::ask()
{
    if (!_panel)
        return false;
    ChooserQuestion* outer = s_questionCurrent;
    s_questionCurrent = this;
    const int answer = _window->showModal();
    s_questionCurrent = outer;
    return answer == MbAnswerYes;
}

// Copies the widgets' states into the controls, matched by index, so the vector must have the
// order of the request. The shorter of the two lengths is the limit. A control of unknown type, or
// one whose widget is of another class, keeps the value it came with.
void FileChooserDialog::readControls(std::vector<DialogControl>& controls) const
{
    for (std::size_t i = 0; i < controls.size() && i < _controlWidgets.size(); ++i) {
        DialogControl& c = controls[i];
        Widget* w = _controlWidgets[i];
        switch (c.type) {
        case DialogControl::ComboBox:
            if (auto* box = dynamic_cast<ComboBox*>(w))
                c.value = box->currentIndex();
            break;
        case DialogControl::Slider:
            // The slider holds a double; rounding to the nearest whole number keeps 2.9999 at item
            // 3, where a plain cast would give 2.
            if (auto* slider = dynamic_cast<Slider*>(w))
                c.value = int(std::lround(slider->value()));
            break;
        case DialogControl::EditField:
            if (auto* edit = dynamic_cast<LineEdit*>(w))
                c.text = edit->text();
            break;
        case DialogControl::CheckBox:
            if (auto* box = dynamic_cast<Checkbox*>(w))
                c.checked = box->isChecked();
            break;
        default:
            break;
        }
    }
}

// Shows the dialog and fills the answer if the user confirmed. False means either a cancel or a
// window that did not open; the error code of -1 is set here only for the second. On a cancel the
// answer is left untouched.
bool FileChooserDialog::run(FileDialogAnswer& answer)
{
    if (!_window || !_panel) {
        ORU_LOG(debug::LogError, "The file chooser could not open its window");
        answer.errorCode = -1;
        return false;
    }
    FileChooserDialog* outer = s_chooserCurrent;
    s_chooserCurrent = this;
    const int result = _window->showModal();
    s_chooserCurrent = outer;
    if (result != FileOpenDialog::Confirmed || _chosen.empty())
        return false;
    answer.paths = _chosen;
    answer.filterIndex = _request.save ? _model.savedType() : _model.filterIndex();
    // Starts from the request's controls, so labels and items are kept and readControls() replaces
    // just the values.
    answer.controls = _request.controls;
    readControls(answer.controls);
    // A folder dialog records the chosen folder itself, a file dialog the folder of the first
    // file: /data/in/x.txt records /data/in.
    FileChooserModel::noteRecentFolder(
        _request.mode == FileOpenDialog::FOD_FOLDER
            ? _chosen.front()
            : FastString(fs::path(_chosen.front().toStdString()).parent_path().string()));
    return true;
}

} // namespace oru::gui
