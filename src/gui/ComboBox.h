#pragma once
// A button that shows the selected entry and, when clicked, lists all entries for the user to pick
// one: a toolkit-drawn menu below (or above) the button, or the platform's pop-up menu, chosen once
// at construction. Entries may carry an alias shown in the list instead of their text.

#include "gui/Pusher.h"

#include <memory>
#include <set>
#include <vector>

namespace oru::gui {

class GenericMenu;
class Menu;

class ComboBox : public Pusher
{
public:
    ComboBox(bool native, const text::FastString& styleName);
    ~ComboBox() override;

    // Selects entry 0 when nothing is selected yet; returns the new entry's index.
    int addEntry(const text::FastString& entry, const text::FastString& alias = text::FastString());
    // False without entries; leaves the caption as it is.
    bool removeLastEntry();
    void clear();
    // Limited to the last entry; nothing without entries.
    void setCurrentIndex(int index);
    // The first entry with that text.
    void setCurrentEntry(const text::FastString& text);
    int currentIndex() const { return _currentIndex; }
    text::FastString currentText() const;
    // The caption while nothing is selected.
    void setNoSelectionText(const text::FastString& text);
    void setEntryEnabled(unsigned index, bool enabled);
    void addSeparatorAfter(unsigned index);
    std::size_t count() const { return _entries.size(); }
    const std::vector<text::FastString>& entries() const { return _entries; }
    bool usesGenericMenu() const { return _useGenMenus; }
    // The list of the last opening (generic mode), or null.
    GenericMenu* genericMenu() const { return _genMenu.get(); }

    GuiVec2 sizeHint() override;

    // Every setCurrentIndex that finds entries.
    util::Signal<int> indexSet;
    // Only real changes.
    util::Signal<int> indexChanged;
    // The user picked an entry from the list.
    util::Signal<int> userSelected;
    // The list is filled and about to open.
    util::Signal<> aboutToShowList;

protected:
    // Opens the list, then the button's own click signals follow.
    void emitClicked(int clicks) override;

private:
    void openGenericList();
    void openNativeList();
    GuiVec2 listPosition();
    void onUserPick(const text::FastString& entry);

    std::vector<text::FastString> _entries;
    std::vector<text::FastString> _aliases;
    int _currentIndex = -1;
    std::set<unsigned> _disabledEntries;
    std::set<unsigned> _separatorsAfter;
    bool _useGenMenus;
    std::unique_ptr<GenericMenu> _genMenu;
    // Shared so that the platform menu type may stay incomplete here.
    std::shared_ptr<Menu> _nativeMenu;
    std::vector<util::Connection> _itemConnections;
};

} // namespace oru::gui
