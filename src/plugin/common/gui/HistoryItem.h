#pragma once
// One row of the history browser, 248 x 18: a caption drawn as up to two texts (before and after
// its first tab, the second right-aligned, both shortened with an ellipsis when they do not fit, a
// number that ends one kept), a
// highlight for the current state, grey for undone states, a hover colour and a click signal on state
// rows.

#include "gui/FrameLayout.h"
#include "gui/GuiGeometry.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::gui {
class Font;
}

namespace oru::plugin_common {

class HistoryItem : public gui::FrameLayout
{
public:
    HistoryItem(const text::FastString& caption, int row, bool isState, const text::FastString& fontStyle,
                const gui::ColorRGBAf& baseColour);
    ~HistoryItem() override;

    void paint(gui::Canvas& canvas) override;
    void mouseEnter(gui::MouseEvent& e) override;
    void mouseLeave() override;
    bool mouseDown(gui::MouseButtonEvent& e) override;
    void styleChanged() override;

    void setCurrent(bool current);
    bool isCurrent() const { return _current; }
    void setGreyed(bool greyed);
    bool isGreyed() const { return _greyed; }
    void setColour(const gui::ColorRGBAf& colour) { _colour = colour; }
    const gui::ColorRGBAf& colour() const { return _colour; }
    bool isState() const { return _isState; }
    const text::FastString& secondText() const { return _secondText; }
    // Tests give a font without a style sheet.
    void setFont(const util::SharedPtr<gui::Font>& font) { _font = font; }

    // The widths of the two text boxes in a row of the given width, the first from the left edge,
    // the second up to the right edge, with a gap between them. Texts too wide share the room: one
    // that needs no more than half keeps its width and the other gets the rest.
    static void fitTexts(double width, double& w1, double& w2);
    static constexpr double TextGap = 8.0;
    // The text as a box of the given width shows it: whole when it fits, else shortened with an
    // ellipsis. Rows next to each other often differ only in the number that ends them ("Lens
    // Falloff 1", "Lens Falloff 2"): that number, and what follows it, stays, and the ellipsis
    // goes before it, as long as it takes no more than half the width.
    static text::FastString shortened(const util::SharedPtr<gui::Font>& font, const text::FastString& text,
                                      double width);

    util::Signal<> clicked;

    // Read and set by the browser.
    bool _hasHeader = false;
    int _row = 0;
    text::FastString _text;

private:
    bool _current = false;
    bool _greyed = false;
    bool _isState = false;
    text::FastString _secondText;
    text::FastString _fontStyle;
    util::SharedPtr<gui::Font> _font;
    gui::ColorRGBAf _colour;
    gui::ColorRGBAf _baseColour;
    gui::ColorRGBAf _hoverColour{1.0f, 1.0f, 1.0f, 1.0f};
    gui::ColorRGBAf _currentColour{0.96f, 0.69f, 0.13f, 1.0f};
    gui::ColorRGBAf _greyedColour{0.4f, 0.4f, 0.4f, 1.0f};
};

} // namespace oru::plugin_common
