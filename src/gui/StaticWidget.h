#pragma once
// A caption drawn as one style part in a state of its own; it takes no input of its own. Image
// descriptions, preset names and the editable label's caption use it.

#include "gui/CaptionControl.h"
#include "text/FastString.h"

namespace oru::gui {

class StaticWidget : public CaptionControl
{
public:
    StaticWidget(const text::FastString& partName, bool acceptsFocus, bool acceptsMouse);
    ~StaticWidget() override;

    // The state the part is drawn in; "normal" at first.
    void setState(const text::FastString& state);
    const text::FastString& state() const { return _state; }

    void paint(Canvas& canvas) override;

private:
    text::FastString _state{"normal"};
};

} // namespace oru::gui
