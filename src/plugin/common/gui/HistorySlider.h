#pragma once
// The vertical strip beside the history rows. Its knob points at one row (rows are 18 pixels high,
// like the history list's rows); that row becomes the before state the preview compares with.
// Header rows cannot be chosen: the knob leaves them.

#include "gui/Pusher.h"
#include "gui/Widget.h"
#include "math/Vec.h"
#include "util/Signal.h"

#include <memory>
#include <vector>

namespace oru::plugin_common {

class HistorySlider : public gui::Control
{
public:
    static constexpr double RowHeight = 18.0;

    HistorySlider();
    ~HistorySlider() override;

    void setToolTip(const text::FastString& text) override;
    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    bool keyDown(gui::KeyEvent& e) override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    void styleChanged() override;

    // Value from a pixel position of the knob's top edge.
    void setKnobPosition(double y);
    void setValue(double v);
    double value() const { return _value; }
    void setMaxRow(int rows);
    void addHeaderRow(int row);
    void removeHeaderRow(int row);
    void clearHeaderRows();
    const std::vector<int>& headerRows() const { return _headerRows; }
    void setKnobStyle(const text::FastString& name);
    void setRange(double minimum, double maximum);
    int knobRow() const;
    double knobTop() const;
    gui::Pusher* knob() const { return _knob.get(); }
    double maxKnobTop() const { return _maxKnobTop; }

    util::Signal<> dragStarted;
    util::Signal<> dragFinished;
    util::Signal<> released;
    util::Signal<int> rowChanged;

private:
    double knobCentre(double v) const;

    std::unique_ptr<gui::Pusher> _knob;
    double _value = 0.0;
    double _minimum = 0.0;
    double _maximum = 1000.0;
    math::GenVec<double, 2> _knobSize{32.0, 21.0};
    double _timelineWidth = 9.0;
    double _maxKnobTop = 18.0;
    math::GenVec<double, 2> _dragOrigin{0.0, 0.0};
    bool _dragging = false;
    bool _inKnobUpdate = false;
    std::vector<int> _headerRows;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
