#include "plugin/common/gui/overlay/OICContainer.h"

namespace oru::plugin_common {

OICContainer::ControlContainer::ControlContainer() : gui::Widget(false, true) {}
OICContainer::ControlContainer::~ControlContainer() = default;
void OICContainer::ControlContainer::add(gui::Widget* control)
{
    control_widgets_.push_back(control);
    control->resize(size());
}
void OICContainer::ControlContainer::onResized()
{
    for (gui::Widget* w : control_widgets_)
        w->resize(size());
    geometry_changed_.emit();
}
void OICContainer::ControlContainer::onMoved() { geometry_changed_.emit(); }
bool OICContainer::ControlContainer::mouseMove(gui::MouseEvent& e)
{
    mouse_moved_.emit(e);
    return false;
}
void OICContainer::ControlContainer::mouseLeave() { mouse_left_.emit(); }
void OICContainer::ControlContainer::parentChanged(gui::Widget* newParent)
{
    gui::Widget::parentChanged(newParent);
    if (newParent)
        attached_.emit();
}

OICContainer::OICContainer() {}
OICContainer::~OICContainer() = default;
gui::GuiVec2 OICContainer::filteredImageSize() { return {}; }
gui::GuiRect OICContainer::controlArea() { return {}; }
gui::GuiRect OICContainer::originalArea() { return {}; }
gui::GuiTransform OICContainer::filteredImageToControl(guiext::IOnImageControl*) { return {}; }
gui::GuiTransform OICContainer::originalImageToControl(guiext::IOnImageControl*) { return {}; }
void OICContainer::addControls(const ControlList&) {}
gui::Widget* OICContainer::displayWidget() { return &control_container_; }
void OICContainer::hideAutoHideControls() {}
void OICContainer::showAutoHideControls() {}
void OICContainer::setSuppressed(bool suppressed) { suppressed_ = suppressed; }
void OICContainer::setFilteredImage(gui::Widget* widget) { filtered_image_ = widget; }
void OICContainer::setOriginalImage(gui::Widget* widget) { original_image_ = widget; }
void OICContainer::setFilteredContainer(gui::Widget* widget) { filtered_container_ = widget; }
void OICContainer::setOriginalContainer(gui::Widget* widget) { original_container_ = widget; }
void OICContainer::renewConnections() {}
void OICContainer::updateAllGeometry() {}
void OICContainer::activate(OICInterface*) {}
void OICContainer::moveToTop(gui::Widget*) {}
gui::GuiTransform OICContainer::imageToControl(gui::Widget*, guiext::IOnImageControl*) { return {}; }

} // namespace oru::plugin_common
