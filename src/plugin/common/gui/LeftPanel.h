#pragma once
// The editor's left-hand panel: a collapsible stack of four sections opened one at a time (preset
// library, custom presets, imported presets, history), each a header bar over a browser. It follows
// the controller's left-panel flag and remembers the open section. The browsers come from the
// preset library through LeftPanelBrowsers.

#include "gui/FrameLayout.h"
#include "gui/SnapPanel.h"
#include "plugin/common/core/StatefulUiElement.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "plugin/common/io/IStickyness.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::gui {
class MultiSnapPanel;
}

namespace oru::plugin_common {

class ApplicationController;
class HelpPanel;
class LeftPanelBrowsers;
class PresetImageCalculator;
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

    // Builds the shell; initialize must follow at once (make does so). The panel follows the
    // controller without keeping it alive.
    explicit LeftPanel(const util::SharedPtr<ApplicationController>& controller);
    // Leaves the controller's registry of stateful elements.
    ~LeftPanel() override;

    // Makes a panel, shares it and initializes it, so that a product's overrides take part.
    template <class Panel = LeftPanel>
    static util::SharedPtr<Panel> make(const util::SharedPtr<ApplicationController>& controller)
    {
        util::SharedPtr<Panel> panel(new Panel(controller));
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
    // The section's header button, and the "+" and "Export All" buttons of the custom and imported
    // sections (null for the others).
    gui::Widget* headerButton(int section) const;
    gui::Widget* plusButton(int section) const;
    gui::Widget* exportAllButton(int section) const;
    // The INSTANT HELP panel at the foot, open while the controller's showHelpPanel is set.
    HelpPanel* helpPanel() const { return _helpPanel.get(); }

protected:
    // Empty once the controller is gone.
    util::SharedPtr<ApplicationController> appController() const { return _appController.lock(); }
    void setUp();
    // The preset lists follow the preset data controller.
    void refreshPresetLists();
    void onNewCustomPreset();
    void onImportPreset();
    void registerHelpIds();

    util::WeakPtr<ApplicationController> _appController;
    gui::Widget* _historyBrowser = nullptr;
    gui::Widget* _presetBrowser = nullptr;
    gui::Widget* _customPresetList = nullptr;
    gui::Widget* _importedPresetList = nullptr;
    util::SharedPtr<PresetImageCalculator> _presetImageCalculator;
    util::SharedPtr<gui::MultiSnapPanel> _multiSnapPanel;
    gui::FrameLayout _layout;
    std::vector<util::SharedPtr<SeparatorLine>> _separators;
    std::vector<util::ScopedConnection> _connections;
    std::unique_ptr<HelpPanel> _helpPanel;
    // The sections' and buttons' help ids.
    WidgetRegistration _helpRegistration;

private:
    struct SectionButtons
    {
        gui::Widget* header = nullptr;
        gui::Widget* plus = nullptr;
        gui::Widget* exportAll = nullptr;
    };

    util::SharedPtr<LeftPanelBrowsers> _browsers;
    std::vector<SectionButtons> _sectionButtons;
    bool _registeredAsStateful = false;
};

} // namespace oru::plugin_common
