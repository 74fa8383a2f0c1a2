/*
 * Instantiates the two twin templates that the header declares extern, and turns both moves and
 * resizes of the container widget into one and the same signal.
 */
#include "plugin/common/gui/TwinWidget.h"

namespace oru::plugin_common {

template class TwinWidget<NoFocusNoClickWidget>;
template class TwinWidget<guiext::ImageWidget>;

NoFocusNoClickWidget::NoFocusNoClickWidget() : gui::Widget(false, false) {}

NoFocusNoClickWidget::~NoFocusNoClickWidget() = default;

void NoFocusNoClickWidget::onResized()
{
    OnGeometryChanged.emit();
}

void NoFocusNoClickWidget::onMoved()
{
    OnGeometryChanged.emit();
}

TwinImageWidget::TwinImageWidget() : TwinWidget<guiext::ImageWidget>(false, false, true) {}

TwinImageWidget::~TwinImageWidget() = default;

} // namespace oru::plugin_common
