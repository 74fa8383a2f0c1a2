#pragma once
// The tag buttons above the preset browser, one toggle button per tag in a scrolling grid. A click
// announces the tag; the list rebuilds when the library reports a new tag or a finished load and
// remembers the chosen position in "tagListIndex".

#include "gui/FrameLayout.h"
#include "plugin/common/core/StatefulUiElement.h"
#include "plugin/common/gui/ListView.h"
#include "plugin/common/io/IStickyness.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace oru::gui {
class ScrollArea;
class ToggleButton;
} // namespace oru::gui

namespace oru::plugin_common {

class ApplicationController;
class PresetDataController;
class PresetTag;

class PresetTagListItem : public ListViewItem
{
public:
    PresetTagListItem(const util::SharedPtr<PresetTag>& tag, const text::FastString& styleName);
    ~PresetTagListItem() override;

    gui::Widget* widget() override;
    void select() override;
    void deselect() override;

    const util::SharedPtr<PresetTag>& tag() const { return _tag; }
    gui::ToggleButton* button() const { return _button.get(); }

    // The tag's translated name in capitals, with its count except for the recently used tag.
    static text::FastString tagLabel(const PresetTag& tag);

private:
    util::SharedPtr<PresetTag> _tag;
    std::unique_ptr<gui::ToggleButton> _button;
    std::vector<util::ScopedConnection> _connections;
};

class PresetTagList : public gui::FrameLayout, public IStickyness, public StatefulUiElement
{
public:
    // Shows the tags of the controller's preset library and joins its registry of stateful elements,
    // without keeping the controller alive.
    PresetTagList(double itemWidth, double itemHeight, int layoutFlags, int64_t columnCount,
                  const util::SharedPtr<ApplicationController>& controller);
    ~PresetTagList() override;

    // The tags to show, in display order.
    virtual std::vector<util::SharedPtr<PresetTag>> buildTags();
    virtual void createTagButton(const util::SharedPtr<PresetTag>& tag);

    void loadStickyState() override;
    void saveStickyState() override;
    void restoreUiState(const UiStateFlags& flags) override;
    void saveUiState(UiStateFlags* flags) override;

    // As tall as its buttons: a layout above shows every tag.
    gui::GuiVec2 sizeHintFor(gui::GuiVec2 available) override;
    gui::GuiVec2 sizeHint() override;

    void addItem(const util::SharedPtr<ListViewItem>& item);
    ListView* listView() const { return _listView.get(); }
    int64_t selectedTagIndex();
    const text::FastString& selectedTagName() const { return _selectedTagName; }

    util::Signal<util::SharedPtr<PresetTag>> tagSelected;

protected:
    // Empty once the controller is gone.
    util::SharedPtr<ApplicationController> appController() const { return _appController.lock(); }

private:
    util::SharedPtr<PresetDataController> library() const;
    void rebuild();
    void rebuildAndReselect();
    void onItemSelected(const util::SharedPtr<ListViewItem>& item);
    void selectTag(const util::SharedPtr<PresetTag>& tag);

    util::WeakPtr<ApplicationController> _appController;
    int64_t _columnCount;
    std::unique_ptr<ListView> _listView;
    std::unique_ptr<gui::ScrollArea> _scrollArea;
    gui::FrameLayout _contentLayout;
    int64_t _selectedIndex = 0;
    text::FastString _selectedTagName;
    std::vector<util::ScopedConnection> _connections;
    std::vector<util::ScopedConnection> _controllerConnections;
    std::vector<util::ScopedConnection> _listConnections;
};

} // namespace oru::plugin_common
