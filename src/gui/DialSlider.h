#pragma once
// A slider drawn as a small round dial: a ring shows how far the value lies from the default, in
// one colour (or picture) towards the maximum and another towards the minimum. Dragging sideways
// anywhere on the dial changes the value; a double click restores the default.

#include "gui/SliderBase.h"
#include "text/FastString.h"

namespace oru::gui {

class DialSlider : public SliderBase
{
public:
    DialSlider(bool focusOnClick, const text::FastString& partName, const text::FastString& metricsName);
    ~DialSlider() override;

    void setMetricsName(const text::FastString& name);
    const text::FastString& metricsName() const { return _metricsName; }
    void setPartName(const text::FastString& name) { _partName = name; }
    // Handed to the style with the background part.
    void setText(const text::FastString& text);
    const text::FastString& text() const { return _text; }
    void setImages(const text::FastString& positive, const text::FastString& negative);
    void setColors(const ColorRGBAf& positive, const ColorRGBAf& negative);
    void setNonlinearDrag(bool on) { _nonlinearDrag = on; }
    void setResetOnDoubleClick(bool on) { _resetOnDoubleClick = on; }
    void setDragRange(double pixels) { _dragRange = pixels; }
    double innerRadius() const { return _innerRadius; }
    double circleWidth() const { return _circleWidth; }
    const ColorRGBAf& positiveColor() const { return _positiveColor; }
    const ColorRGBAf& negativeColor() const { return _negativeColor; }
    // The fraction the ring shows: (0, 1] towards the maximum, [-1, 0) towards the minimum.
    double ringFraction() const;

    // Hand over the dial, horizontal resize while dragging, else the arrow.
    virtual void updateCursor(GuiVec2 p);

    GuiVec2 sizeHint() override;
    bool hitTest(GuiVec2 p) const override;
    void paint(Canvas& canvas) override;
    void onResized() override;
    bool mouseMove(MouseEvent& e) override;
    bool mouseDown(MouseButtonEvent& e) override;
    bool mouseUp(MouseButtonEvent& e) override;
    bool dragStart(MouseEvent& e) override;
    bool dragMove(MouseEvent& e) override;
    bool dragEnd(MouseEvent& e) override;
    void styleChanged() override;
    void readStyle();
    bool isDragging() const override { return _dragging; }
    void onValueChanged(double value) override;
    void onRangeChanged(double minimum, double maximum) override;

private:
    void paintImageSector(Canvas& canvas, double d);
    void paintRing(Canvas& canvas, double d);

    text::FastString _partName;
    text::FastString _metricsName;
    double _innerRadius = 7.0;
    double _circleWidth = 5.0;
    double _dragRange = 300.0;
    double _dragStartValue = 0.0;
    ColorRGBAf _positiveColor{0.2f, 1.0f, 0.2f, 1.0f};
    ColorRGBAf _negativeColor{1.0f, 0.2f, 0.0f, 1.0f};
    text::FastString _positiveImage;
    text::FastString _negativeImage;
    text::FastString _text;
    bool _dragging = false;
    bool _nonlinearDrag = true;
    bool _resetOnDoubleClick = true;
    bool _focusOnClick;
};

} // namespace oru::gui
