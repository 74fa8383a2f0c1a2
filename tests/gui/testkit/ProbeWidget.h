/*
 * Declares a test widget whose overrides report to a log that several probes can share, so one
 * list shows the order of calls across a whole tree. Notifications without data are logged inline
 * here, and those that carry an event are defined in the source file. A test sets handles and
 * dropActions before sending input, then reads the log and the last positions.
 */
#pragma once
// A widget that writes every notification it receives into a shared log as "<name>.<call>", and
// can be told which events to handle. For checking what reaches which widget, in which order.

#include "gui/Widget.h"

#include <string>
#include <vector>

namespace oru::gui::testkit {

class ProbeWidget : public Widget
{
public:
    // In the initialiser, the name inside std::move is the parameter, not the member. The log may
    // be null.
    ProbeWidget(std::string name, std::vector<std::string>* log, bool focusable = false,
                bool acceptsMouse = true)
        : Widget(focusable, acceptsMouse), name(std::move(name)), _log(log)
    {
    }

    void paint(Canvas& canvas) override;
    void onResized() override { note("onResized"); }
    void onMoved() override { note("onMoved"); }
    void onAnimationEvent(const WidgetAnimationEvent& e) override;
    bool keyDown(KeyEvent& e) override;
    bool keyUp(KeyEvent& e) override;
    bool charInput(std::uint32_t code) override;
    bool mouseMove(MouseEvent& e) override;
    void mouseEnter(MouseEvent& e) override;
    void mouseLeave() override { note("mouseLeave"); }
    void hoverEntered() override { note("hoverEntered"); }
    void hoverLeft() override { note("hoverLeft"); }
    bool mouseDown(MouseButtonEvent& e) override;
    bool mouseUp(MouseButtonEvent& e) override;
    bool mouseWheel(MouseWheelEvent& e) override;
    bool dragStart(MouseEvent& e) override;
    bool dragMove(MouseEvent& e) override;
    bool dragEnd(MouseEvent& e) override;
    bool gesture(GestureEvent& e) override;
    void focusIn() override { note("focusIn"); }
    void focusOut() override { note("focusOut"); }
    void focusEnteredSubtree() override { note("focusEnteredSubtree"); }
    void focusLeftSubtree() override { note("focusLeftSubtree"); }
    // The argument becomes part of the text, so a test can tell showing from hiding by comparing
    // strings.
    void shownChanged(bool shown) override { note(shown ? "shownChanged(true)" : "shownChanged(false)"); }
    std::uint32_t dropEnter(DragEvent& e) override;
    std::uint32_t dropOver(DragEvent& e) override;
    void dropLeave() override { note("dropLeave"); }
    std::uint32_t drop(DragEvent& e) override;
    // Only null is told apart; the new parent's name isn't logged.
    void parentChanged(Widget* p) override { note(p ? "parentChanged" : "parentChanged(null)"); }
    void viewportChanged(GenericViewport* vp) override
    {
        note(vp ? "viewportChanged" : "viewportChanged(null)");
    }
    // nameOf depends on the child's type at that moment: a probe whose own destructor has already
    // finished is logged as "widget".
    void childAdded(Widget* c) override { note("childAdded " + nameOf(c)); }
    void childRemoved(Widget* c) override { note("childRemoved " + nameOf(c)); }
    void childResized(Widget* c) override { note("childResized " + nameOf(c)); }
    void childMoved(Widget* c) override { note("childMoved " + nameOf(c)); }
    void childVisibilityChanged(Widget* c) override { note("childVisibilityChanged " + nameOf(c)); }
    void styleChanged() override { note("styleChanged"); }

    static std::string nameOf(const Widget* w);

    // Prefix of each log line, as in "ok.mouseDown (4,5)"; give probes that share a log different
    // names to tell them apart.
    std::string name;
    // Events of these kinds ("keyDown", "mouseMove", ...) report handled.
    std::vector<std::string> handles;
    // Accepted drop actions.
    std::uint32_t dropActions = 0;
    // Last positions seen by the mouse and drag calls.
    GuiVec2 lastPosition;
    // Written by dragStart and dragMove from the event's second position.
    GuiVec2 lastSecondPosition;

private:
    void note(const std::string& what);
    bool handled(const std::string& kind) const;
    // Not owned. It must outlive the widget, since notifications can still arrive while a tree is
    // being taken down.
    std::vector<std::string>* _log;
};

} // namespace oru::gui::testkit
