/*
 * Keeps a set of controls lined up with two images and the two widgets around them. addControls
 * links the control widgets into one parent-child chain; z_order_ records that chain from bottom
 * to top, and the two must stay in step. Geometry signals lead to updateAllGeometry, which
 * refreshes each control, while areas and transforms are computed anew on each query. A press on a
 * control runs through activate to moveToTop. Replacing a control or a watched widget ends in
 * renewConnections, because the connections are tied to the old pointers.
 */
#include "plugin/common/gui/overlay/OICContainer.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "guiext/ImageWidget.h"
#include "plugin/common/gui/TwinWidget.h"
#include "plugin/common/gui/overlay/OICInterface.h"

#include <algorithm>

namespace oru::plugin_common {

namespace {

// addControls and activate must both choose a control's widget through here. moveToTop looks it up
// in z_order_ by pointer, so a different choice would leave the control unraised.
gui::Widget* controlWidgetOf(OICInterface* control)
{
    if (!control)
        return nullptr;
    gui::Widget* w = control->controlWidget();
    return w ? w : control->widget();
}

gui::GuiRect emptyRect()
{
    return gui::GuiRect(gui::GuiVec2(0.0, 0.0), gui::GuiVec2(0.0, 0.0));
}

} // namespace

// The display widget

OICContainer::ControlContainer::ControlContainer() : gui::Widget(false, true) {}

OICContainer::ControlContainer::~ControlContainer() = default;

void OICContainer::ControlContainer::add(gui::Widget* control)
{
    ORU_ASSERT(control);
    if (!control)
        return;
    control_widgets_.push_back(control);
    // A new control gets the current size at once, because onResized reaches it only at the next
    // resize.
    control->resize(size());
}

void OICContainer::ControlContainer::onResized()
{
    for (gui::Widget* oic : control_widgets_) {
        ORU_ASSERT(oic);
        if (oic)
            oic->resize(size());
    }
    // Emitted after the loop, so listeners find the control widgets already at the new size.
    geometry_changed_.emit();
}

void OICContainer::ControlContainer::onMoved()
{
    geometry_changed_.emit();
}

bool OICContainer::ControlContainer::mouseMove(gui::MouseEvent& e)
{
    mouse_moved_.emit(e);
    return false;
}

void OICContainer::ControlContainer::mouseLeave()
{
    // The viewport also reports a leave when the pointer moves onto one of the controls, which lie
    // inside the container. Hiding them then would hand the pointer back to the container, which
    // shows them again: the controls flicker and never take a press.
    gui::GenericViewport* vp = viewport();
    if (vp && isAncestorOf(vp->widgetUnderCursor()))
        return;
    mouse_left_.emit();
}

void OICContainer::ControlContainer::parentChanged(gui::Widget* newParent)
{
    gui::Widget::parentChanged(newParent);
    // Gaining a parent can change the global transform that imageToControl inverts, so it triggers
    // a refresh. Detaching stays silent.
    if (newParent)
        attached_.emit();
}

// The container

OICContainer::OICContainer()
{
    // These two connections depend on no control or image, so they are kept apart from the lists
    // that renewConnections rebuilds. Suppression is tested when a signal arrives, not when
    // connecting.
    lifetime_connections_.emplace_back(control_container_.mouse_left_.connect([this] {
        if (!suppressed_)
            hideAutoHideControls();
    }));
    lifetime_connections_.emplace_back(control_container_.mouse_moved_.connect([this](const gui::MouseEvent&) {
        if (!suppressed_)
            showAutoHideControls();
    }));
}

OICContainer::~OICContainer()
{
    // Signals are cut before the widgets are taken apart, so no change during teardown calls back
    // into the controls.
    connections_.clear();
    // Controls outlive the container: none of them may reach it through an old activation request.
    activation_connections_.clear();
    lifetime_connections_.clear();
    z_order_.clear();
    // The display widget is a member, so its parent has to let go of it before it is destroyed
    // with this object.
    if (control_container_.parent())
        control_container_.parent()->removeChild(&control_container_);
    control_container_.removeAllChildren();
    controls_.clear();
}

gui::GuiVec2 OICContainer::filteredImageSize()
{
    ORU_ASSERT(filtered_image_);
    if (!filtered_image_)
        return gui::GuiVec2(0.0, 0.0);
    return filtered_image_->size();
}

// The part of the filtered half that the original half leaves free. With the filtered half at
// (0,0)-(800,600) and the original at (0,0)-(300,200), left is 300, top is 200 and the size is 500
// by 400. With the original at (500,400)-(800,600), the result starts at (0,0) with the same size.
gui::GuiRect OICContainer::controlArea()
{
    if (!filtered_container_ || !original_container_)
        return emptyRect();
    const gui::GuiRect a = filtered_container_->geometry();
    const gui::GuiRect b = original_container_->geometry();
    // The comparisons are strict, so halves that merely touch do not overlap: 0 to 400 beside 400
    // to 800 yields the whole filtered half.
    const bool overlap = a.maxs.x > b.mins.x && a.mins.x < b.maxs.x && a.maxs.y > b.mins.y && a.mins.y < b.maxs.y;
    if (!overlap)
        return a;
    const double left = b.mins.x > a.mins.x ? a.mins.x : b.maxs.x;
    const double top = b.mins.y > a.mins.y ? a.mins.y : b.maxs.y;
    return gui::GuiRect(left, top, a.width() - b.width(), a.height() - b.height());
}

gui::GuiRect OICContainer::originalArea()
{
    return original_container_ ? original_container_->geometry() : emptyRect();
}

gui::GuiTransform OICContainer::imageToControl(gui::Widget* image, guiext::IOnImageControl* control)
{
    if (!image)
        return gui::GuiTransform();
    guiext::IOnImageControl* oic = control;
    ORU_ASSERT_MSG(oic, "OICContainer requires a valid IOnImageControl to return an "
                        "image to control transformation.");
    gui::Widget* oic_widget = oic ? oic->widget() : nullptr;
    ORU_ASSERT_MSG(oic_widget, "OICContainer requires that every IOnImageControl has a valid "
                               "widget representation.");
    // Goes from image coordinates to global ones, then into those of the display widget. The
    // control serves only the assertions; the result is the same for each control.
    return control_container_.inverseGlobalTransform() * image->globalTransform();
}

gui::GuiTransform OICContainer::filteredImageToControl(guiext::IOnImageControl* control)
{
    return imageToControl(filtered_image_, control);
}

gui::GuiTransform OICContainer::originalImageToControl(guiext::IOnImageControl* control)
{
    return imageToControl(original_image_, control);
}

void OICContainer::addControls(const ControlList& controls)
{
    for (OICInterface* control : controls_)
        if (control)
            control->setContainer(nullptr);
    // The old controls' requests must not reach this container any more.
    activation_connections_.clear();
    controls_.clear();
    z_order_.clear();
    control_container_.clearControls();
    control_container_.removeAllChildren();

    for (size_t i = 0; i < controls.size(); ++i) {
        OICInterface* control = controls[i];
        ORU_ASSERT(control);
        if (!control)
            continue;
        control->setContainer(this);
        // Stored before its widget is checked: a control without one still gets refreshes and
        // activation, but has no place in z_order_.
        controls_.push_back(control);
        gui::Widget* control_widget = controlWidgetOf(control);
        ORU_ASSERT(control_widget);
        if (!control_widget)
            continue;
        gui::Widget* w = control_widget;
        control_container_.add(w);
        if (!z_order_.empty())
            z_order_.back()->addChild(w);
        z_order_.push_back(w);
    }
    // Only the bottom widget is a direct child; the rest of the chain comes along with it.
    if (!z_order_.empty())
        control_container_.addChild(z_order_.front());
    for (OICInterface* control : controls_)
        control->refresh();
    // A separate pass, so all controls have refreshed before the first one derives its ranges.
    for (OICInterface* control : controls_)
        control->updateParameterRanges();
    renewConnections();
}

gui::Widget* OICContainer::displayWidget()
{
    return &control_container_;
}

void OICContainer::hideAutoHideControls()
{
    for (OICInterface* control : controls_)
        if (control->autoHides())
            control->setVisible(false);
}

void OICContainer::showAutoHideControls()
{
    for (OICInterface* control : controls_)
        if (control->autoHides())
            control->setVisible(true);
}

void OICContainer::setSuppressed(bool suppressed)
{
    // Only the pointer handlers connected in the constructor read this flag. Setting it hides or
    // shows nothing by itself, and direct calls to hide or show still take effect.
    suppressed_ = suppressed;
}

void OICContainer::setFilteredImage(gui::Widget* widget)
{
    // Stored before the refresh, so a control that queries the container meanwhile gets the new
    // image. Ranges follow from the images, which is why the two container setters leave them
    // alone.
    filtered_image_ = widget;
    updateAllGeometry();
    for (OICInterface* control : controls_)
        control->updateParameterRanges();
    renewConnections();
}

void OICContainer::setOriginalImage(gui::Widget* widget)
{
    original_image_ = widget;
    updateAllGeometry();
    for (OICInterface* control : controls_)
        control->updateParameterRanges();
    renewConnections();
}

void OICContainer::setFilteredContainer(gui::Widget* widget)
{
    filtered_container_ = widget;
    updateAllGeometry();
    renewConnections();
}

void OICContainer::setOriginalContainer(gui::Widget* widget)
{
    original_container_ = widget;
    updateAllGeometry();
    renewConnections();
}

void OICContainer::updateAllGeometry()
{
    for (OICInterface* control : controls_)
        control->refresh();
}

void OICContainer::renewConnections()
{
    // Clearing first keeps repeated calls from stacking up connections, which would refresh the
    // controls several times for one change.
    connections_.clear();
    activation_connections_.clear();
    for (OICInterface* control : controls_)
        activation_connections_.emplace_back(
            control->connectPressed([this, control](const gui::MouseButtonEvent&) { activate(control); }));
    auto geometry = [this] { updateAllGeometry(); };
    connections_.emplace_back(control_container_.geometry_changed_.connect(geometry));
    connections_.emplace_back(control_container_.attached_.connect(geometry));
    for (gui::Widget* w : {filtered_image_, filtered_container_, original_image_, original_container_}) {
        if (!w)
            continue;
        // The pane's halves and image widgets announce every resize and move, animation steps too.
        if (auto* image = dynamic_cast<guiext::ImageWidget*>(w))
            connections_.emplace_back(image->OnGeometryChanged.connect(geometry));
        else if (auto* half = dynamic_cast<NoFocusNoClickWidget*>(w))
            connections_.emplace_back(half->OnGeometryChanged.connect(geometry));
        else
            connections_.emplace_back(w->OnMoved.connect(geometry));
    }
}

void OICContainer::activate(OICInterface* control_to_activate)
{
    ORU_ASSERT(control_to_activate);
    if (!control_to_activate)
        return;
    OICInterface* control = control_to_activate;
    // The others are switched off before this one is switched on, so the call never leaves two
    // controls active in between.
    for (OICInterface* other : controls_)
        if (other != control)
            other->setActive(false);
    control->setActive(true);
    if (control->raisesOnActivate())
        moveToTop(controlWidgetOf(control));
}

// Takes the widget out of the chain and hangs it below the last one. With A holding B and B
// holding C, raising A puts B under A's old parent and A under C, so z_order_ becomes B, C, A.
void OICContainer::moveToTop(gui::Widget* widget_to_move)
{
    ORU_ASSERT(widget_to_move);
    if (!widget_to_move)
        return;
    gui::Widget* w = widget_to_move;
    auto it = std::find(z_order_.begin(), z_order_.end(), w);
    // A widget outside the chain or already on top needs no change, and past this test a next
    // widget surely exists.
    if (it == z_order_.end() || it + 1 == z_order_.end())
        return;
    gui::Widget* next = *(it + 1);
    gui::Widget* top = z_order_.back();
    // The link to the next widget must go first; otherwise adding the widget under the top one
    // would close the chain into a loop.
    w->removeChild(next);
    if (gui::Widget* p = w->parent()) {
        p->removeChild(w);
        p->addChild(next);
    }
    top->addChild(w);
    z_order_.erase(it);
    z_order_.push_back(w);
}

} // namespace oru::plugin_common
