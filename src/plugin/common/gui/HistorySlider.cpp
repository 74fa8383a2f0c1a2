#include "plugin/common/gui/HistorySlider.h"

#include "gui/Canvas.h"
#include "gui/Style.h"
#include "i18n/Translate.h"

#include <algorithm>
#include <cmath>

namespace oru::plugin_common {

namespace {

// floor(21 x 0.5 + 0.5): half the knob height, as the knob is placed.
constexpr double KnobHalf = 11.0;

} // namespace

HistorySlider::HistorySlider()
    : _knob(new gui::Pusher(text::FastString(), "HistorySliderKnobSplit", "Button", false))
{
    resize(35.0, 1.0);
    _connections.emplace_back(_knob->OnMouseDragStart.connect([this] {
        _dragOrigin = _knob->position();
        _dragging = true;
        dragStarted.emit();
    }));
    _connections.emplace_back(_knob->OnMouseDrag.connect([this](const gui::MouseDragStep& step) {
        if (_inKnobUpdate)
            return;
        _inKnobUpdate = true;
        setKnobPosition(_dragOrigin.y + step.offset.y);
        _inKnobUpdate = false;
    }));
    _connections.emplace_back(_knob->OnMouseDragFinish.connect([this] {
        dragFinished.emit();
        _dragging = false;
    }));
    _connections.emplace_back(_knob->OnRelease.connect([this] { released.emit(); }));
    addChild(_knob.get());
    _knob->setToolTip(i18n::translate(text::FastString("Click and drag to set the before state")));
    setValue(0.0);
}

HistorySlider::~HistorySlider()
{
    _connections.clear();
    removeAllChildren();
}

void HistorySlider::setToolTip(const text::FastString& text)
{
    gui::Control::setToolTip(text);
    _knob->setToolTip(text);
}

double HistorySlider::knobTop() const
{
    return _knob->position().y;
}

int HistorySlider::knobRow() const
{
    return int(knobTop() / RowHeight);
}

double HistorySlider::knobCentre(double v) const
{
    const double span = height() - _knobSize.y;
    const double t = _maximum > _minimum ? (v - _minimum) * span / (_maximum - _minimum) : 0.0;
    const double e = std::floor((10.5 + t) / RowHeight + 1.0);
    double centre = RowHeight * e - RowHeight / 2.0;
    const int row = int(e) - 1;
    if (std::find(_headerRows.begin(), _headerRows.end(), row) != _headerRows.end()) {
        // Leave a header row towards the value's side of it, in the same units: the value mapped
        // onto the strip against the row's centre.
        const double valueY = t + 10.5;
        centre += valueY > centre || row == 0 ? RowHeight : -RowHeight;
    }
    return centre;
}

void HistorySlider::setKnobPosition(double y)
{
    const double a = std::max(height() - RowHeight, 0.0);
    const double v = a > 0.0 ? _minimum + (_maximum - _minimum) * (std::clamp(y, 0.0, a) / a) : _minimum;
    setValue(v);
}

void HistorySlider::setValue(double v)
{
    v = std::clamp(v, _minimum, std::max(_minimum, _maximum));
    if (v == _value)
        return;
    _value = v;
    _knob->resize(_knobSize.x, _knobSize.y);
    const double top = std::min(_maxKnobTop, knobCentre(v) - KnobHalf);
    _knob->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(0.0, std::floor(top + 0.5))));
    rowChanged.emit(int(knobTop() / RowHeight + 0.5));
}

void HistorySlider::setMaxRow(int rows)
{
    _maxKnobTop = RowHeight * rows;
    if (_maxKnobTop < knobTop()) {
        _dragOrigin.y = knobTop();
        if (!_inKnobUpdate) {
            _inKnobUpdate = true;
            setKnobPosition(_maxKnobTop);
            _inKnobUpdate = false;
        }
    }
}

void HistorySlider::addHeaderRow(int row)
{
    if (std::find(_headerRows.begin(), _headerRows.end(), row) == _headerRows.end())
        _headerRows.push_back(row);
}

void HistorySlider::removeHeaderRow(int row)
{
    auto it = std::find(_headerRows.begin(), _headerRows.end(), row);
    if (it != _headerRows.end())
        _headerRows.erase(it);
}

void HistorySlider::clearHeaderRows()
{
    _headerRows.clear();
}

void HistorySlider::setKnobStyle(const text::FastString& name)
{
    _knob->setStyleName(name);
    _knob->update();
}

void HistorySlider::setRange(double minimum, double maximum)
{
    _minimum = minimum;
    _maximum = maximum;
    onResized();
    const double v = _value;
    _value = std::nan("");
    setValue(v);
}

void HistorySlider::onResized()
{
    _knob->resize(_knobSize.x, _knobSize.y);
}

bool HistorySlider::keyDown(gui::KeyEvent&)
{
    return false;
}

bool HistorySlider::mouseDown(gui::MouseButtonEvent& e)
{
    if (isEnabled()) {
        if (isFocusable())
            setFocus();
        setKnobPosition(e.position.y - _knobSize.y / 2.0);
    }
    return true;
}

void HistorySlider::styleChanged()
{
    if (!style())
        return;
    onResized();
    resizeToSizeHint();
}

void HistorySlider::paint(gui::Canvas& canvas)
{
    const double stripeLeft = 3.0 + _timelineWidth;
    int row = 0;
    for (double y = 0.0; y < height(); y += RowHeight, ++row) {
        const float grey = row % 2 == 0 ? 0.19f : 0.16f;
        gui::CornerColors colors;
        colors.topLeft = colors.topRight = colors.bottomLeft = colors.bottomRight = gui::ColorRGBAf{grey, grey, grey, 1.0f};
        canvas.fillRect(gui::GuiRect(gui::GuiVec2(stripeLeft, y), gui::GuiVec2(stripeLeft + width(), y + RowHeight)), colors);
    }
    gui::Style* s = style();
    if (!s)
        return;
    for (double y = 0.0; y < height(); y += 21.0)
        s->drawPart(canvas, gui::GuiRect(gui::GuiVec2(3.0, y), gui::GuiVec2(stripeLeft, y + 21.0)),
                    text::FastString("HistorySliderTimeLine"), stateName(), text::FastString());
}

} // namespace oru::plugin_common
