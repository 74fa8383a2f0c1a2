/*
 * Turns an id into a new control and logs the outcome. Four ids are handled here, three of them
 * click-position controls that differ in a cursor id and in which images accept clicks; other ids
 * go on to the assembly lookup. A null return means that neither place knows the id.
 */
#include "plugin/common/gui/overlay/OnImageControlFactoryImplementation.h"

#include "debug/Log.h"
#include "plugin/common/gui/overlay/DummyOverlay.h"
#include "plugin/common/gui/overlay/MouseClickPositionOverlay.h"
#include "plugin/common/gui/overlay/OnImageControlAssembly.h"
#include "plugin/common/gui/overlay/PerImageMouseClickPositionView.h"

namespace oru::plugin_common {

using text::FastString;

namespace {

OICInterface* clickPositionControl(int cursorId, int clickableImages)
{
    PositionParameter p[6];
    // Each slot needs a parameter object of its own, or the positions would not be independent.
    // The view and the overlay are then given the same six, so both work on the same positions.
    for (PositionParameter& param : p)
        param = PositionParameter(new OnImageParameter<2>);
    util::SharedPtr<PerImageMouseClickPositionView> view(
        new PerImageMouseClickPositionView(p[0], p[1], p[2], p[3], p[4], p[5]));
    view->setCursorId(cursorId);
    view->setClickableImages(clickableImages);
    auto* overlay = new MouseClickPositionOverlay(p[0], p[1], p[2], p[3], p[4], p[5]);
    overlay->addView(view, false);
    return overlay;
}

} // namespace

OnImageControlFactoryImplementation::~OnImageControlFactoryImplementation() = default;

OICInterface* OnImageControlFactoryImplementation::CreateControl(const FastString& id)
{
    OICInterface* control = nullptr;
    if (id == FastString("CrossHairControl"))
        control = clickPositionControl(23, PerImageMouseClickPositionView::FilteredImageOnly);
    else if (id == FastString("DummyControl"))
        control = new DummyOverlay;
    else if (id == FastString("PinToolControl"))
        control = clickPositionControl(22, PerImageMouseClickPositionView::EitherImage);
    else if (id == FastString("PipetteControl"))
        control = clickPositionControl(20, PerImageMouseClickPositionView::EitherImage);
    else
        control = createAssembledControl(id);
    // A plain new does not return null, so a null control can only have come from
    // createAssembledControl(). That lookup does not log, so an unknown id is reported at this
    // point.
    if (!control) {
        ORU_LOG(debug::LogError, "Unable to create on-image control with id '%*': id is invalid.") % id;
        return nullptr;
    }
    ORU_LOG(debug::LogInfo, "Creating on-image control with id '%*'.") % id;
    return control;
}

on_image_control::CombinedControl* OnImageControlFactoryImplementation::CreateCombinedControl(const FastString& id)
{
    // Combined ids have a lookup of their own, so CreateControl() fails for
    // "MoveRotateScaleCombinedControl" and this method fails for "DummyControl".
    if (on_image_control::CombinedControl* combined = createAssembledCombinedControl(id)) {
        ORU_LOG(debug::LogInfo, "Creating combined on-image control with id '%*'.") % id;
        return combined;
    }
    ORU_LOG(debug::LogError, "Unable to create combined on-image control with id '%*': id is invalid.") % id;
    return nullptr;
}

} // namespace oru::plugin_common
