/*
 * Creates the preset and history browsers for a left panel and carries out panel commands on them
 * through plain gui::Widget pointers. The controller and its preset library are locked anew for
 * each call, so this object does not keep them alive, and after they are gone the factories pass
 * on null. Commands find the concrete list by dynamic_cast and ignore a null or different widget.
 * Changes in the library are passed on through this object's own presetsChanged signal.
 */
#include "plugin/common/stylebrowser/PresetLeftPanelBrowsers.h"

#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/historybrowser/HistoryBrowser.h"
#include "plugin/common/stylebrowser/BasePresetImageProvider.h"
#include "plugin/common/stylebrowser/CombinedPresetBrowser.h"
#include "plugin/common/stylebrowser/PresetDataController.h"
#include "plugin/common/stylebrowser/PresetImageCalculator.h"
#include "plugin/common/stylebrowser/PresetListBrowser.h"
#include "plugin/common/stylebrowser/PresetTagList.h"

namespace oru::plugin_common {

using text::FastString;

PresetLeftPanelBrowsers::PresetLeftPanelBrowsers(const util::SharedPtr<ApplicationController>& controller)
    : _controller(controller), _library(controller ? controller->presetDataController : util::SharedPtr<PresetDataController>())
{
    // The library is taken from the controller once, at construction; one set there later is not
    // picked up. The scoped connection keeps the library from calling back into a destroyed
    // object.
    if (auto presets = _library.lock())
        _presetsChanged = util::ScopedConnection(
            presets->presetsChanged.connect(util::Function0<void>([this] { presetsChanged.emit(); })));
}

PresetLeftPanelBrowsers::~PresetLeftPanelBrowsers() = default;

util::SharedPtr<PresetImageCalculator> PresetLeftPanelBrowsers::createPresetImageCalculator()
{
    // The calculator starts without an input source; the caller sets one with setInputSource.
    return util::makeShared<PresetImageCalculator>(util::makeShared<BasePresetImageProvider>());
}

util::SharedPtr<PresetTagList> PresetLeftPanelBrowsers::createTagList(int width, int height, int flags, int columns)
{
    return util::makeShared<PresetTagList>(width, height, flags, columns, _controller.lock());
}

gui::Widget* PresetLeftPanelBrowsers::createPresetBrowser(const util::SharedPtr<PresetImageCalculator>& calculator,
                                                          const util::SharedPtr<PresetTagList>& tags)
{
    // Allocated here and not kept, so the caller has to take ownership. The same goes for the list
    // and the history browser.
    return new CombinedPresetBrowser(calculator, tags, _library.lock());
}

gui::Widget* PresetLeftPanelBrowsers::createPresetList(const util::SharedPtr<PresetImageCalculator>& calculator,
                                                       int mode, bool favoriteButtons)
{
    // Only zero or non-zero matters in mode.
    return new PresetListBrowser(calculator, mode != 0, favoriteButtons, _library.lock());
}

gui::Widget* PresetLeftPanelBrowsers::createHistoryBrowser()
{
    return new HistoryBrowser(_controller.lock());
}

// Only the edges are used; the four names are ignored.
void PresetLeftPanelBrowsers::setListShadowParts(gui::Widget* list, int edges, const FastString&, const FastString&,
                                                 const FastString&, const FastString&)
{
    if (auto* browser = dynamic_cast<PresetListBrowser*>(list))
        browser->setShadows(edges);
}

void PresetLeftPanelBrowsers::showTaggedPresets(gui::Widget* list, const FastString& tag)
{
    auto* browser = dynamic_cast<PresetListBrowser*>(list);
    auto presets = _library.lock();
    if (!browser || !presets)
        return;
    // An unknown tag leaves the list on what it was showing.
    if (auto found = presets->findTag(tag))
        browser->setTag(found);
}

void PresetLeftPanelBrowsers::exportAll(gui::Widget* list)
{
    if (auto* browser = dynamic_cast<PresetListBrowser*>(list))
        browser->exportAll();
}

bool PresetLeftPanelBrowsers::createCustomPreset(const FastString& title, const FastString& prompt,
                                                 bool includeControlPoints, const FastString& errorText)
{
    // The result is reduced to a bool, so the caller learns whether a preset came back but does
    // not receive it.
    return bool(createPreset(PresetCreationTexts{title, prompt, errorText}, includeControlPoints));
}

bool PresetLeftPanelBrowsers::importPreset()
{
    return importPresetFiles();
}

} // namespace oru::plugin_common
