#pragma once
// The presets of one tag as a scrolling grid of preset entries under a "Search Results (n)" header.
// Entries are made once per preset and kept, so switching tags reuses them and their thumbnails.
// A large tag is shown a page at a time: the next page joins the grid as the view nears its end, so
// a library of thousands costs the editor what one page does (thumbnails are asked for as entries
// are painted).

#include "gui/FrameLayout.h"
#include "plugin/common/stylebrowser/Preset.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <map>
#include <memory>
#include <vector>

namespace oru::gui {
class Label;
}

namespace oru::plugin_common {

class ListView;
class PresetDataController;
class PresetImageCalculator;
class PresetTag;
class PresetWidget;
class ShadowsScrollArea;

class PresetListBrowser : public gui::FrameLayout
{
public:
    // The entries act on the library, which the browser does not keep alive.
    PresetListBrowser(const util::SharedPtr<PresetImageCalculator>& calculator, bool recipeMode,
                      bool favoriteButtons, const util::SharedPtr<PresetDataController>& library);
    ~PresetListBrowser() override;

    // Fills the grid with the tag's presets; also refreshes the tag shown.
    virtual void setTag(const util::SharedPtr<PresetTag>& tag);
    // Selects the preset's entry without applying it and scrolls it into view.
    void selectPreset(const util::SharedPtr<Preset>& preset);
    void exportAll();
    void setShadows(int mode);

    const util::SharedPtr<PresetTag>& tag() const { return _tag; }
    ListView* listView() const { return _listView.get(); }
    gui::Label* header() const { return _header.get(); }
    // The entry made for the preset, if any.
    util::SharedPtr<PresetWidget> entry(const util::SharedPtr<Preset>& preset) const;
    // Entries a page adds to the grid.
    static constexpr size_t PageSize = 48;
    // How many of the tag's presets the grid holds so far.
    size_t shownCount() const { return _shown; }
    // Adds the next page of the tag's presets to the grid; false when all are shown.
    bool showMore();

private:
    struct Entry
    {
        util::SharedPtr<PresetWidget> widget;
        std::vector<util::ScopedConnection> connections;
    };

    void favoriteToggled(int state, PresetWidget* entry, const text::FastString& tagName);
    void thumbnailSizeChanged(const math::GenVec<double, 2>& size);
    void scrollToSelected();
    void showMoreWhenNearTheEnd();
    util::SharedPtr<PresetWidget> makeEntry(const util::SharedPtr<Preset>& preset);

    std::unique_ptr<ShadowsScrollArea> _scrollArea;
    std::unique_ptr<gui::FrameLayout> _content;
    std::unique_ptr<gui::Label> _header;
    std::unique_ptr<ListView> _listView;
    bool _recipeMode;
    bool _favoriteButtons;
    util::WeakPtr<PresetDataController> _library;
    util::SharedPtr<PresetImageCalculator> _presetImageCalculator;
    util::SharedPtr<PresetTag> _tag;
    // Entries keep their presets alive, so the address identifies a preset for the browser's life.
    std::map<const Preset*, Entry> _entries;
    // The tag's presets in the grid's order; the first _shown of them are in the grid.
    PresetList _list;
    size_t _shown = 0;
    std::vector<util::ScopedConnection> _tagConnections;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
