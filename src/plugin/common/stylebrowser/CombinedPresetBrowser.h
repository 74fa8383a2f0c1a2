#pragma once
// The preset library view of the left panel: the tag list on top, two separator lines, and a list
// browser that shows the chosen tag. Choosing the shown tag again refills only the recently used
// and the favourites lists, which are not followed while shown.

#include "gui/FrameLayout.h"
#include "plugin/common/io/IStickyness.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::plugin_common {

class PresetDataController;
class PresetImageCalculator;
class PresetListBrowser;
class PresetTag;
class PresetTagList;
class SeparatorLine;

class CombinedPresetBrowser : public gui::FrameLayout, public IStickyness
{
public:
    // The library must exist; the browser does not keep it alive.
    CombinedPresetBrowser(const util::SharedPtr<PresetImageCalculator>& calculator,
                          const util::SharedPtr<PresetTagList>& tagList,
                          const util::SharedPtr<PresetDataController>& library);
    ~CombinedPresetBrowser() override;

    // The tag list keeps its own state.
    void loadStickyState() override {}
    void saveStickyState() override {}

    const util::SharedPtr<PresetListBrowser>& listBrowser() const { return _listBrowser; }

private:
    void showTag(const util::SharedPtr<PresetTag>& tag);

    text::FastString _shownTagName;
    util::SharedPtr<PresetTagList> _tagList;
    util::SharedPtr<PresetListBrowser> _listBrowser;
    std::vector<util::SharedPtr<SeparatorLine>> _separators;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
