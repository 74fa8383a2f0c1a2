#pragma once
// A vertical scroll bar with labelled sections along its track, separated by thin tick marks.

#include "gui/ScrollBar.h"

#include <vector>

namespace oru::gui {

class Label;

// A thin grey mark; mouse events pass through it.
class LabelTick : public Widget
{
public:
    LabelTick();
    void paint(Canvas& canvas) override;
};

class LabeledScrollBar : public ScrollBar
{
public:
    struct Section
    {
        // Fraction of the usable length where the section starts.
        double start = 0.0;
        text::FastString text;
    };

    explicit LabeledScrollBar(int orientation = Vertical);
    ~LabeledScrollBar() override;

    void setLabels(std::vector<Section> sections);
    const std::vector<Section>& sections() const { return _sections; }
    const std::vector<Label*>& labels() const { return _labels; }
    const std::vector<LabelTick*>& ticks() const { return _ticks; }

    void onResized() override;

private:
    std::vector<Label*> _labels;
    std::vector<LabelTick*> _ticks;
    std::vector<Section> _sections;
};

} // namespace oru::gui
