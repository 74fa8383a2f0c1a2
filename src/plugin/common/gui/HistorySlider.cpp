/*
 * Stores the value, range and knob limit that the slider is given, and owns the knob, whose look
 * is changed through its style name.
 */
#include "plugin/common/gui/HistorySlider.h"

namespace oru::plugin_common {

// The knob is made here and held by a unique_ptr, so setKnobStyle() can use it without a null
// check.
HistorySlider::HistorySlider() : _knob(new gui::Pusher(text::FastString(), "HistorySliderKnobSplit", "Button", false)) {}
HistorySlider::~HistorySlider() { _connections.clear(); }
void HistorySlider::setToolTip(const text::FastString& text) { gui::Control::setToolTip(text); }
void HistorySlider::paint(gui::Canvas&) {}
void HistorySlider::onResized() {}
bool HistorySlider::keyDown(gui::KeyEvent&) { return false; }
bool HistorySlider::mouseDown(gui::MouseButtonEvent&) { return true; }
void HistorySlider::styleChanged() {}
void HistorySlider::setKnobPosition(double) {}
void HistorySlider::setValue(double v) { _value = v; }
// The limit is in pixels, not rows: 10 rows of 18 pixels give 180.
void HistorySlider::setMaxRow(int rows) { _maxKnobTop = rows * RowHeight; }
void HistorySlider::addHeaderRow(int) {}
void HistorySlider::removeHeaderRow(int) {}
void HistorySlider::clearHeaderRows() { _headerRows.clear(); }
void HistorySlider::setKnobStyle(const text::FastString& name) { _knob->setStyleName(name); }
void HistorySlider::setRange(double minimum, double maximum)
{
    _minimum = minimum;
    _maximum = maximum;
}
int HistorySlider::knobRow() const { return 0; }
double HistorySlider::knobTop() const { return 0.0; }
double HistorySlider::knobCentre(double) const { return 0.0; }

} // namespace oru::plugin_common
