#pragma once
// The zoom control the zoom and pan control hands out to the tool bar: a toggle between zoomed and
// fit to the view, and the list of zoom stages.

#include "gui/FrameLayout.h"
#include "text/FastString.h"
#include "util/Signal.h"

namespace oru::plugin_common {

class ZoomAndPanControlButtonInterface : public gui::FrameLayout
{
public:
    ZoomAndPanControlButtonInterface() = default;
    ~ZoomAndPanControlButtonInterface() override;

    virtual void setToggleButtonStyle(const text::FastString& name) = 0;
    virtual void setComboBoxStyle(const text::FastString& name) = 0;
    virtual int currentStageIndex() const = 0;
    // Shows a stage without changing the zoom; -1 switches to fit.
    virtual void selectStage(int index) = 0;
    virtual double currentStageFactor() const = 0;
    // Flips between zoomed to the shown stage and fit.
    virtual void toggleZoom() = 0;
    virtual void setToolTips(const text::FastString& toggleText, const text::FastString& listText) = 0;
    virtual void resizeComboBox(double width, double height) = 0;

    // The toggle's new state on every change: true zoomed, false fit.
    util::Signal<bool> zoomToggled;
};

} // namespace oru::plugin_common
