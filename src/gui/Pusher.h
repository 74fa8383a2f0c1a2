#pragma once
// The clickable, optionally checkable caption widget every button of the toolkit is built from.
// It draws itself from the style sheet (its part in a state name that encodes checked, pressed,
// focused, hover and disabled, an optional icon and a caption part beside it) and turns mouse input
// into named signals.

#include "gui/CaptionControl.h"
#include "gui/Event.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::gui {

class Font;

// Argument of Pusher::OnMouseDrag.
struct MouseDragStep
{
    // Pointer position minus the press position, in the pusher's coordinates.
    GuiVec2 offset;
    GuiVec2 pressPosition;
};

// Where the icon sits next to the caption when a caption part is set.
enum ImagePlacement : std::int32_t
{
    ImageLeft = 1,
    ImageRight = 2,
    ImageAbove = 4,
    ImageBelow = 8,
};

class Pusher : public CaptionControl
{
public:
    Pusher(const text::FastString& caption, const text::FastString& partName, const text::FastString& metricsName,
           bool acceptsFocus);
    ~Pusher() override;

    // An empty name makes a text-only pusher.
    void setImage(const text::FastString& imageName, std::int32_t placement = 0, std::int32_t spacing = 0);
    const text::FastString& imageName() const { return _imageName; }
    std::int32_t imagePlacement() const { return _imagePlacement; }
    std::int32_t imageSpacing() const { return _imageSpacing; }
    void setCaptionPart(const text::FastString& part);
    const text::FastString& captionPart() const { return _captionPart; }
    void setMetricsName(const text::FastString& name);
    const text::FastString& metricsName() const { return _metricsName; }
    // A non-empty name is drawn instead of the computed state.
    void setStateOverride(const text::FastString& state);
    const text::FastString& stateOverride() const { return _stateOverride; }

    bool isPressed() const { return _pressed; }
    bool isHovered() const { return _hovered; }
    bool isCheckable() const { return _checkable; }
    const util::SharedPtr<Font>& font() const { return _font; }
    const text::FastString& fontStyle() const { return _fontStyle; }
    double leftMargin() const { return _leftMargin; }
    double topMargin() const { return _topMargin; }
    double rightMargin() const { return _rightMargin; }
    double bottomMargin() const { return _bottomMargin; }

    // Icon and caption rectangles for the current size (only meaningful with an icon and a style).
    void iconAndCaptionRects(GuiRect& icon, GuiRect& caption);

    GuiVec2 sizeHint() override;
    void paint(Canvas& canvas) override;
    bool mouseMove(MouseEvent& e) override;
    void mouseEnter(MouseEvent& e) override;
    void mouseLeave() override;
    bool mouseDown(MouseButtonEvent& e) override;
    bool mouseUp(MouseButtonEvent& e) override;
    bool dragStart(MouseEvent& e) override;
    bool dragMove(MouseEvent& e) override;
    bool dragEnd(MouseEvent& e) override;
    void focusIn() override;
    void focusOut() override;
    void updateVisualState() override;
    // Reads the metrics under the metrics name: margins, minimum size and font.
    void styleChanged() override;
    void captionChanged() override;

    // Emit the matching signal with the checked state (click count for emitClicked); subclasses
    // override them to add behaviour around the emission.
    virtual void emitUserChecked();
    virtual void emitCheckedChanged();
    virtual void emitClicked(int clicks);
    // Recomputes the state name and repaints when it changed.
    virtual void updateState();

    util::Signal<int> OnClick;
    util::Signal<bool> OnCheckedChanged;
    util::Signal<bool> OnUserChecked;
    util::Signal<int> OnPress;
    util::Signal<> OnRelease;
    util::Signal<> OnMouseEnter;
    util::Signal<> OnMouseMove;
    util::Signal<> OnMouseLeave;
    util::Signal<MouseEvent> OnDragEvent;
    util::Signal<MouseEvent> OnDragStartEvent;
    util::Signal<MouseEvent> OnDragFinishEvent;
    util::Signal<> OnMouseDragStart;
    util::Signal<> OnMouseDragFinish;
    util::Signal<MouseDragStep> OnMouseDrag;

protected:
    text::FastString _imageName;
    std::int32_t _imagePlacement = 0;
    std::int32_t _imageSpacing = 0;
    text::FastString _captionPart;
    bool _checked = false;
    bool _checkable = false;
    bool _hovered = false;
    util::SharedPtr<Font> _font;
    text::FastString _fontStyle;
    text::FastString _metricsName;
    double _leftMargin = 0.0;
    double _topMargin = 0.0;
    double _rightMargin = 0.0;
    double _bottomMargin = 0.0;
    bool _pressed = false;
    text::FastString _stateOverride;
};

} // namespace oru::gui
