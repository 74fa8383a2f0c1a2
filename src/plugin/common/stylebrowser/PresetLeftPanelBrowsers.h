#pragma once
// The preset library's side of the left panel: makes the shared thumbnail calculator, the tag list
// and the browsers, and runs the panel's create, import and export buttons. The application
// registers one (LeftPanelBrowsers::setInstance) before it builds the panel.

#include "plugin/common/gui/LeftPanelBrowsers.h"

namespace oru::plugin_common {

class ApplicationController;
class PresetDataController;

class PresetLeftPanelBrowsers : public LeftPanelBrowsers
{
public:
    // Follows the controller's preset library, when there is one, and gives the history browser the
    // controller; keeps neither alive.
    explicit PresetLeftPanelBrowsers(const util::SharedPtr<ApplicationController>& controller);
    ~PresetLeftPanelBrowsers() override;

    util::SharedPtr<PresetImageCalculator> createPresetImageCalculator() override;
    util::SharedPtr<PresetTagList> createTagList(int width, int height, int flags, int columns) override;
    gui::Widget* createPresetBrowser(const util::SharedPtr<PresetImageCalculator>& calculator,
                                     const util::SharedPtr<PresetTagList>& tags) override;
    gui::Widget* createPresetList(const util::SharedPtr<PresetImageCalculator>& calculator, int mode,
                                  bool favoriteButtons) override;
    // The history of the current image, for the panel's last section.
    gui::Widget* createHistoryBrowser() override;
    void setListShadowParts(gui::Widget* list, int edges, const text::FastString& top, const text::FastString& bottom,
                            const text::FastString& left, const text::FastString& right) override;
    void showTaggedPresets(gui::Widget* list, const text::FastString& tag) override;
    void exportAll(gui::Widget* list) override;
    bool createCustomPreset(const text::FastString& title, const text::FastString& prompt, bool includeControlPoints,
                            const text::FastString& errorText) override;
    bool importPreset() override;

private:
    util::WeakPtr<ApplicationController> _controller;
    util::WeakPtr<PresetDataController> _library;
    util::ScopedConnection _presetsChanged;
};

} // namespace oru::plugin_common
