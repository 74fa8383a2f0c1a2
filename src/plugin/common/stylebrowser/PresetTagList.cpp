/*
 * Shows the library's tags as toggle buttons and reports the chosen one through tagSelected.
 * rebuild() makes the buttons anew from buildTags, and a click goes from the button to its item
 * and on to the list view, whose selection signal ends in selectTag. The choice is held in two
 * forms: _selectedIndex is what a rebuild selects, and _selectedTagName is what a save looks up to
 * find an index. Loaded and restored indices go into _selectedIndex unchecked, and rebuild() fits
 * them to the tags there are.
 */
#include "plugin/common/stylebrowser/PresetTagList.h"

#include "assert/Assert.h"
#include "gui/Button.h"
#include "gui/ScrollArea.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/common/stylebrowser/PresetTag.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString Sticky("Sticky UI States");
const FastString TagListIndex("tagListIndex");

} // namespace

// Untranslated, a tag named Custom with 3 presets is labelled CUSTOM (3), while the recently used
// tag is shown without a count.
FastString PresetTagListItem::tagLabel(const PresetTag& tag)
{
    // The recently-used tag's name is a key for its stored file, not a caption.
    const bool recent = tag.name() == FastString("RecentlyUsed");
    FastString label = i18n::translate(recent ? FastString("Recently Used") : tag.name()).toUpper();
    if (!recent)
        label = label + FastString(" (") + FastString::fromInt(static_cast<int64_t>(tag.count())) + FastString(")");
    return label;
}

PresetTagListItem::PresetTagListItem(const util::SharedPtr<PresetTag>& tag, const FastString& styleName)
    : _tag(tag),
      _button(std::make_unique<gui::ToggleButton>(tagLabel(*tag), styleName, FastString("Button"), true))
{
    _button->setAutoSize(false);
    // The button belongs to this item, so its handler needs no stored connection. The tag can
    // outlive the item, so the connection to it is kept scoped and cut in the destructor.
    _button->OnClick.connect(util::Function1<void, const int&>([this](const int&) { select(); }));
    _connections.emplace_back(_tag->countChanged.connect(util::Function1<void, const uint64_t&>(
        [this](const uint64_t&) { _button->setCaption(tagLabel(*_tag)); })));
}

PresetTagListItem::~PresetTagListItem()
{
    _connections.clear();
}

gui::Widget* PresetTagListItem::widget()
{
    return _button.get();
}

void PresetTagListItem::select()
{
    // A click can release a toggle button, so it is pressed again here before the base class deals
    // with the selection.
    _button->check();
    ListViewItem::select();
}

void PresetTagListItem::deselect()
{
    _button->uncheck();
}

// Looked up anew at each use and empty once the application controller is gone, so callers have to
// test the result.
util::SharedPtr<PresetDataController> PresetTagList::library() const
{
    auto app = _appController.lock();
    return app ? app->presetDataController : util::SharedPtr<PresetDataController>();
}

PresetTagList::PresetTagList(double itemWidth, double itemHeight, int layoutFlags, int64_t columnCount,
                             const util::SharedPtr<ApplicationController>& controller)
    : _appController(controller), _columnCount(columnCount),
      _listView(std::make_unique<ListView>(false, true, itemWidth, itemHeight, layoutFlags)),
      _scrollArea(std::make_unique<gui::ScrollArea>(false, false))
{
    // Sized by its buttons, so the layout above gives every tag its row.
    setAutoSize(true);
    _listView->setColumns(_columnCount);
    _scrollArea->setAutoSize(true);
    _scrollArea->setStretchClient(true, false);
    _contentLayout.setStyleName(FastString("PresetBrowserBackgroundDark"));
    _contentLayout.setAutoSize(true);
    _contentLayout.setClient(_listView.get());
    _listView->setAutoSize(true);
    if (_columnCount == 1)
        _listView->setFillWidth(true);
    _scrollArea->setClient(&_contentLayout);
    setClient(_scrollArea.get());
    // Changed tags need new buttons; changed presets also need tagSelected sent again, so that its
    // listeners refresh what they show.
    if (auto presets = library()) {
        _controllerConnections.emplace_back(
            presets->tagsChanged.connect(util::Function0<void>([this] { rebuild(); })));
        _controllerConnections.emplace_back(
            presets->presetsChanged.connect(util::Function0<void>([this] { rebuildAndReselect(); })));
    }
    // Comes before the selection handler is connected, so making the first buttons sends no
    // tagSelected.
    rebuild();
    _listConnections.emplace_back(_listView->OnSelectedItem.connect(
        util::Function1<void, const util::SharedPtr<ListViewItem>&>(
            [this](const util::SharedPtr<ListViewItem>& item) { onItemSelected(item); })));
    // The controller is given a plain pointer, which the destructor withdraws. Registering comes
    // last, when the list is complete enough to serve the calls that load and restore its state.
    if (controller)
        controller->registerStatefulUiElement(this);
}

PresetTagList::~PresetTagList()
{
    if (auto app = _appController.lock())
        app->unregisterStatefulUiElement(this);
    // The handlers go first, so emptying the list cannot lead to another selection or rebuild.
    _listConnections.clear();
    _controllerConnections.clear();
    _connections.clear();
    _listView->clear();
    // Children leave while this layout is still whole: their removal asks it for its size.
    setAutoSize(false);
    // The clients were set by plain pointer, so each link is undone while both ends still exist.
    _scrollArea->setClient(nullptr);
    _contentLayout.removeChild(_listView.get());
    removeChild(_scrollArea.get());
}

std::vector<util::SharedPtr<PresetTag>> PresetTagList::buildTags()
{
    // The sorter compares the tags' own names, so the strings added here stay untranslated. The
    // order of the calls is the order of these tags.
    TagNameSorter sorter;
    // The names of the built-in tags are shown translated.
    for (const char* name : {i18n::translatable("All"), i18n::translatable("Custom"), i18n::translatable("Imported"),
                             i18n::translatable("Favorites")})
        sorter.addName(FastString(name));
    auto presets = library();
    return presets ? presets->tags(sorter) : std::vector<util::SharedPtr<PresetTag>>();
}

void PresetTagList::createTagButton(const util::SharedPtr<PresetTag>& tag)
{
    addItem(util::makeShared<PresetTagListItem>(tag, FastString("PresetTagButton")));
}

gui::GuiVec2 PresetTagList::sizeHintFor(gui::GuiVec2 available)
{
    // Measures the content and not the scroll area, so the list asks for enough room to show its
    // buttons without scrolling.
    return _contentLayout.sizeHintFor(available);
}

gui::GuiVec2 PresetTagList::sizeHint()
{
    // A height of 1e6 leaves the content free to be as tall as the current width requires.
    return sizeHintFor(gui::GuiVec2(width(), 1e6));
}

void PresetTagList::addItem(const util::SharedPtr<ListViewItem>& item)
{
    _listView->addItem(item);
}

void PresetTagList::rebuild()
{
    _listView->clear();
    const auto tags = buildTags();
    for (const auto& tag : tags)
        createTagButton(tag);
    // Without tags the index is left alone, so a stored choice still applies when the tags arrive
    // later.
    if (_listView->size() > 0) {
        // Stored indices beyond the list, negative ones included, fall back to the first tag.
        if (static_cast<uint64_t>(_selectedIndex) >= tags.size())
            _selectedIndex = 0;
        // The index is within range by now: with five tags a stored 7 became 0, and so did -1,
        // which the unsigned cast turns into a huge value.
        _listView->selectIndex(static_cast<int>(_selectedIndex));
        // Set directly, since the selection signal has no handler yet when the constructor calls
        // this.
        _selectedTagName = tags[static_cast<size_t>(_selectedIndex)]->name();
    }
    _contentLayout.updateAutoSize();
    _scrollArea->updateAutoSize();
}

// rebuild() has to come first because it corrects _selectedIndex. selectTag then sends tagSelected
// even when the selected tag is the same as before.
void PresetTagList::rebuildAndReselect()
{
    rebuild();
    const auto tags = buildTags();
    if (!tags.empty() && static_cast<uint64_t>(_selectedIndex) < tags.size())
        selectTag(tags[static_cast<size_t>(_selectedIndex)]);
}

void PresetTagList::onItemSelected(const util::SharedPtr<ListViewItem>& item)
{
    auto tagItem = util::dynamicPointerCast<PresetTagListItem>(item);
    ORU_ASSERT(tagItem);
    if (tagItem)
        selectTag(tagItem->tag());
}

void PresetTagList::selectTag(const util::SharedPtr<PresetTag>& tag)
{
    ORU_ASSERT(tag);
    if (!tag)
        return;
    _selectedTagName = tag->name();
    tagSelected.emit(tag);
}

int64_t PresetTagList::selectedTagIndex()
{
    // Looks the name up in the present order: Favorites after All and Custom gives 2, and 3 once
    // Imported has joined ahead of it. A name that is no longer there gives 0.
    const auto tags = buildTags();
    int64_t index = 0;
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i]->name() == _selectedTagName)
            index = static_cast<int64_t>(i);
    return index;
}

void PresetTagList::loadStickyState()
{
    // Only stores the index; the buttons follow at the next rebuild(), which also checks its
    // range. Without a configuration or the group the first tag is taken.
    auto config = GlobalConfiguration::Instance().lock();
    _selectedIndex = config && config->groupIndex(Sticky) >= 0 ? config->getInt(Sticky, TagListIndex, 0) : 0;
}

void PresetTagList::saveStickyState()
{
    if (auto config = GlobalConfiguration::Instance().lock())
        config->setInt(Sticky, TagListIndex, static_cast<int32_t>(selectedTagIndex()), true);
}

void PresetTagList::restoreUiState(const UiStateFlags& flags)
{
    // A value too large for the tags, even one that turns negative in the cast, is replaced by 0
    // in rebuild().
    _selectedIndex = static_cast<int64_t>(flags.selectedPresetTagIndex);
    rebuildAndReselect();
}

void PresetTagList::saveUiState(UiStateFlags* flags)
{
    ORU_ASSERT(flags);
    if (flags)
        flags->selectedPresetTagIndex = static_cast<uint64_t>(selectedTagIndex());
}

} // namespace oru::plugin_common
