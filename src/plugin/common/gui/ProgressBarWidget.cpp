/*
 * Covers its whole area with a background colour and draws a centred panel with a progress line, a
 * caption and one to three trailing dots. Text and dots are child labels placed by layoutLabels,
 * while the panel and line are worked out anew in each paint. Changes to the text or size
 * therefore need a new layout, but progress and panel width just need a repaint.
 */
#include "plugin/common/gui/ProgressBarWidget.h"

#include "gui/Canvas.h"
#include "gui/Label.h"
#include "gui/Style.h"
#include "gui/WaitIcon.h"

#include <cmath>

namespace oru::plugin_common {

namespace {

constexpr double kPanelHeight = 41.0;
// The line is this much shorter than the panel, and sits this far below the panel's top.
constexpr double kLineInset = 38.0;
constexpr double kLineTop = 24.0;
constexpr double kLineHeight = 3.0;

// Halves go up: 2.5 becomes 3 and -2.5 becomes -2.
double nearest(double x)
{
    return std::floor(x + 0.5);
}

gui::GuiRect corners(double x0, double y0, double x1, double y1)
{
    return gui::GuiRect(gui::GuiVec2(x0, y0), gui::GuiVec2(x1, y1));
}

} // namespace

ProgressBarWidget::ProgressBarWidget(double panelWidthFraction)
    : gui::Widget(true, true), _textLabel(makeLabel()), _dotsLabel(makeLabel()),
      _waitIcon(new gui::WaitIcon("WaitIconDefaultBG", 1.0, 8, true, 0)), _panelWidthFraction(panelWidthFraction)
{
    addChild(_textLabel);
    addChild(_dotsLabel);
    addChild(_waitIcon);
    _waitIcon->resize(20, 20);
    _waitIcon->hide();
}

// The children are held by raw pointers and deleted here, as reset also does when it replaces the
// labels.
ProgressBarWidget::~ProgressBarWidget()
{
    delete _waitIcon;
    delete _dotsLabel;
    delete _textLabel;
}

gui::Label* ProgressBarWidget::makeLabel()
{
    return new gui::Label("Default", gui::ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
}

void ProgressBarWidget::setText(const text::FastString& text)
{
    if (text == _text)
        return;
    _text = text;
    _textLabel->setCaption(text);
    // The label has to take its new size first, because layoutLabels centres it by that size.
    _textLabel->resizeToSizeHint();
    // All bits set is divisible by 3: a new text always starts with one dot.
    setDots(0xFFFFFFFFu);
    // Needed although setDots also lays out: at full progress setDots returns early, and the new
    // text would stay uncentred.
    layoutLabels();
}

void ProgressBarWidget::setProgress(double progress)
{
    if (progress == _progress)
        return;
    // paint multiplies this by the line's length, so 0 to 1 spans the whole line.
    _progress = progress;
    update();
}

void ProgressBarWidget::reset()
{
    _progress = 0.0;
    // Clearing the stored text lets setText accept the previous caption again; otherwise it would
    // return early and leave the new label empty.
    _text = text::FastString();
    delete _textLabel;
    delete _dotsLabel;
    _textLabel = makeLabel();
    _dotsLabel = makeLabel();
    addChild(_textLabel);
    addChild(_dotsLabel);
    update();
}

void ProgressBarWidget::setDots(std::uint32_t step)
{
    if (step == _dotsStep || _progress >= 1.0)
        return;
    // The remainder is what gets stored, so step 4 gives 1 and two dots. At full progress the dots
    // stop changing.
    _dotsStep = step % 3;
    _dots = _dotsStep == 2 ? "..." : _dotsStep == 1 ? ".." : ".";
    _dotsLabel->setCaption(_dots);
    _dotsLabel->resizeToSizeHint();
    layoutLabels();
}

void ProgressBarWidget::setPanelWidthFraction(double fraction)
{
    // The labels are centred on the whole widget, not on the panel, so they need no new layout.
    _panelWidthFraction = fraction;
    update();
}

void ProgressBarWidget::showWaitIcon(bool show)
{
    if (show)
        _waitIcon->show();
    else
        _waitIcon->hide();
}

void ProgressBarWidget::setWaitIconSize(double width, double height)
{
    _waitIcon->resize(width, height);
}

void ProgressBarWidget::resizeTo(std::int32_t width, std::int32_t height)
{
    resize(double(width), double(height));
}

void ProgressBarWidget::layoutLabels()
{
    const double w = width(), h = height();
    const gui::GuiVec2 text = _textLabel->size();
    // In a widget 300 high, a text 16 high gets y = 142 + 9 - 16 = 135 and ends at 151, just above
    // the line at 154.
    const double y = nearest((h - text.y) * 0.5 + 9.0 - text.y);
    _textLabel->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(nearest((w - text.x) * 0.5), y)));
    // The dots start where the centred text ends, so the text does not shift as their number
    // changes.
    _dotsLabel->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(nearest(w * 0.5 + text.x * 0.5), y)));
}

void ProgressBarWidget::onResized()
{
    layoutLabels();
}

void ProgressBarWidget::paint(gui::Canvas& canvas)
{
    gui::Style* s = style();
    if (!s)
        return;
    const double w = width(), h = height();
    const gui::ColorRGBAf cover = s->color("SpecialMenuBackgroundColor");
    canvas.fillRect(gui::GuiRect(gui::GuiVec2(0, 0), gui::GuiVec2(w, h)), gui::CornerColors(cover));

    const double panelWidth = nearest(w * _panelWidthFraction);
    const double panelLeft = nearest((w - panelWidth) * 0.5);
    const double panelTop = nearest((h - kPanelHeight) * 0.5);
    s->drawPart(canvas, corners(panelLeft, panelTop, panelLeft + panelWidth, panelTop + kPanelHeight),
                "ProgressBackground", stateName(), text::FastString());

    const double length = panelWidth - kLineInset;
    const double filled = nearest(length * _progress);
    const double x0 = std::floor((w - length) * 0.5 - 3.5);
    const double top = panelTop + kLineTop;
    s->drawPart(canvas, corners(x0, top, x0 + filled, top + kLineHeight), "ProgressBarLine", stateName(),
                text::FastString());
    s->drawPart(canvas, corners(x0 + filled, top, x0 + length, top + kLineHeight), "ZuSlider", stateName(),
                text::FastString());
}

bool ProgressBarWidget::keyDown(gui::KeyEvent&)
{
    return true;
}

bool ProgressBarWidget::keyUp(gui::KeyEvent&)
{
    return true;
}

void ProgressBarWidget::focusIn()
{
    // This flag is what makes focusOut ask for the focus again.
    _hasFocus = true;
}

void ProgressBarWidget::focusOut()
{
    // While shown the widget takes the keyboard back; hidden, the viewport passes it on.
    if (_hasFocus)
        setFocus();
}

void ProgressBarWidget::shownChanged(bool shown)
{
    gui::Widget::shownChanged(shown);
    _hasFocus = !shown;
    focusOut();
}

} // namespace oru::plugin_common
