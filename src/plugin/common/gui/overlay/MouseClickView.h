#pragma once
// Views that react to a click anywhere on the control. SetEnableAndPositionView also switches an
// enable value on and moves a position to the clicked point, as one undoable group.

#include "plugin/common/gui/overlay/OnImageParameter.h"
#include "plugin/common/gui/overlay/OverlayView.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

namespace oru::undo {
class CommandManager;
}

namespace oru::plugin_common {

class MouseClickView : public BaseOverlayView
{
public:
    MouseClickView() = default;

    bool updateCursor(const ViewMouseEvent& event, gui::Widget* widget) override;
    void paint(gui::Style*, gui::Canvas*, bool) override {}
    bool mousePressed(const ViewMouseEvent& event) override;
    void mouseDragged(const ViewMouseEvent&) override {}
    void mouseReleased(const ViewMouseEvent&) override {}
    bool hitTest(const gui::GuiVec2& position) override;

    util::Signal<> clicked;
};

class SetEnableAndPositionView : public MouseClickView
{
public:
    SetEnableAndPositionView(util::SharedPtr<OnImageParameter<2>> position,
                             util::SharedPtr<OnImageParameter<1>> enable);

    bool mousePressed(const ViewMouseEvent& event) override;

    void setEnableValue(float value) { enableValue_ = value; }
    void setUndoContext(const util::SharedPtr<undo::CommandManager>& manager, const text::FastString& description);

private:
    util::SharedPtr<OnImageParameter<2>> position_;
    util::SharedPtr<OnImageParameter<1>> enable_param_;
    float enableValue_ = 1.0f;
    util::WeakPtr<undo::CommandManager> undoManager_;
    text::FastString undoDescription_;
};

} // namespace oru::plugin_common
