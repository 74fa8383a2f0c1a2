/*
 * Shows one tag's presets as a grid that fills as it is scrolled, and passes the user's changes on
 * to the preset library. setTag takes a snapshot of the tag's list, and showMore moves _shown
 * along it by a page, getting its widgets from makeEntry, which keeps one per preset. Scrolling,
 * selectPreset and setTag all bring in pages through that one method. Changes go the other way: a
 * favourite button or a new thumbnail size is handed to the library through a weak pointer, so
 * nothing reaches it once it is gone.
 */
#include "plugin/common/stylebrowser/PresetListBrowser.h"

#include "assert/Assert.h"
#include "eos/MainThreadCaller.h"
#include "gui/Application.h"
#include "gui/GuiTransform.h"
#include "gui/Label.h"
#include "i18n/Translate.h"
#include "plugin/common/gui/ListView.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/common/stylebrowser/PresetImageCalculator.h"
#include "plugin/common/stylebrowser/PresetTag.h"
#include "plugin/common/stylebrowser/PresetWidget.h"
#include "text/Format.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

using gui::GuiRect;
using gui::GuiVec2;
using text::FastString;

namespace {

const FastString RecentlyUsed("RecentlyUsed");
const FastString Favorites("Favorites");

} // namespace

PresetListBrowser::PresetListBrowser(const util::SharedPtr<PresetImageCalculator>& calculator, bool recipeMode,
                                     bool favoriteButtons, const util::SharedPtr<PresetDataController>& library)
    : _recipeMode(recipeMode), _favoriteButtons(favoriteButtons), _library(library),
      _presetImageCalculator(calculator)
{
    _scrollArea = std::make_unique<ShadowsScrollArea>(false, true, 12, FastString("SidePanelShadow"),
                                                      FastString("SidePanelShadowBottom"), FastString(), FastString());
    _listView = std::make_unique<ListView>(false, true, 214.0, 146.0, 15);
    _content = std::make_unique<gui::FrameLayout>();
    _header = std::make_unique<gui::Label>();
    ORU_ASSERT(_presetImageCalculator);
    resize(252, 200);

    _header->setTextColor(gui::ColorRGBAf(1, 1, 1, 1));
    _header->setStyleName(FastString("PresetLabel"));
    _content->setStyleName(FastString("PresetBrowserBackgroundDark"));
    _content->setAutoSize(true);
    _scrollArea->setAutoSize(true);
    _scrollArea->setStretchClient(true, false);
    _scrollArea->setClient(_content.get());
    setClient(_scrollArea.get());
    _listView->setAutoSize(true);
    _listView->setMargins(4, 4, 0, 0);
    _listView->setSpacing({10.0, 10.0});
    _connections.emplace_back(_listView->OnSelectedItem.connect(
        util::Function1<void, const util::SharedPtr<ListViewItem>&>([this](const auto&) { scrollToSelected(); })));
    _content->add(_header.get(), gui::FrameLayout::Top, 0, 0, 5, 5, 0);
    _content->setClient(_listView.get());
    _content->setMargins(0, 0, 5, 12);

    _connections.emplace_back(
        _scrollArea->OnVerticalScroll.connect(util::Function1<void, const double&>([this](const double&) {
            showMoreWhenNearTheEnd();
        })));
    if (_presetImageCalculator)
        _connections.emplace_back(_presetImageCalculator->thumbnailSizeChanged.connect(
            util::Function1<void, const math::GenVec<double, 2>&>(
                [this](const math::GenVec<double, 2>& size) { thumbnailSizeChanged(size); })));
}

PresetListBrowser::~PresetListBrowser()
{
    // The handlers go before the contents, so emptying the list cannot call back into a browser
    // that is half taken apart.
    _connections.clear();
    _tagConnections.clear();
    if (_listView)
        _listView->clear();
    _entries.clear();
    _list.clear();
    _tag.reset();
}

void PresetListBrowser::setTag(const util::SharedPtr<PresetTag>& tag)
{
    ORU_ASSERT(tag);
    if (!tag)
        return;
    // Read before the grid is emptied, because clearing it shortens the content that the position
    // refers to.
    const GuiVec2 scrolled = _scrollArea->scrollPosition();
    _listView->clear();
    _tagConnections.clear();
    _tag = tag;
    const FastString tagName = tag->name();
    // The recently used tag announces a preset even when it already held it, so following it would
    // rebuild and scroll the grid at each use. Its grid takes on the new order at the next setTag
    // call.
    if (tagName != RecentlyUsed) {
        _tagConnections.emplace_back(tag->presetAdded.connect(
            util::Function1<void, const util::SharedPtr<Preset>&>([this](const util::SharedPtr<Preset>& p) {
                setTag(_tag);
                selectPreset(p);
            })));
        _tagConnections.emplace_back(tag->presetRemoved.connect(
            util::Function1<void, const util::SharedPtr<Preset>&>([this](const util::SharedPtr<Preset>&) {
                setTag(_tag);
            })));
    }
    PresetList list = tag->presets();
    // The recently used tag gives its presets newest first, and sorting by presetLess would lose
    // that order.
    if (tagName != RecentlyUsed)
        std::stable_sort(list.begin(), list.end(), presetLess);
    _header->setCaption(
        (text::makeStringBufferFormat(i18n::translate(FastString("Search Results (%*)")).c_str()) %
         static_cast<unsigned long long>(list.size()))
            .str());
    // As many pages as were shown before, so a refresh keeps the view where it was.
    const size_t wanted = std::max(PageSize, _shown);
    _list = std::move(list);
    _shown = 0;
    // With 100 of 100 shown before and one preset added since, wanted is 100 and the pages bring
    // _shown to 48, 96 and 101. A list that has become shorter ends the loop when showMore returns
    // false.
    while (_shown < wanted && showMore()) {
    }
    // The content needs its new height first, or the old scroll position could lie outside it.
    _content->updateAutoSize();
    _scrollArea->setScrollPosition(scrolled);
}

util::SharedPtr<PresetWidget> PresetListBrowser::makeEntry(const util::SharedPtr<Preset>& preset)
{
    auto found = _entries.find(preset.get());
    if (found == _entries.end()) {
        Entry entry;
        entry.widget =
            util::makeShared<PresetWidget>(preset, _favoriteButtons, presetEntryTexts(_recipeMode), _recipeMode,
                                           _library.lock());
        // The handler holds a raw pointer because its connection is stored beside the widget in
        // the same Entry. A shared pointer would let the widget own itself through its signal.
        PresetWidget* raw = entry.widget.get();
        // The tag's name when the entry is toggled: entries are reused across tags.
        entry.connections.emplace_back(raw->favoriteToggled.connect(util::Function1<void, const int&>(
            [this, raw](const int& state) { favoriteToggled(state, raw, _tag ? _tag->name() : FastString()); })));
        // Weak copies, so the handler by itself keeps neither the calculator nor the preset alive.
        util::WeakPtr<PresetImageCalculator> calculator = _presetImageCalculator;
        util::WeakPtr<Preset> weak = preset;
        entry.connections.emplace_back(raw->thumbnailWanted.connect(util::Function0<void>([calculator, weak] {
            if (auto c = calculator.lock())
                c->requestImage(weak);
        })));
        found = _entries.emplace(preset.get(), std::move(entry)).first;
    }
    return found->second.widget;
}

bool PresetListBrowser::showMore()
{
    if (_shown >= _list.size())
        return false;
    const size_t end = std::min(_list.size(), _shown + PageSize);
    std::vector<util::SharedPtr<ListViewItem>> page;
    page.reserve(end - _shown);
    for (; _shown < end; ++_shown) {
        auto widget = makeEntry(_list[_shown]);
        // favoriteToggled may have hidden this widget while the favourites were shown, so a reused
        // entry has to be made visible again.
        widget->show();
        page.push_back(widget);
    }
    _listView->addItems(page);
    _content->updateAutoSize();
    return true;
}

void PresetListBrowser::showMoreWhenNearTheEnd()
{
    // Within two rows of the end of what the grid holds.
    const double end = _scrollArea->scrollPosition().y + _scrollArea->height();
    // Two rows are 2 * 156 = 312. Scrolled to 500 in a view 200 high, the next page is added once
    // the content is no taller than 1012.
    if (end + 2 * (146.0 + 10.0) >= _content->height())
        showMore();
}

util::SharedPtr<PresetWidget> PresetListBrowser::entry(const util::SharedPtr<Preset>& preset) const
{
    auto found = _entries.find(preset.get());
    return found == _entries.end() ? util::SharedPtr<PresetWidget>() : found->second.widget;
}

void PresetListBrowser::selectPreset(const util::SharedPtr<Preset>& preset)
{
    // A preset further down than the grid holds yet brings its page in.
    const auto at = std::find(_list.begin(), _list.end(), preset);
    // For index 100 in a long list the pages raise _shown from 48 to 96 and then to 144, where the
    // loop stops. A preset that is not in the list loads nothing.
    if (at != _list.end())
        while (size_t(at - _list.begin()) >= _shown && showMore()) {
        }
    if (auto widget = entry(preset))
        widget->activate(false);
    scrollToSelected();
}

void PresetListBrowser::exportAll()
{
    // Takes the presets from the tag and not from the grid, so those on pages not yet shown are
    // exported too.
    if (_tag)
        exportPresets(_tag->presets());
}

void PresetListBrowser::setShadows(int mode)
{
    _scrollArea->setShadowParts(mode, FastString("SidePanelShadow"), FastString("SidePanelShadowBottom"), FastString(),
                                FastString());
}

void PresetListBrowser::favoriteToggled(int state, PresetWidget* entry, const FastString& tagName)
{
    // A preset unmarked among the favourites disappears at once, ahead of the library's own
    // update, which waits for the posted call below. Under other tags the entry stays visible.
    if (state == 0 && tagName == Favorites) {
        entry->hide();
        _content->updateAutoSize();
    }
    // After the button's own event: the favourites tag then refreshes the browsers that show it.
    util::SharedPtr<Preset> preset = entry->preset();
    const bool on = state != 0;
    // The browser and the entry may be gone when this runs, so it captures the preset itself and a
    // weak library, but neither this nor the widget.
    gui::callOnMainThread(util::Function0<void>([library = _library, preset, on] {
        if (auto presets = library.lock())
            presets->setFavorite(preset, on);
    }));
}

void PresetListBrowser::thumbnailSizeChanged(const math::GenVec<double, 2>& size)
{
    // A grid cell has to hold the whole entry, so its size is derived from the thumbnail's. The
    // library gets the thumbnail size itself with the fraction cut off: 180.6 becomes 180.
    const GuiVec2 cell = PresetImageWidget::sizeForThumbnail(GuiVec2(size.x, size.y));
    _listView->setItemSize(cell.x, cell.y);
    if (auto presets = _library.lock())
        presets->setThumbnailSize(
            math::Vec2i(static_cast<int32_t>(size.x), static_cast<int32_t>(size.y)));
}

void PresetListBrowser::scrollToSelected()
{
    auto selected = _listView->selectedItem();
    gui::Widget* w = selected ? selected->widget() : nullptr;
    if (!w)
        return;
    const GuiVec2 s = w->size();
    // The entry's corners in the scrolled content's coordinates.
    const gui::GuiTransform t = w->transformTo(_content.get());
    // The limits start inverted so that the first corner replaces both. All four corners are
    // mapped because a transform may flip or turn the box; an unscaled entry of 214 by 146 at (4,
    // 160) gives (4, 160) to (218, 306).
    GuiVec2 lo(1e300, 1e300), hi(-1e300, -1e300);
    for (const GuiVec2& corner : {GuiVec2(0, 0), GuiVec2(s.x, 0), GuiVec2(0, s.y), s}) {
        const GuiVec2 p = t.map(corner);
        lo = GuiVec2(std::min(lo.x, p.x), std::min(lo.y, p.y));
        hi = GuiVec2(std::max(hi.x, p.x), std::max(hi.y, p.y));
    }
    _scrollArea->ensureVisible(GuiRect(lo, hi));
}

} // namespace oru::plugin_common
