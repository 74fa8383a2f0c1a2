#pragma once
// The plug-in's on-image control: the toolkit's control interface plus activation, mirroring,
// stacking and hiding, which the container of the controls over the preview relies on. Header only,
// so that the filter modules that hold controls need no link to the GUI library.

#include "gui/Event.h"
#include "guiext/IOnImageControl.h"
#include "util/Function.h"
#include "util/Signal.h"

namespace oru::plugin_common {

class OICInterface : public guiext::IOnImageControl
{
public:
    using PressedSlot = util::Function1<void, const gui::MouseButtonEvent&>;

    OICInterface() = default;
    ~OICInterface() override = default;

    // Derives the parameters' absolute ranges from the container's images.
    virtual void updateParameterRanges() = 0;
    // The container activates the control through this left-press signal.
    virtual util::Connection connectPressed(PressedSlot slot) = 0;
    // Kept alive (and so connected) as long as the control lives.
    virtual void keepConnection(util::ScopedConnection connection) = 0;
    // A change updates the control and passes the flag on to its views and mirrors.
    virtual void setActive(bool active) = 0;
    virtual bool isActive() const = 0;
    // Mirrors follow this control's active state; they are not owned.
    virtual void addMirror(OICInterface* control) = 0;
    virtual void removeMirror(OICInterface* control) = 0;
    virtual void setRaiseOnActivate(bool raise) = 0;
    virtual bool raisesOnActivate() const = 0;
    // Whether the control takes part when the container hides or shows all controls.
    virtual void setAutoHide(bool autoHide) = 0;
    virtual bool autoHides() const = 0;
};

} // namespace oru::plugin_common
