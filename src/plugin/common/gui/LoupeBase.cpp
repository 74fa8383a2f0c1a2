/*
 * Creates and owns the image widget of a loupe and gives fixed answers to the widget calls, among
 * them a size hint of 150 by 150.
 */
#include "plugin/common/gui/LoupeBase.h"

#include "gui/LogicalImage.h"
#include "guiext/ImageWidget.h"

namespace oru::plugin_common {

LoupeBase::LoupeBase(bool focusable, bool acceptsMouse)
    : gui::Widget(focusable, acceptsMouse), _imageWidget(new guiext::ImageWidget(false, false, false))
{
}
// Defined here, where ImageWidget is a complete type; the header only declares it, and the
// unique_ptr member needs the full type to delete it.
LoupeBase::~LoupeBase() = default;
gui::GuiVec2 LoupeBase::sizeHint() { return {150.0, 150.0}; }
void LoupeBase::onResized() {}
bool LoupeBase::mouseMove(gui::MouseEvent&) { return true; }
bool LoupeBase::mouseDown(gui::MouseButtonEvent&) { return false; }
bool LoupeBase::dragStart(gui::MouseEvent&) { return true; }
bool LoupeBase::dragMove(gui::MouseEvent&) { return false; }
bool LoupeBase::dragEnd(gui::MouseEvent&) { return false; }
void LoupeBase::resetPosition() {}
void LoupeBase::setImage(const util::SharedPtr<gui::LogicalImage>&) {}
void LoupeBase::updateImageSize() {}
void LoupeBase::setTarget(const Point&) {}
void LoupeBase::setPinToolState(int) {}
LoupeBase::Point LoupeBase::clampPosition(const Point& p) const { return p; }
void LoupeBase::onPositionChanged() {}

} // namespace oru::plugin_common
