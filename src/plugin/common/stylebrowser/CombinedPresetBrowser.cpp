/*
 * Stacks a tag list, two lines and a preset list in one frame and lets a tag selection drive the
 * list. A selection arrives through the tag list's signal, passes showTag's filter for repeats and
 * ends in the list browser's setTag. The layout receives raw pointers while the shared pointers in
 * the members keep the widgets alive, so the destructor detaches the widgets before it lets go of
 * them.
 */
#include "plugin/common/stylebrowser/CombinedPresetBrowser.h"

#include "assert/Assert.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/common/stylebrowser/PresetListBrowser.h"
#include "plugin/common/stylebrowser/PresetTag.h"
#include "plugin/common/stylebrowser/PresetTagList.h"

namespace oru::plugin_common {

using text::FastString;

CombinedPresetBrowser::CombinedPresetBrowser(const util::SharedPtr<PresetImageCalculator>& calculator,
                                             const util::SharedPtr<PresetTagList>& tagList,
                                             const util::SharedPtr<PresetDataController>& library)
    : _tagList(tagList), _listBrowser(util::makeShared<PresetListBrowser>(calculator, false, true, library))
{
    setAutoSize(true);
    setStyleName(FastString("PresetBrowserBackgroundDark"));
    if (_tagList)
        add(_tagList.get(), Top, 0, 0, 0, 0, 0);
    _separators.push_back(util::makeShared<SeparatorLine>(gui::ColorRGBAf(0.23f, 0.23f, 0.23f, 1)));
    _separators.push_back(util::makeShared<SeparatorLine>(gui::ColorRGBAf(0.11f, 0.11f, 0.11f, 1)));
    for (const auto& line : _separators)
        add(line.get(), Bottom, 0, 0, 0, 0, 0);
    setClient(_listBrowser.get());
    ORU_ASSERT(library);
    if (_tagList)
        _connections.emplace_back(_tagList->tagSelected.connect(util::Function1<void, const util::SharedPtr<PresetTag>&>(
            [this](const util::SharedPtr<PresetTag>& tag) { showTag(tag); })));
}

CombinedPresetBrowser::~CombinedPresetBrowser()
{
    // Cut first, so a tag chosen during teardown cannot reach showTag and a list browser that is
    // going away.
    _connections.clear();
    // The tag list is shared and may outlive this view: it leaves the layout first.
    if (_tagList)
        removeChild(_tagList.get());
    for (const auto& line : _separators)
        removeChild(line.get());
    removeChild(_listBrowser.get());
    _separators.clear();
    _listBrowser.reset();
    _tagList.reset();
}

void CombinedPresetBrowser::showTag(const util::SharedPtr<PresetTag>& tag)
{
    if (!tag)
        return;
    const FastString name = tag->name();
    // The comparison is by name, so another tag object with the shown name counts as a repeat too.
    if (name == _shownTagName && name != FastString("RecentlyUsed") && name != FastString("Favorites"))
        return;
    _shownTagName = name;
    _listBrowser->setTag(tag);
}

} // namespace oru::plugin_common
