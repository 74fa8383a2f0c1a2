/*
 * Runs the optional paint hook before the base class paints its overlay, so the hook's work comes
 * ahead of that drawing.
 */
#include "plugin/common/gui/HistogramWidget.h"

namespace oru::plugin_common {

HistogramWidget::HistogramWidget() : guiext::HistogramWidget(text::FastString("Histogram")) {}

HistogramWidget::~HistogramWidget() = default;

void HistogramWidget::paintOverlay(gui::Canvas& canvas)
{
    if (_paintHook)
        _paintHook(canvas);
    guiext::HistogramWidget::paintOverlay(canvas);
}

} // namespace oru::plugin_common
