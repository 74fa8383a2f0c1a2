#pragma once
// The zoom control of the tool bar: a toggle button (zoomed / fit) whose caption names the shown
// stage, and a narrow list of the stages. It also owns the zoom shortcuts and remembers the shown
// stage between runs. It acts only on the controller's zoom; the pane's zoom changes come back to
// keep the control in step.

#include "gui/Button.h"
#include "gui/ComboBox.h"
#include "gui/Event.h"
#include "plugin/common/core/StatefulUiElement.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonInterface.h"
#include "plugin/common/gui/zoomandpan/ZoomFactorList.h"
#include "plugin/common/io/IStickyness.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::plugin_common {

class PluginEditPane;

class ZoomAndPanControlButtonsImpl : public ZoomAndPanControlButtonInterface,
                                     public IStickyness,
                                     public StatefulUiElement
{
public:
    ZoomAndPanControlButtonsImpl(const ZoomFactorList& stages, const util::SharedPtr<PluginEditPane>& pane);
    ~ZoomAndPanControlButtonsImpl() override;

    void setToggleButtonStyle(const text::FastString& name) override;
    void setComboBoxStyle(const text::FastString& name) override;
    int currentStageIndex() const override;
    void selectStage(int index) override;
    double currentStageFactor() const override;
    void toggleZoom() override;
    void setToolTips(const text::FastString& toggleText, const text::FastString& listText) override;
    void resizeComboBox(double width, double height) override;

    void viewportChanged(gui::GenericViewport* viewport) override;
    void loadStickyState() override;
    void saveStickyState() override;
    void restoreUiState(const UiStateFlags& flags) override;
    void saveUiState(UiStateFlags* flags) override;

    // The shown stage when zoomed, else -1.
    int checkedStageIndex() const;
    void switchToFit();
    void zoomIn();
    void zoomOut();
    void zoomToActualSize();

    gui::ToggleButton& toggleButton() { return _toggle; }
    gui::ComboBox& comboBox() { return _list; }
    const ZoomFactorList& stages() const { return _stages; }

private:
    void onZoomToggled(bool checked);
    void onStageSelected(int index);
    void onPaneZoomChanged();
    // The caption and the list's tick from the view's own scale, fitted or not.
    void showViewScale();
    void tickViewScale();
    void onKeyDown(const gui::KeyEvent& e);
    static text::FastString zoomCaption(const text::FastString& stageLabel);
    void setZoomLevel(double factor);
    void step(bool in);

    util::SharedPtr<PluginEditPane> _pane;
    gui::ToggleButton _toggle;
    gui::ComboBox _list;
    util::ScopedConnection _listConnection;
    util::ScopedConnection _keyConnection;
    ZoomFactorList _stages;
    std::vector<util::ScopedConnection> _connections;
    bool _registered = false;
};

} // namespace oru::plugin_common
