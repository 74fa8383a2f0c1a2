#include "plugin/common/gui/BusyIndicatorWidget.h"

#include "gui/Label.h"
#include "gui/WaitIcon.h"

namespace oru::plugin_common {

BusyIndicatorWidget::BusyIndicatorWidget(const text::FastString&, const math::GenVec<double, 2>& size)
    : gui::Widget(false, true), _size(size)
{
}
BusyIndicatorWidget::~BusyIndicatorWidget() { _connections.clear(); }
gui::GuiVec2 BusyIndicatorWidget::sizeHint() { return {1.0, 1.0}; }
void BusyIndicatorWidget::paint(gui::Canvas&) {}
void BusyIndicatorWidget::onResized() {}
void BusyIndicatorWidget::setBoxed(bool boxed) { _boxed = boxed; }
void BusyIndicatorWidget::applyBackgroundColor(int) {}
void BusyIndicatorWidget::setText(const text::FastString&) {}

} // namespace oru::plugin_common
