#pragma once
// The editor's left-hand panel: a collapsible stack of four sections opened one at a time (preset
// library, custom presets, imported presets, history), each a header bar over a browser. It follows
// the controller's left-panel flag and remembers the open section.

#include "gui/FrameLayout.h"
#include "gui/SnapPanel.h"
#include "plugin/common/base/StatefulUiElement.h"
#include "plugin/common/io/IStickyness.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::gui {
class MultiSnapPanel;
}

namespace oru::plugin_common {

class CombinedPresetBrowser;
class HistoryBrowser;
class PresetImageCalculator;
class PresetListBrowser;
class PresetTagList;
class SeparatorLine;

class LeftPanel : public IStickyness, public StatefulUiElement, public gui::SnapPanel
{
public:
    // Section indexes of the stack, top to bottom.
    enum Section : int
    {
        PresetLibrarySection = 0,
        CustomSection = 1,
        ImportedSection = 2,
        HistorySection = 3,
    };

    // Builds the shell; initialize must follow at once (the maker does so).
    LeftPanel();
    ~LeftPanel() override;

    // Makes a panel, shares it and initializes it, so that a product's overrides take part.
    template <class Panel = LeftPanel>
    static util::SharedPtr<Panel> make()
    {
        util::SharedPtr<Panel> panel(new Panel());
        panel->initialize();
        return panel;
    }

    // IStickyness: "selectedPanel" of "Sticky UI States".
    void loadStickyState() override;
    void saveStickyState() override;

    virtual void initialize();
    // The base panel's tag list; the product's panel replaces it.
    virtual util::SharedPtr<PresetTagList> createTagList();
    virtual void createSections();

    // StatefulUiElement: the open section.
    void restoreUiState(const UiStateFlags& flags) override;
    void saveUiState(UiStateFlags* flags) override;

    gui::MultiSnapPanel* multiSnapPanel() const { return _multiSnapPanel.get(); }
    // The open section, -1 before one was selected.
    int currentSection() const;

protected:
    // The preset lists follow the preset data controller.
    void refreshPresetLists();
    void onNewCustomPreset();
    void onImportPreset();

    HistoryBrowser* _historyBrowser = nullptr;
    CombinedPresetBrowser* _presetBrowser = nullptr;
    PresetListBrowser* _customPresetList = nullptr;
    PresetListBrowser* _importedPresetList = nullptr;
    util::SharedPtr<PresetImageCalculator> _presetImageCalculator;
    util::SharedPtr<gui::MultiSnapPanel> _multiSnapPanel;
    gui::FrameLayout _layout;
    std::vector<util::SharedPtr<SeparatorLine>> _separators;
    std::vector<util::ScopedConnection> _connections;

private:
    bool _registeredAsStateful = false;
};

} // namespace oru::plugin_common
