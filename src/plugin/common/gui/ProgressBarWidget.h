#pragma once
// What a person sees while a long task blocks the editor: a cover over the whole window with a
// centred panel holding a text line, animated dots and a thin progress line. While shown it keeps
// the keyboard focus and swallows every key, so the editor under it receives none.

#include "gui/Widget.h"
#include "text/FastString.h"

#include <cstdint>

namespace oru::gui {
class Label;
class WaitIcon;
} // namespace oru::gui

namespace oru::plugin_common {

class ProgressBarWidget : public gui::Widget
{
public:
    // The panel's width as a fraction of the widget's width.
    explicit ProgressBarWidget(double panelWidthFraction);
    ~ProgressBarWidget() override;

    // Nothing when equal to the current text; otherwise the dots restart at ".".
    void setText(const text::FastString& text);
    // 0 to 1; repaints only on a change.
    void setProgress(double progress);
    // Progress 0, no text, fresh labels.
    void reset();
    // The step modulo 3 picks ".", ".." or "..."; nothing for the current step or once complete.
    void setDots(std::uint32_t step);
    void setPanelWidthFraction(double fraction);
    void showWaitIcon(bool show);
    void setWaitIconSize(double width, double height);
    // The form in which a window reports its client size.
    void resizeTo(std::int32_t width, std::int32_t height);

    const text::FastString& text() const { return _text; }
    double progress() const { return _progress; }
    const text::FastString& dots() const { return _dots; }
    double panelWidthFraction() const { return _panelWidthFraction; }
    gui::Label* textLabel() const { return _textLabel; }
    gui::Label* dotsLabel() const { return _dotsLabel; }

    void paint(gui::Canvas& canvas) override;
    void onResized() override;
    bool keyDown(gui::KeyEvent& e) override;
    bool keyUp(gui::KeyEvent& e) override;
    void focusIn() override;
    void focusOut() override;
    void shownChanged(bool shown) override;

private:
    static gui::Label* makeLabel();
    void layoutLabels();

    bool _hasFocus = false;
    text::FastString _text;
    double _progress = 0.0;
    gui::Label* _textLabel = nullptr;
    gui::Label* _dotsLabel = nullptr;
    text::FastString _dots;
    gui::WaitIcon* _waitIcon = nullptr;
    std::uint32_t _dotsStep = 0;
    double _panelWidthFraction;
};

} // namespace oru::plugin_common
