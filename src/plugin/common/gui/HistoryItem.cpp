#include "plugin/common/gui/HistoryItem.h"

#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/Style.h"
#include "gui/TextLayout.h"

#include <algorithm>
#include <string>
#include <vector>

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
    // The second text ends a pixel inside the right edge.
    const double room = std::max(width - 1.0 - (w2 > 0.0 ? TextGap : 0.0), 0.0);
    if (w1 + w2 <= room)
        return;
    if (w2 <= 0.0) {
        w1 = room;
        return;
    }
    const double half = room * 0.5;
    if (w2 <= half)
        w1 = room - w2;
    else if (w1 <= half)
        w2 = room - w1;
    else
        w1 = w2 = half;
}

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the part that must stay begins: the word holding the text's last digit (from the space
// before it), or the number itself where no space comes before it (an ideographic text). Zero
// when that part is the whole text.
std::uint64_t keptTailStart(const std::string& text)
{
    const std::size_t lastDigit = text.find_last_of("0123456789");
    if (lastDigit == std::string::npos)
        return 0;
    std::size_t number = lastDigit;
    while (number > 0 && (isDigit(text[number - 1]) || text[number - 1] == '.' || text[number - 1] == ',' ||
                          text[number - 1] == '+' || text[number - 1] == '-'))
        --number;
    const std::size_t space = number > 0 ? text.rfind(' ', number - 1) : std::string::npos;
    return space != std::string::npos ? space : number;
}

} // namespace

text::FastString HistoryItem::shortened(const util::SharedPtr<gui::Font>& font, const text::FastString& text,
                                        double width)
{
    if (!font || !(font->textExtent(text).x > width))
        return text;
    const std::string whole = text.toStdString();
    const std::uint64_t start = keptTailStart(whole);
    const text::FastString tail(whole.substr(start));
    const double tailWidth = font->textExtent(tail).x;
    if (start == 0 || tailWidth > width * 0.5)
        return text;
    const text::FastString head(whole.substr(0, start));
    const gui::TextStyle style(font, gui::ColorRGBAf(), gui::AlignLeft | gui::AlignTop);
    // Measured as a whole, the joined text may come out a little wider than its parts: the head
    // gives way until it fits.
    double room = width - tailWidth;
    for (int attempt = 0; attempt < 4 && room > 0.0; ++attempt) {
        std::vector<gui::TextLine> lines;
        gui::layoutText(GuiRect(GuiVec2(0.0, 0.0), GuiVec2(room, 1000.0)), head, style, gui::WrapBackEllipsis, lines);
        if (lines.empty())
            break;
        const text::FastString joined = lines.front().second + tail;
        const double over = font->textExtent(joined).x - width;
        if (!(over > 0.0))
            return joined;
        room -= std::max(over, 1.0);
    }
    return text;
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
    // Measured as the ellipsis measures them, so a text that fits is never shortened.
    double w1 = _font->textExtent(_text).x, w2 = _secondText.empty() ? 0.0 : _font->textExtent(_secondText).x;
    fitTexts(w, w1, w2);
    // A text too long for its box ends in an ellipsis (its whole caption is the tooltip), never
    // spilling over the row's edge or the other text.
    canvas.drawText(GuiRect(GuiVec2(0.0, y0), GuiVec2(w1, y0 + b1.height())), shortened(_font, _text, w1),
                    gui::TextStyle(_font, _colour, gui::AlignLeft | gui::AlignTop), gui::WrapBackEllipsis);
    if (!_secondText.empty())
        canvas.drawText(GuiRect(GuiVec2(w - 1.0 - w2, y0), GuiVec2(w - 1.0, y0 + b2.height())),
                        shortened(_font, _secondText, w2),
                        gui::TextStyle(_font, _colour, gui::AlignRight | gui::AlignTop), gui::WrapBackEllipsis);
}

} // namespace oru::plugin_common
