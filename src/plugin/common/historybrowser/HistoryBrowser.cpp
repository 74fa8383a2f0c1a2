#include "plugin/common/historybrowser/HistoryBrowser.h"

#include "gui/FrameLayout.h"
#include "gui/ScrollArea.h"
#include "plugin/common/gui/HistoryItem.h"
#include "plugin/common/gui/HistorySlider.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "util/undo/CommandManager.h"

namespace oru::plugin_common {

HistoryBrowser::HistoryBrowser()
    : gui::SnapPanel(2, "StyleBrowserBackgroundLight", "EditSnapPanelHeader", "SnapPanelWithoutButton")
{
}
HistoryBrowser::~HistoryBrowser() = default;
void HistoryBrowser::setCollapsed(bool collapsed, bool animate) { gui::SnapPanel::setCollapsed(collapsed, animate); }
void HistoryBrowser::childResized(gui::Widget* child) { gui::SnapPanel::childResized(child); }
util::SharedPtr<util::CommandManager> HistoryBrowser::commandManager() const { return {}; }
void HistoryBrowser::setSliderRow(int) {}
void HistoryBrowser::rebuild() {}
void HistoryBrowser::goToState(int) {}

} // namespace oru::plugin_common
