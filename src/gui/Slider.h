#pragma once
// The horizontal slider drawn from the style sheet: a track part, an optional fill between an origin
// and the value, and a thumb (a Pusher child) dragged by the mouse. DiscreteSlider marks every whole
// number of its range.

#include "gui/SliderBase.h"
#include "text/FastString.h"

#include <vector>

namespace oru::gui {

class Pusher;

class Slider : public SliderBase
{
public:
    // An empty metrics name reads the metrics under the part name. Bit 0 of flags draws the origin
    // mark even when the origin lies at or below the minimum.
    Slider(const text::FastString& partName, const text::FastString& thumbPartName,
           const text::FastString& metricsName = text::FastString(), int flags = 0);
    ~Slider() override;

    // x of the thumb centre for a value; the control-point sliders place their own marks with it.
    double positionForValue(double value) const;
    void setHighlighted(const text::FastString& stateName);
    void clearHighlight();
    bool isHighlighted() const { return _highlighted; }
    void setAnimateThumb(bool on) { _animateThumb = on; }

    // What the owner sets directly.
    void setFillOrigin(double origin, bool use = true)
    {
        _fillOrigin = origin;
        _useFillOrigin = use;
    }
    // One part for the whole fill.
    void setFill(const text::FastString& part);
    // The part below an origin at or under the minimum, the part from an origin above it, and the
    // part of the origin mark (empty: a plain filled rectangle).
    void setFill(const text::FastString& fillPart, const text::FastString& fillFromOriginPart,
                 const text::FastString& originMarkPart = text::FastString());
    void setShowFill(bool on) { _showFill = on; }
    void setOriginMarkColor(const ColorRGBAf& c) { _originMarkColor = c; }
    void setResetOnDoubleClick(bool on) { _resetOnDoubleClick = on; }

    Pusher* thumb() const { return _thumb; }
    GuiVec2 thumbSize() const { return _thumbSize; }
    const text::FastString& partName() const { return _partName; }
    // Swaps the track's look; the metrics stay those read under the metrics name.
    void setPartName(const text::FastString& part)
    {
        _partName = part;
        update();
    }
    const text::FastString& metricsName() const { return _metricsName; }

    GuiVec2 sizeHint() override;
    void paint(Canvas& canvas) override;
    void onResized() override;
    bool mouseDown(MouseButtonEvent& e) override;
    void styleChanged() override;
    bool isDragging() const override { return _dragging; }
    void onValueChanged(double value) override;
    void onRangeChanged(double minimum, double maximum) override;

protected:
    // Usable track length: width - thumb width - both side margins.
    double trackLength() const;
    void placeThumb();

    void thumbDragStart();
    void thumbDrag(GuiVec2 offset);
    void thumbDragFinish();
    void thumbPress(int clicks);

    std::vector<util::Connection> _connections;
    text::FastString _partName;
    text::FastString _metricsName;
    bool _highlighted = false;
    Pusher* _thumb = nullptr;
    GuiVec2 _dragStartPos{0.0, 0.0};
    GuiVec2 _thumbSize{12.0, 12.0};
    double _leftMargin = 0.0;
    double _rightMargin = 0.0;
    double _topMargin = 0.0;
    double _bottomMargin = 0.0;
    double _backgroundHeight = 0.0;
    double _thumbOffset = 0.0;
    double _fillOrigin = 0.0;
    bool _useFillOrigin = false;
    bool _resetOnDoubleClick = false;
    bool _showFill = false;
    bool _trackSpansRange = false;
    bool _dragging = false;
    text::FastString _fillPart;
    text::FastString _fillFromOriginPart;
    text::FastString _originMarkPart;
    ColorRGBAf _originMarkColor{0.3f, 0.3f, 0.3f, 1.0f};
    bool _animateThumb = false;
    int _flags = 0;
};

class DiscreteSlider : public Slider
{
public:
    DiscreteSlider(const text::FastString& partName, const text::FastString& thumbPartName,
                   const text::FastString& metricsName = text::FastString());

    void paint(Canvas& canvas) override;
};

} // namespace oru::gui
