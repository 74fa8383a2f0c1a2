/*
 * Draws a track with a filled part whose width follows where the value lies between the two
 * bounds. readStyle caches the style's margins, minimum fill width and height when the style
 * changes, and paint and sizeHint work from that cache. A changed value requests a repaint, and
 * paint derives the fraction afresh from value and bounds.
 */
#include "gui/ProgressBar.h"

#include "assert/Assert.h"
#include "gui/Canvas.h"
#include "gui/Style.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oru::gui {

namespace {

// Truncation towards zero that stays defined for values an int cannot hold (a value far outside the
// range, an empty track).
std::int32_t truncInt32(double v)
{
    // NaN is the one value unequal to itself; std::clamp would let it through to a cast with no
    // defined result.
    if (!(v == v))
        return 0;
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::trunc(std::clamp(v, lo, hi)));
}

} // namespace

ProgressBar::ProgressBar(const text::FastString& partPrefix, const text::FastString& metricsName)
    : _partPrefix(partPrefix), _metricsName(metricsName)
{
    setAutoSize(true);
}

ProgressBar::~ProgressBar() = default;

// Checked against the maximum held at that moment, so moving the range from 0..1 to 5..10 takes
// setMaximum(10) first.
void ProgressBar::setMinimum(double x)
{
    const double minimum = x;
    ORU_ASSERT(minimum <= _maximum);
    _minimum = x;
}

void ProgressBar::setMaximum(double x)
{
    const double maximum = x;
    ORU_ASSERT(maximum >= _minimum);
    _maximum = x;
}

void ProgressBar::setValue(double x)
{
    const double value = x;
    ORU_ASSERT(value >= _minimum && value <= _maximum);
    if (x == _value)
        return;
    _value = x;
    update();
}

GuiVec2 ProgressBar::sizeHint() { return GuiVec2(200.0, _height); }

void ProgressBar::paint(Canvas& canvas)
{
    Style* s = style();
    if (!s)
        return;
    const double w = width();
    const double h = height();
    s->drawPart(canvas, GuiRect(0, 0, w, h), _partPrefix + "Background", stateName(), text::FastString());

    const double range = _maximum - _minimum;
    // An empty range counts as no progress instead of dividing by zero.
    const double g = range != 0.0 ? (_value - _minimum) / range : 0.0;
    // The style's minimum wins over a small fraction: with w 200, side margins of 5 and g 0.25,
    // 47.5 is cut to 47, while a minimum of 60 gives 60.
    const std::int32_t bar = std::max(_minBarWidth, truncInt32((w - _leftMargin - _rightMargin) * g));
    const double barHeight = h - _topMargin - _bottomMargin;
    s->drawPart(canvas, GuiRect(_leftMargin, _topMargin, bar, barHeight), _partPrefix + "Bar", stateName(),
                text::FastString());

    if (!_showPercentage)
        return;
    auto font = s->font("Bold");
    if (!font)
        return;
    // Cut, not rounded: 99.9 shows as 99%, so 100% waits for a full bar.
    const text::FastString label = text::FastString::fromInt(truncInt32(g * 100.0)) + "%";
    canvas.drawText(GuiRect(0, 0, w, h), label, TextStyle(font, s->color(_partPrefix + "Percentage"), 15));
}

void ProgressBar::mouseLeave() { OnMouseLeave.emit(); }

void ProgressBar::styleChanged() { readStyle(); }

void ProgressBar::readStyle()
{
    if (Style* s = style()) {
        _minBarWidth = truncInt32(s->metric(_metricsName, "MinThumbWidth", 0.0));
        _leftMargin = truncInt32(s->metric(_metricsName, "LeftMargin", 0.0));
        _topMargin = truncInt32(s->metric(_metricsName, "TopMargin", 0.0));
        _rightMargin = truncInt32(s->metric(_metricsName, "RightMargin", 0.0));
        _bottomMargin = truncInt32(s->metric(_metricsName, "BottomMargin", 0.0));
        _height = truncInt32(s->metric(_metricsName, "Height", 0.0));
    }
    // Comes after the metrics are read, because sizeHint returns _height.
    updateAutoSize();
}

} // namespace oru::gui
