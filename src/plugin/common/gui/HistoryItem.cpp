#include "plugin/common/gui/HistoryItem.h"

#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/Style.h"

#include <algorithm>

namespace oru::plugin_common {

using gui::GuiRect;
using gui::GuiVec2;

HistoryItem::HistoryItem(const text::FastString& caption, int row, bool isState, const text::FastString& fontStyle,
                         const gui::ColorRGBAf& baseColour)
    : gui::FrameLayout(false, true), _row(row), _isState(isState), _fontStyle(fontStyle), _colour(baseColour),
      _baseColour(baseColour)
{
    resize(248.0, 18.0);
    const uint64_t tab = caption.find(text::FastString("\t"));
    if (tab == text::FastString::npos) {
        _text = caption;
    } else {
        _text = caption.substr(0, tab);
        _secondText = caption.substr(tab + 1);
    }
    if (_isState)
        setToolTip(_secondText.empty() ? _text : _text + ": " + _secondText);
}

HistoryItem::~HistoryItem() = default;

void HistoryItem::setCurrent(bool current)
{
    if (current == _current)
        return;
    _current = current;
    _greyed = false;
    _colour = _current ? _currentColour : _baseColour;
    update();
}

void HistoryItem::setGreyed(bool greyed)
{
    if (greyed == _greyed)
        return;
    _greyed = greyed;
    _colour = _greyed ? _greyedColour : _baseColour;
    update();
}

void HistoryItem::mouseEnter(gui::MouseEvent&)
{
    if (!_isState)
        return;
    if (!_current)
        _colour = _hoverColour;
    update();
}

void HistoryItem::mouseLeave()
{
    if (!_isState)
        return;
    _colour = _current ? _currentColour : _greyed ? _greyedColour : _baseColour;
    update();
}

bool HistoryItem::mouseDown(gui::MouseButtonEvent& e)
{
    if (_isState && e.button == gui::ButtonLeft) {
        clicked.emit();
        return true;
    }
    return false;
}

void HistoryItem::styleChanged()
{
    if (gui::Style* s = style())
        _font = s->font(_fontStyle);
    updateAutoSize();
}

void HistoryItem::fitTexts(double width, double& w1, double& w2)
{
    if (w1 + w2 <= width)
        return;
    const double d = std::min(w1 + w2 - width, width - 25.0);
    w1 -= d + 2.0;
    // Zero when narrowing the first text was enough.
    const double rest = w1 + w2 - width + 2.0;
    if (rest > 0.0)
        w2 -= rest;
}

void HistoryItem::paint(gui::Canvas& canvas)
{
    if (!_font)
        return;
    const double w = width();
    const double h = height();
    const double fontHeight = _font->ascent() + _font->descent();
    const double y0 = (h - fontHeight - 4.0) * 0.5;
    const GuiRect b1 = _font->boundingBox(_text);
    const GuiRect b2 = _secondText.empty() ? GuiRect() : _font->boundingBox(_secondText);
    double w1 = b1.width(), w2 = b2.width();
    fitTexts(w, w1, w2);
    const gui::TextStyle style(_font, _colour, 4);
    canvas.drawText(GuiRect(GuiVec2(0.0, y0), GuiVec2(w1, y0 + b1.height())), _text, style);
    if (!_secondText.empty())
        canvas.drawText(GuiRect(GuiVec2(w - 1.0 - w2, y0), GuiVec2(w - 1.0, y0 + b2.height())), _secondText, style);
}

} // namespace oru::plugin_common
