#pragma once
// The concrete pushers: the push button, the two-state toggle button and the button whose size
// hint wraps its caption into lines.

#include "gui/Pusher.h"

namespace oru::gui {

class Button : public Pusher
{
public:
    // Metrics name "Button"; auto-sized.
    explicit Button(const text::FastString& caption = text::FastString(),
                    const text::FastString& partName = text::FastString("Button"), bool acceptsFocus = false);
    ~Button() override;
};

class ToggleButton : public Pusher
{
public:
    // Checkable, unchecked, auto-sized.
    explicit ToggleButton(const text::FastString& caption = text::FastString(),
                          const text::FastString& partName = text::FastString("ToggleButton"),
                          const text::FastString& metricsName = text::FastString("Button"),
                          bool acceptsFocus = false);
    ~ToggleButton() override;

    bool isChecked() const { return _checked; }
    // Emits OnCheckedChanged only when the value changes; never OnUserChecked.
    void setChecked(bool checked);
    void check() { setChecked(true); }
    void uncheck() { setChecked(false); }
    // Always emits OnCheckedChanged.
    void toggle();

    // Repaints before emitting.
    void emitUserChecked() override;
};

class MultiLineTextButton : public Pusher
{
public:
    MultiLineTextButton(const text::FastString& caption, const text::FastString& partName,
                        const text::FastString& metricsName, bool acceptsFocus);
    ~MultiLineTextButton() override;

    // The caption wrapped at word boundaries into the available width.
    GuiVec2 sizeHintFor(GuiVec2 available) override;
    GuiVec2 sizeHint() override;
};

} // namespace oru::gui
