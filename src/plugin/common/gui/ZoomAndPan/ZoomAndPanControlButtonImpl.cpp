/*
 * Combines a zoom toggle button and a list of zoom stages in one widget tied to an edit pane. The
 * current stage index is read from the list itself, so the selection has a single home.
 */
#include "plugin/common/gui/ZoomAndPan/ZoomAndPanControlButtonImpl.h"

namespace oru::plugin_common {

// The toggle and the list get their style names here, at construction, while the pane and the
// stages are passed straight to their members.
ZoomAndPanControlButtonsImpl::ZoomAndPanControlButtonsImpl(const ZoomFactorList& stages,
                                                           const util::SharedPtr<PluginEditPane>& pane)
    : _pane(pane), _toggle(text::FastString("Zoom"), text::FastString("ToggleGroupButtonLeft")),
      _list(false, text::FastString("ComboBox")), _stages(stages)
{
}

ZoomAndPanControlButtonsImpl::~ZoomAndPanControlButtonsImpl() = default;

void ZoomAndPanControlButtonsImpl::setToggleButtonStyle(const text::FastString&) {}
void ZoomAndPanControlButtonsImpl::setComboBoxStyle(const text::FastString&) {}
// Asks the list on each call, so the answer cannot drift from what the list has selected.
int ZoomAndPanControlButtonsImpl::currentStageIndex() const { return _list.currentIndex(); }
void ZoomAndPanControlButtonsImpl::selectStage(int) {}
double ZoomAndPanControlButtonsImpl::currentStageFactor() const { return 1.0; }
void ZoomAndPanControlButtonsImpl::toggleZoom() {}
void ZoomAndPanControlButtonsImpl::setToolTips(const text::FastString&, const text::FastString&) {}
void ZoomAndPanControlButtonsImpl::resizeComboBox(double, double) {}
void ZoomAndPanControlButtonsImpl::viewportChanged(gui::GenericViewport* viewport)
{
    // This override replaces the base version, so the change is handed on explicitly; without the
    // call the base class would miss it.
    ZoomAndPanControlButtonInterface::viewportChanged(viewport);
}
void ZoomAndPanControlButtonsImpl::loadStickyState() {}
void ZoomAndPanControlButtonsImpl::saveStickyState() {}
void ZoomAndPanControlButtonsImpl::restoreUiState(const UiStateFlags&) {}
void ZoomAndPanControlButtonsImpl::saveUiState(UiStateFlags*) {}
int ZoomAndPanControlButtonsImpl::checkedStageIndex() const { return -1; }
void ZoomAndPanControlButtonsImpl::switchToFit() {}
void ZoomAndPanControlButtonsImpl::zoomIn() {}
void ZoomAndPanControlButtonsImpl::zoomOut() {}
void ZoomAndPanControlButtonsImpl::zoomToActualSize() {}

} // namespace oru::plugin_common
