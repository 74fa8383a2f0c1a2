#pragma once
// The conversion editor's one filter module: it owns the conversion's parameter model, builds the
// five sections of the right side panel, registers the vignette-centre picker and the control-point
// overlay, and turns each compound change (a preset button, a reset, a control-point edit, a
// placed vignette centre) into one undo step.

#include "gui/FrameLayout.h"
#include "math/Vec.h"
#include "plugin/common/modules/PluginFilterModule.h"
#include "text/FastString.h"
#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"
#include "util/Value.h"

#include <cstdint>
#include <vector>

namespace oru::filtermodule {
class ParameterBase;
}

namespace oru::varnel {
enum class ParameterCluster : uint8_t;
}

namespace oru::gui {
class Pusher;
class ScrollArea;
class SnapPanel;
class Widget;
} // namespace oru::gui

namespace oru::plugin_common {
class UndoControlPointOverlay;
}

namespace oru::varnel {

class FilterUIStickyness;

// What the Selective Adjustments list asks of the control-point overlay. Nothing in the module
// emits selectAll.
struct ControlPointActions
{
    util::Signal<> deleteSelected;
    util::Signal<> duplicate;
    util::Signal<> group;
    util::Signal<> ungroup;
    util::Signal<> selectAll;
};

class VarnelFilterModule : public plugin_common::PluginFilterModule
{
public:
    static constexpr const char* moduleId = "VarnelFilter";
    static constexpr const char* moduleName = "Tonvale 2";
    static constexpr const char* vignetteOverlayName = "VignetteOverlay";
    static constexpr const char* controlPointOverlayName = "ControlPointOverlay";
    // The application's on-image-control factory makes the vignette picker under this name.
    static constexpr const char* crossHairControlName = "CrossHairControl";

    // Made by the filter-module manager, which owns the stickyness and outlives the module.
    explicit VarnelFilterModule(FilterUIStickyness* stickyness);
    ~VarnelFilterModule() override;

    // The column of the five sections; the caller owns it.
    gui::FrameLayout* createWidget() override;
    // The side panel's scroll area, which expanding sections scroll into view; not owned.
    void setUpperScrollArea(gui::ScrollArea* scrollArea) { _upperScrollArea = scrollArea; }
    gui::ScrollArea* upperScrollArea() const { return _upperScrollArea; }

    // The factories of the two registered on-image controls.
    plugin_common::OICInterface* createVignetteOverlay();
    plugin_common::OICInterface* createControlPointOverlay();

    // One undo group around each compound control-point change; an empty description lets the
    // group take its first command's.
    void onBeginCPChanged();
    void onEndCPChanged(const text::FastString& description);

    // Shows the vignette picker while true, the control-point overlay otherwise.
    void showVignetteOverlay(bool show);
    // Parses the parameter's default text into its value.
    void resetParameter(const text::FastString& name);

    // The sections, top to bottom; the caller owns each.
    gui::SnapPanel* createGlobalAdjustmentsSection();
    gui::SnapPanel* createSelectiveAdjustmentsSection();
    gui::SnapPanel* createColorFilterSection();
    gui::SnapPanel* createFilmTypesSection();
    gui::SnapPanel* createFinishingAdjustmentsSection();

    // Global Adjustments.
    gui::FrameLayout* createBrightnessGroup();
    gui::FrameLayout* createContrastGroup();
    gui::FrameLayout* createStructureGroup();
    gui::FrameLayout* createTonalityProtectionGroup();
    void resetGlobalAdjustments();

    // Color Filter: index 0..5 is Neutral, Red, Orange, Yellow, Green, Blue.
    gui::Pusher* createColorFilterButton(int index, const text::FastString& part);
    void applyColorFilterPreset(int index);
    void resetColorFilter();

    // Selective Adjustments: removes every control point as one undo step.
    void resetSelectiveAdjustments();

    // Film Types.
    void resetFilmTypes();

    // Finishing Adjustments: the point is passed on as the picker reports it.
    void setVignetteCenter(const math::GenVec<double, 2>& point);
    void resetFinishingAdjustments();

    // The Selective Adjustments section panel, which keeps "CollapseControlPoint" itself.
    gui::SnapPanel* createControlPointSectionPanel(const text::FastString& caption,
                                                   filtermodule::ParameterBase* enableParameter,
                                                   util::Function0<void> resetFunction);
    // Scrolls the side panel so that the widget is visible, unless doNothingFunc answers true.
    void scrollToWidget(gui::Widget* widgetToShow, const util::Function0<bool>& doNothingFunc);

    util::Value<bool>& addControlPointMode() { return _addControlPointMode; }
    const util::SharedPtr<ControlPointActions>& controlPointActions() const { return _controlPointActions; }
    FilterUIStickyness* stickyness() const { return _stickyness; }

private:
    // A main slider (the cluster's row 0) over a collapsible group of its details.
    gui::FrameLayout* createDetailGroup(ParameterCluster cluster, int flag, int bottomMargin);
    // The parameters back at their defaults, as one undo step described "CAPTION\tReset".
    void resetParameters(const char* caption, const char* const* names, int count);

    util::Value<bool> _addControlPointMode{false};
    FilterUIStickyness* _stickyness = nullptr;
    util::SharedPtr<ControlPointActions> _controlPointActions;
    gui::ScrollArea* _upperScrollArea = nullptr;
    // Owned by its on-image-control wrapper in the base's registry; null until first shown.
    plugin_common::UndoControlPointOverlay* _controlPointOverlay = nullptr;
    // From the module's signals to the overlay; released while both still live.
    std::vector<util::ScopedConnection> _overlayConnections;
};

} // namespace oru::varnel
