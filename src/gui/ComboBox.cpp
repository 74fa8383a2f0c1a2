/*
 * Holds a list of entries and one selected index, and shows the selection as the button's caption.
 * A click drops the previous list's connections, fills a fresh toolkit or platform menu from the
 * entries and opens it. A pick comes back through onUserPick, which goes through setCurrentIndex
 * like a selection made by code and then adds userSelected. The caption is stored separately from
 * the index, so it can hold text that belongs to no entry.
 */
#include "gui/ComboBox.h"

#include "assert/Assert.h"
#include "gui/Font.h"
#include "gui/GenericMenu.h"
#include "gui/GenericViewport.h"
#include "gui/MenuItem.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

ComboBox::ComboBox(bool native, const text::FastString& styleName)
    : Pusher(text::FastString(), styleName, styleName, true), _useGenMenus(!native)
{
}

ComboBox::~ComboBox() = default;

int ComboBox::addEntry(const text::FastString& entry, const text::FastString& alias)
{
    // Entries and aliases are parallel vectors and must grow and shrink together, because the list
    // code reads both with one index. An empty alias means the entry's own text is shown.
    _entries.push_back(entry);
    _aliases.push_back(alias);
    // This goes through setCurrentIndex, so the first entry added also emits indexSet and
    // indexChanged.
    if (_currentIndex == -1)
        setCurrentIndex(0);
    updateAutoSize();
    return int(_entries.size()) - 1;
}

bool ComboBox::removeLastEntry()
{
    if (_entries.empty())
        return false;
    ORU_ASSERT(_entries.size() == _aliases.size());
    _entries.pop_back();
    if (!_aliases.empty())
        _aliases.pop_back();
    // The caption keeps the removed text; only the index forgets it.
    if (_currentIndex >= int(_entries.size()))
        _currentIndex = -1;
    return true;
}

void ComboBox::clear()
{
    _entries.clear();
    _aliases.clear();
    _disabledEntries.clear();
    _separatorsAfter.clear();
    _itemConnections.clear();
    // No signal is emitted, and the caption keeps its last text.
    _currentIndex = -1;
}

void ComboBox::setCurrentIndex(int requested)
{
    // The sign is tested before the cast, which would turn -1 into a huge number. With three
    // entries, both -1 and 7 assert and then select index 2.
    const bool inRange = requested >= 0 && std::size_t(requested) < _entries.size();
    if (!inRange)
        ::oru::assertionFailed(ORU_ASSERT_TEXT(index < _entries.size()));
    if (_entries.empty())
        return;
    // Out of range (a negative index included) means the last entry.
    const int index = inRange ? requested : int(_entries.size()) - 1;
    // Setting the same index again reports indexSet but neither touches the caption nor emits
    // indexChanged.
    if (index == _currentIndex) {
        indexSet.emit(index);
        return;
    }
    // Index and caption are updated before the signals, so slots read the new selection.
    _currentIndex = index;
    setCaption(_entries[std::size_t(index)]);
    indexSet.emit(index);
    indexChanged.emit(index);
    update();
}

void ComboBox::setCurrentEntry(const text::FastString& text)
{
    auto it = std::find(_entries.begin(), _entries.end(), text);
    if (it == _entries.end()) {
        ORU_ASSERT(false);
        return;
    }
    setCurrentIndex(int(it - _entries.begin()));
}

// This is the caption, so with nothing selected it may be the no-selection text or that of a
// removed entry.
text::FastString ComboBox::currentText() const
{
    return caption();
}

void ComboBox::setNoSelectionText(const text::FastString& text)
{
    if (_currentIndex == -1)
        setCaption(text);
}

void ComboBox::setEntryEnabled(unsigned index, bool enabled)
{
    // Only the set changes here; the menus read it while they are being filled, so the change
    // shows at the next opening.
    if (enabled)
        _disabledEntries.erase(index);
    else
        _disabledEntries.insert(index);
}

void ComboBox::addSeparatorAfter(unsigned index)
{
    _separatorsAfter.insert(index);
}

GuiVec2 ComboBox::sizeHint()
{
    if (!_font)
        return size();
    // Measures the entries' texts, not their aliases, so the button has room for whichever entry
    // is selected.
    GuiVec2 s(std::max(minimumSize().x, 5.0), std::max(minimumSize().y, 5.0));
    for (const text::FastString& entry : _entries) {
        const GuiRect b = _font->boundingBox(entry);
        s.x = std::max(s.x, b.width());
        s.y = std::max(s.y, b.height());
    }
    return s + GuiVec2(_leftMargin + _rightMargin, _topMargin + _bottomMargin);
}

void ComboBox::emitClicked(int clicks)
{
    // The items of the last opening are about to be deleted, so their connections end first.
    for (util::Connection& c : _itemConnections) {
        if (!c.connected())
            ::oru::assertionFailed(ORU_ASSERT_TEXT(_disconnector));
        c.disconnect();
    }
    _itemConnections.clear();
    _nativeMenu.reset();
    if (_useGenMenus) {
        openGenericList();
        Pusher::emitClicked(clicks);
    } else {
        openNativeList();
        Pusher::emitClicked(clicks);
        update();
    }
}

void ComboBox::openGenericList()
{
    // A menu is tied to the viewport it was created for, so a box that has moved to another one
    // needs a new menu.
    if (_genMenu && _genMenu->viewport() != viewport())
        _genMenu.reset();
    if (!_genMenu) {
        _genMenu = std::make_unique<GenericMenu>(viewport(), 1.0, GuiVec2(20.0, 6.0));
        _genMenu->setMinimumSize(GuiVec2(width(), 0.0));
    }
    _genMenu->close();
    _genMenu->deleteAllItems();
    // As on a desktop, the list opens with the selected entry highlighted: Down goes on from it.
    GenericMenuItem* selected = nullptr;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        const text::FastString& shown = _aliases[i].empty() ? _entries[i] : _aliases[i];
        IMenuItem* item = _genMenu->addCheckItem(shown);
        // Bound to the entry text: picking selects the first entry of that text.
        _itemConnections.push_back(
            item->OnTriggered.connect([this, entry = _entries[i]](const MenuEvent&) { onUserPick(entry); }));
        if (int(i) == _currentIndex) {
            item->check();
            setCaption(_entries[i]);
            selected = static_cast<GenericMenuItem*>(item);
        }
        if (_disabledEntries.count(unsigned(i))) {
            item->disable();
            item->setTextColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        }
        if (_separatorsAfter.count(unsigned(i)))
            _genMenu->addSeparator();
    }
    // A disabled entry may be the selected one; it is then checked but not highlighted.
    if (selected && selected->isEnabled())
        _genMenu->setCurrentItem(selected);
    // Emitted after filling and before the position is computed, so a slot's changes to the menu's
    // height still count in the placement.
    aboutToShowList.emit();
    _genMenu->popup(listPosition());
}

void ComboBox::openNativeList()
{
    Widget* owner = parent() ? parent() : this;
    Menu* menu = owner->viewport() ? owner->viewport()->createPopupMenu() : nullptr;
    if (!menu) {
        // A viewport without platform menus: the toolkit's own list stands in from now on.
        _useGenMenus = true;
        openGenericList();
        return;
    }
    // From here the box owns the menu and deletes it at the next click or with itself.
    _nativeMenu.reset(menu);
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        MenuItem* item = _nativeMenu->addItem(_aliases[i].empty() ? _entries[i] : _aliases[i], Shortcut());
        _itemConnections.push_back(
            item->OnActivated.connect([this, entry = _entries[i]](const MenuEvent&) { onUserPick(entry); }));
        if (int(i) == _currentIndex) {
            item->setChecked(true);
            setCaption(_entries[i]);
        }
        if (_disabledEntries.count(unsigned(i)))
            item->setEnabled(false);
        if (_separatorsAfter.count(unsigned(i)))
            _nativeMenu->addSeparator();
    }
    aboutToShowList.emit();
    _nativeMenu->popup(this, GuiVec2(0.0, height()));
}

GuiVec2 ComboBox::listPosition()
{
    ORU_ASSERT(_useGenMenus && _genMenu);
    if (!_genMenu)
        return GuiVec2(0.0, 0.0);
    const GuiVec2 scale = globalTransform().scale();
    const GuiVec2 global = globalPosition();
    // Dividing by the scale brings the global position into the menu's units: global y 400 at
    // scale 2 is 200, so a button 20 high opens its list at 220.
    const GuiVec2 p(global.x / scale.x, global.y / scale.y);
    const GuiVec2 below(p.x, p.y + height());
    // Where the menu's own clamping would move it decides; its rounding alone does not.
    if (_genMenu->clampedPosition(below).y != std::floor(below.y + 0.5))
        return GuiVec2(p.x, p.y - _genMenu->height());
    return below;
}

void ComboBox::onUserPick(const text::FastString& entry)
{
    // Looked up by text because the entries may have changed since the list was filled; a text no
    // longer present is ignored.
    auto it = std::find(_entries.begin(), _entries.end(), entry);
    if (it != _entries.end()) {
        const int index = int(it - _entries.begin());
        setCurrentIndex(index);
        // Follows even when the user picks the entry already selected, which indexChanged would
        // not report.
        userSelected.emit(index);
    }
    if (_useGenMenus)
        update();
}

} // namespace oru::gui
