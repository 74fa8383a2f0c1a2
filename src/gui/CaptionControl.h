#pragma once
// A control that shows a caption: the common base of pushers and labels.

#include "gui/Widget.h"
#include "text/FastString.h"
#include "util/Signal.h"

namespace oru::gui {

class CaptionControl : public Control
{
public:
    CaptionControl() = default;
    CaptionControl(bool acceptsFocus, bool mouseFlag) : Control(acceptsFocus, mouseFlag) {}
    ~CaptionControl() override;

    const text::FastString& caption() const { return _caption; }
    // An equal text changes nothing; otherwise captionChanged runs, then OnCaptionChanged.
    void setCaption(const text::FastString& caption);
    // Re-sizes (when auto-sized) and repaints.
    virtual void captionChanged();

    util::Signal<> OnCaptionChanged;

protected:
    text::FastString _caption;
};

} // namespace oru::gui
