/*
 * Stores a control's caption and, on a real change, resizes and repaints it before telling
 * listeners through OnCaptionChanged.
 */
#include "gui/CaptionControl.h"

namespace oru::gui {

CaptionControl::~CaptionControl() = default;

void CaptionControl::setCaption(const text::FastString& caption)
{
    if (caption == _caption)
        return;
    _caption = caption;
    captionChanged();
    OnCaptionChanged.emit();
}

void CaptionControl::captionChanged()
{
    updateAutoSize();
    update();
}

} // namespace oru::gui
