#include "plugin/common/gui/LeftPanel.h"

#include "gui/MultiSnapPanel.h"
#include "plugin/common/base/UiStateFlags.h"

namespace oru::plugin_common {

LeftPanel::LeftPanel()
    : gui::SnapPanel(0, "StyleBrowserBackgroundLight", "EditSnapPanelHeader", "SnapPanelWithoutButton")
{
}

LeftPanel::~LeftPanel() = default;

void LeftPanel::loadStickyState() {}
void LeftPanel::saveStickyState() {}
void LeftPanel::initialize() {}
util::SharedPtr<PresetTagList> LeftPanel::createTagList() { return util::SharedPtr<PresetTagList>(); }
void LeftPanel::createSections() {}
void LeftPanel::restoreUiState(const UiStateFlags&) {}
void LeftPanel::saveUiState(UiStateFlags*) {}
int LeftPanel::currentSection() const { return _multiSnapPanel ? int(_multiSnapPanel->currentIndex()) : -1; }
void LeftPanel::refreshPresetLists() {}
void LeftPanel::onNewCustomPreset() {}
void LeftPanel::onImportPreset() {}

} // namespace oru::plugin_common
