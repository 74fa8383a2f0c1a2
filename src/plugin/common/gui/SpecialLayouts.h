#pragma once
// Toolkit layouts with one extra drawing or keyboard rule each: shadow strips along chosen edges (a
// frame layout and a scroll area), alternating row backgrounds, a centred double line, and Up/Down
// arrow keys that walk the keyboard focus through a panel.

#include "gui/FrameLayout.h"
#include "gui/ScrollArea.h"
#include "text/FastString.h"

#include <cstdint>
#include <utility>

namespace oru::plugin_common {

// Shadow strip edges; other bits are ignored, so 16 draws nothing.
enum ShadowEdge : int
{
    ShadowLeft = 1,
    ShadowRight = 2,
    ShadowTop = 4,
    ShadowBottom = 8,
};

// The four part names and the edges of a shadowed widget.
struct ShadowParts
{
    int edges = 0;
    text::FastString top;
    text::FastString bottom;
    text::FastString left;
    text::FastString right;

    // Draws the strips over the part of the widget its ancestors leave visible.
    void paint(gui::Widget& widget, gui::Canvas& canvas) const;
};

// A toolkit widget with shadow strips painted over it.
template <class Base>
class WithShadows : public Base
{
public:
    template <class... BaseArgs>
    explicit WithShadows(ShadowParts shadows, BaseArgs&&... baseArgs)
        : Base(std::forward<BaseArgs>(baseArgs)...), _shadows(std::move(shadows))
    {
    }

    // Replaces all five; shows at the next repaint.
    void setShadowParts(int edges, const text::FastString& topPart, const text::FastString& bottomPart,
                        const text::FastString& leftPart, const text::FastString& rightPart)
    {
        _shadows = ShadowParts{edges, topPart, bottomPart, leftPart, rightPart};
    }
    const ShadowParts& shadowParts() const { return _shadows; }

    void paintOverlay(gui::Canvas& canvas) override { _shadows.paint(*this, canvas); }

private:
    ShadowParts _shadows;
};

class ShadowsFrameLayout : public WithShadows<gui::FrameLayout>
{
public:
    ShadowsFrameLayout(int edges, const text::FastString& topPart, const text::FastString& bottomPart,
                       const text::FastString& leftPart, const text::FastString& rightPart);
    ~ShadowsFrameLayout() override;
};

class ShadowsScrollArea : public WithShadows<gui::ScrollArea>
{
public:
    ShadowsScrollArea(bool acceptsFocus, bool animateScrolling, int edges, const text::FastString& topPart,
                      const text::FastString& bottomPart, const text::FastString& leftPart,
                      const text::FastString& rightPart);
    ~ShadowsScrollArea() override;
};

// Rows of a fixed height in two alternating colours as the background (the style part is not drawn).
class AlternatingFrameLayout : public gui::FrameLayout
{
public:
    explicit AlternatingFrameLayout(std::uint64_t rowHeight);
    ~AlternatingFrameLayout() override;

    void setRowColors(const gui::ColorRGBAf& even, const gui::ColorRGBAf& odd);
    // Shifts every row without changing their number.
    void setRowOffset(double offset);

    void paint(gui::Canvas& canvas) override;

private:
    std::uint64_t _rowHeight;
    double _rowOffset = 0.0;
    gui::ColorRGBAf _evenColor{0.19f, 0.19f, 0.19f, 1.0f};
    gui::ColorRGBAf _oddColor{0.16f, 0.16f, 0.16f, 1.0f};
};

// A horizontal double line through the vertical centre as the background: two colours without a
// style part, else the style part in a two-unit band.
class CenteredDoubleLinedFrameLayout : public gui::FrameLayout
{
public:
    CenteredDoubleLinedFrameLayout(const gui::ColorRGBAf& upper, const gui::ColorRGBAf& lower, bool acceptsFocus,
                                   bool mouseFlag);
    ~CenteredDoubleLinedFrameLayout() override;

    // Without a repaint.
    void setLineColors(const gui::ColorRGBAf& upper, const gui::ColorRGBAf& lower);

    void paint(gui::Canvas& canvas) override;

private:
    gui::ColorRGBAf _upperColor;
    gui::ColorRGBAf _lowerColor;
};

// Up and Down move the keyboard focus to the previous or next focusable widget inside the layout.
class KeyboardFocusChangeLayout : public gui::FrameLayout
{
public:
    KeyboardFocusChangeLayout();
    ~KeyboardFocusChangeLayout() override;

    bool keyDown(gui::KeyEvent& e) override;
};

} // namespace oru::plugin_common
