#pragma once
// A horizontal or vertical scroll bar: two arrow buttons, two track parts and a thumb, all drawn from
// the style sheet. It maps a position in [0, range - page] to a thumb position. The position lives
// in the thumb: setting it only moves the thumb, and the stored value follows when the thumb reports
// that it moved, so an animated move changes the value step by step.

#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Signal.h"

#include <vector>

namespace oru::gui {

class Pusher;
class ScrollButton;

class ScrollBar : public Control
{
public:
    enum Orientation : int
    {
        Horizontal = 0,
        Vertical = 1,
    };

    // A track part: a Pusher that also reports the presses it took.
    class ScrollBarBackground;

    // The standard look: "ScrollBar" metrics and the "VScrollBar..." / "HScrollBar..." parts.
    explicit ScrollBar(int orientation);
    // Only the five parts of the chosen orientation are used.
    ScrollBar(int orientation, const text::FastString& metricsName, const text::FastString& vDownButton,
              const text::FastString& vUpButton, const text::FastString& vTrack,
              const text::FastString& vThumb, const text::FastString& vBackground,
              const text::FastString& hRightButton, const text::FastString& hLeftButton,
              const text::FastString& hTrack, const text::FastString& hThumb,
              const text::FastString& hBackground);
    ~ScrollBar() override;

    void setIntegerMode(bool on) { _integerMode = on; }
    bool integerMode() const { return _integerMode; }
    int orientation() const { return _orientation; }
    bool isVertical() const { return _orientation == Vertical; }
    double range() const { return _range; }
    double page() const { return _page; }
    // Rounded in integer mode.
    double value() const;
    // The page, or the bar's own length when the page is not above 0.
    double effectivePage() const;
    double buttonSize() const { return _buttonSize; }
    double trackLength() const;

    void setRange(double range);
    void setPage(double page);
    void setValue(double value, bool animate = false);
    // The point is in viewport coordinates; animated, no signal.
    void jumpTo(GuiVec2 point);
    // Where the thumb is, or where its running animation ends.
    double targetValue() const;
    void stepForward(double amount, bool animate = false);
    void stepBack(double amount, bool animate = false);

    // The geometry the bar works with.
    double thumbLength() const;
    double thumbPosition(double value) const;
    double valueAt(double thumbPosition) const;
    double arrowStep() const;

    Pusher* thumb() const { return _thumb; }
    ScrollButton* startButton() const { return _startButton; }
    ScrollButton* endButton() const { return _endButton; }
    ScrollBarBackground* trackBefore() const { return _trackBefore; }
    ScrollBarBackground* trackAfter() const { return _trackAfter; }
    const text::FastString& metricsName() const { return _metricsName; }

    GuiVec2 sizeHint() override;
    void onResized() override;
    void childMoved(Widget* child) override;
    void styleChanged() override;

    util::Signal<double> OnValueChanged;
    util::Signal<double> OnUserScrolled;

protected:
    double length() const { return isVertical() ? height() : width(); }
    double along(GuiVec2 p) const { return isVertical() ? p.y : p.x; }
    void layout();
    void trackPressed(const MouseButtonEvent& e, bool after);

    int _orientation;
    bool _integerMode = false;
    double _range = 100.0;
    double _page = 100.0;
    double _value = 0.0;
    text::FastString _metricsName;
    GuiVec2 _dragStartPos{0.0, 0.0};
    ScrollButton* _endButton = nullptr;
    ScrollBarBackground* _trackAfter = nullptr;
    Pusher* _thumb = nullptr;
    ScrollBarBackground* _trackBefore = nullptr;
    ScrollButton* _startButton = nullptr;
    std::vector<util::Connection> _connections;
    bool _inLayout = false;
    double _size = 0.0;
    double _minThumbSize = 0.0;
    double _buttonSize = 0.0;
    double _thumbCrossOffset = 0.0;
    double _thumbCrossSize = 0.0;
};

} // namespace oru::gui
