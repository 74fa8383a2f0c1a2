/*
 * Lays out turned captions and separating marks along a scroll bar's track. setLabels takes the
 * sections, brings the pool of labels and ticks up to their number and inserts those in use, then
 * onResized places them; a resize of the bar repeats only the placing. The sections are expected
 * in rising order, since each one ends where the next starts and the last ends at 1.
 */
#include "gui/LabeledScrollBar.h"

#include "gui/Canvas.h"
#include "gui/Label.h"
#include "gui/Pusher.h"
#include "gui/ScrollButton.h"

#include <cmath>
#include <numbers>

namespace oru::gui {

LabelTick::LabelTick() : Widget(false, false) {}

void LabelTick::paint(Canvas& canvas)
{
    canvas.fillRect(GuiRect(GuiVec2(0.0, 0.0), size()), CornerColors(ColorRGBAf(0.5f, 0.5f, 0.5f, 0.4f)));
}

LabeledScrollBar::LabeledScrollBar(int orientation) : ScrollBar(orientation) {}

// The two vectors own their widgets, including spare ones that are not children at the moment.
LabeledScrollBar::~LabeledScrollBar()
{
    for (Label* l : _labels)
        delete l;
    for (LabelTick* t : _ticks)
        delete t;
}

void LabeledScrollBar::setLabels(std::vector<Section> sections)
{
    _sections = std::move(sections);
    // Labels and ticks are kept for reuse and deleted only with the bar.
    while (_labels.size() < _sections.size()) {
        Label* l = new Label();
        l->setTextColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        _labels.push_back(l);
    }
    while (_ticks.size() < _sections.size()) {
        LabelTick* t = new LabelTick();
        t->resize(width() - 8.0, 2.0);
        _ticks.push_back(t);
    }
    for (Label* l : _labels)
        if (l->parent() == this)
            removeChild(l);
    for (LabelTick* t : _ticks)
        if (t->parent() == this)
            removeChild(t);
    for (size_t i = 0; i < _sections.size(); ++i) {
        insertChildBefore(_labels[i], thumb());
        if (i + 1 < _sections.size())
            insertChildBefore(_ticks[i], thumb());
    }
    onResized();
}

void LabeledScrollBar::onResized()
{
    ScrollBar::onResized();
    if (_sections.empty() || !startButton())
        return;
    const double w = width();
    const double hs = startButton()->height();
    const double he = endButton()->height();
    // With a height of 200 and buttons of 15, usable is 150 and offset 25, so a section from 0 to
    // 0.5 spans 25 to 100.
    const double usable = height() - (hs + he + 20.0);
    const double offset = he + 10.0;
    for (size_t i = 0; i < _sections.size(); ++i) {
        const double f0 = _sections[i].start;
        const double f1 = i + 1 < _sections.size() ? _sections[i + 1].start : 1.0;
        const double start = offset + usable * f0;
        const double end = offset + usable * f1;
        if (i + 1 < _sections.size()) {
            LabelTick* t = _ticks[i];
            const double x = std::floor(w / 2.0 - t->width() / 2.0 + 0.5);
            t->setTransform(GuiTransform::makeTranslation(GuiVec2(x, std::floor(end + 0.5))));
        }
        Label* l = _labels[i];
        l->setCaption(_sections[i].text);
        l->updateAutoSize();
        // The caption's width lies along the bar once turned: 70 wide needs 78 and is hidden in a
        // span of 75.
        if (l->width() + 8.0 >= end - start) {
            l->hide();
            continue;
        }
        l->show();
        // Turned a quarter so that the text runs upwards along the bar.
        GuiTransform t;
        t.rotate(-std::numbers::pi / 2.0);
        // The y is the lower end of the text: a caption 40 wide in the span 25 to 100 starts at
        // 82.5 and ends at 42.5.
        t.translate(GuiVec2(w / 2.0 - l->height() / 2.0, (start + end) / 2.0 + l->width() / 2.0));
        l->setTransform(t);
    }
}

} // namespace oru::gui
