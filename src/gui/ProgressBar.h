#pragma once
// A horizontal bar that shows a value inside a range as the filled part of a track, optionally with
// the percentage written over it.

#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <cstdint>

namespace oru::gui {

class ProgressBar : public Control
{
public:
    // partPrefix names the style parts ("<prefix>Background", "<prefix>Bar") and the percentage colour;
    // metricsName is the style widget whose metrics are read.
    ProgressBar(const text::FastString& partPrefix, const text::FastString& metricsName);
    ~ProgressBar() override;

    // Inverted or out-of-range settings are reported and stored as given.
    void setMinimum(double x);
    void setMaximum(double x);
    void setValue(double x);
    double minimum() const { return _minimum; }
    double maximum() const { return _maximum; }
    double value() const { return _value; }
    void setShowPercentage(bool on) { _showPercentage = on; }
    bool showsPercentage() const { return _showPercentage; }

    GuiVec2 sizeHint() override;
    void paint(Canvas& canvas) override;
    void mouseLeave() override;
    void styleChanged() override;
    void readStyle();

    util::Signal<> OnMouseLeave{"OnMouseLeave"};

private:
    double _value = 0.0;
    double _minimum = 0.0;
    double _maximum = 1.0;
    std::int32_t _minBarWidth = 0;
    std::int32_t _height = 0;
    std::int32_t _leftMargin = 0;
    std::int32_t _rightMargin = 0;
    std::int32_t _topMargin = 0;
    std::int32_t _bottomMargin = 0;
    bool _showPercentage = true;
    text::FastString _partPrefix;
    text::FastString _metricsName;
};

} // namespace oru::gui
