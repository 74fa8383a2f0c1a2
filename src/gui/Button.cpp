/*
 * Sets up three pusher variants that differ in their initial flags and in how they derive state or
 * size. Both ways of changing the toggle follow one sequence: store the value, refresh the state,
 * then emit. The multi-line variant measures its caption with layoutText, which wrapped canvas
 * text uses too.
 */
#include "gui/Button.h"

#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace oru::gui {

Button::Button(const text::FastString& caption, const text::FastString& partName, bool acceptsFocus)
    : Pusher(caption, partName, text::FastString("Button"), acceptsFocus)
{
    setAutoSize(true);
}

Button::~Button() = default;

ToggleButton::ToggleButton(const text::FastString& caption, const text::FastString& partName,
                           const text::FastString& metricsName, bool acceptsFocus)
    : Pusher(caption, partName, metricsName, acceptsFocus)
{
    _checkable = true;
    _checked = false;
    setAutoSize(true);
}

ToggleButton::~ToggleButton() = default;

void ToggleButton::setChecked(bool checked)
{
    if (checked == _checked)
        return;
    // Stored before the signal goes out, so a listener that reads isChecked sees the new value,
    // and one that sets the same value again stops at the comparison above.
    _checked = checked;
    updateState();
    emitCheckedChanged();
}

void ToggleButton::toggle()
{
    _checked = !_checked;
    updateState();
    emitCheckedChanged();
}

void ToggleButton::emitUserChecked()
{
    update();
    OnUserChecked.emit(_checked);
}

MultiLineTextButton::MultiLineTextButton(const text::FastString& caption, const text::FastString& partName,
                                         const text::FastString& metricsName, bool acceptsFocus)
    : Pusher(caption, partName, metricsName, acceptsFocus)
{
}

MultiLineTextButton::~MultiLineTextButton() = default;

GuiVec2 MultiLineTextButton::sizeHintFor(GuiVec2 available)
{
    // Nothing can be measured without a font, so the current size is the hint.
    if (!_font)
        return size();
    std::vector<TextLine> lines;
    layoutText(GuiRect(GuiVec2(0, 0), available), _caption, TextStyle(_font, ColorRGBAf(0, 0, 0, 1), AlignLeft | AlignTop),
               WrapWord, lines);
    // A caption that gives no line measures as its margins alone.
    double widest = 0.0;
    for (const TextLine& line : lines)
        widest = std::max(widest, _font->boundingBox(line.second).width());
    const double w = widest + _leftMargin + _rightMargin;
    const double h = double(lines.size()) * (_font->ascent() + _font->descent());
    // Rounding up keeps fractional metrics from cutting the text: 3 lines with ascent 11.5 and
    // descent 3.2 need 44.1 and get 45.
    return GuiVec2(std::ceil(w), std::ceil(h));
}

GuiVec2 MultiLineTextButton::sizeHint()
{
    return sizeHintFor(size());
}

} // namespace oru::gui
