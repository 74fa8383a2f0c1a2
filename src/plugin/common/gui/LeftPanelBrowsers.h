#pragma once
// The preset library's side of the left panel. The browsers, their thumbnails and the preset data
// controller live in the preset library, which sits above this module: it registers one of these
// at start-up, and the panel builds its sections from it. Without one the sections stay empty.

#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::gui {
class Widget;
}

namespace oru::plugin_common {

class PresetImageCalculator;
class PresetTagList;

class LeftPanelBrowsers
{
public:
    LeftPanelBrowsers() = default;
    LeftPanelBrowsers(const LeftPanelBrowsers&) = delete;
    LeftPanelBrowsers& operator=(const LeftPanelBrowsers&) = delete;
    virtual ~LeftPanelBrowsers() = default;

    // The thumbnail calculator the three preset browsers share (over the common image provider).
    virtual util::SharedPtr<PresetImageCalculator> createPresetImageCalculator() = 0;
    virtual util::SharedPtr<PresetTagList> createTagList(int width, int height, int spacing, int columns) = 0;
    // New widgets, owned by the caller.
    virtual gui::Widget* createPresetBrowser(const util::SharedPtr<PresetImageCalculator>& calculator,
                                             const util::SharedPtr<PresetTagList>& tags) = 0;
    virtual gui::Widget* createPresetList(const util::SharedPtr<PresetImageCalculator>& calculator, int mode,
                                          bool flag) = 0;
    virtual gui::Widget* createHistoryBrowser() = 0;

    // Operations on a list made by createPresetList.
    virtual void setListShadowParts(gui::Widget* list, int edges, const text::FastString& top,
                                    const text::FastString& bottom, const text::FastString& left,
                                    const text::FastString& right) = 0;
    // The preset data controller's presets under the tag ("Custom", "Imported"); none for a tag
    // without a list.
    virtual void showTaggedPresets(gui::Widget* list, const text::FastString& tag) = 0;
    virtual void exportAll(gui::Widget* list) = 0;

    // True when a preset was made from the current state; the texts are those of its dialogs.
    virtual bool createCustomPreset(const text::FastString& title, const text::FastString& prompt, bool flag,
                                    const text::FastString& errorText) = 0;
    // True when a preset file was imported.
    virtual bool importPreset() = 0;

    // Emitted whenever the preset lists change.
    util::Signal<> presetsChanged{"presetsChanged"};

    static void setInstance(const util::SharedPtr<LeftPanelBrowsers>& browsers) { slot() = browsers; }
    static util::SharedPtr<LeftPanelBrowsers> instance() { return slot(); }

private:
    static util::SharedPtr<LeftPanelBrowsers>& slot()
    {
        static util::SharedPtr<LeftPanelBrowsers> s_browsers;
        return s_browsers;
    }
};

} // namespace oru::plugin_common
