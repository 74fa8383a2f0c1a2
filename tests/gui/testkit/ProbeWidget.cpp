/*
 * Turns each event into a log line and answers it from settings the test made beforehand. Most
 * handlers follow one pattern: keep the position, write the line through note, then return whether
 * handles lists the call's name. Painting is the exception, as it is noted on the recording canvas
 * and not in the log.
 */
#include "gui/testkit/ProbeWidget.h"

#include "gui/testkit/RecordingCanvas.h"

#include <algorithm>
#include <cstdio>

namespace oru::gui::testkit {

namespace {
std::string pos(GuiVec2 p)
{
    char buf[64];
    // %g drops trailing zeros and keeps six significant digits, so 10 and 2.5 give "(10,2.5)".
    std::snprintf(buf, sizeof buf, "(%g,%g)", p.x, p.y);
    return buf;
}
} // namespace

// Gives any widget a printable name: "null" for no widget, the test's name for a probe, and
// "widget" for all other types.
std::string ProbeWidget::nameOf(const Widget* w)
{
    if (!w)
        return "null";
    if (auto* p = dynamic_cast<const ProbeWidget*>(w))
        return p->name;
    return "widget";
}

void ProbeWidget::note(const std::string& what)
{
    // Without a log the line is dropped, so a probe can also be used just for its answers and
    // positions.
    if (_log)
        _log->push_back(name + "." + what);
}

bool ProbeWidget::handled(const std::string& kind) const
{
    // An exact, case-sensitive match with the method's name; an empty list means that every event
    // is reported as unhandled.
    return std::find(handles.begin(), handles.end(), kind) != handles.end();
}

void ProbeWidget::paint(Canvas& canvas)
{
    // Noted before the base paints, so this line comes ahead of whatever Widget::paint puts on the
    // canvas.
    if (auto* rec = dynamic_cast<RecordingCanvas*>(&canvas))
        rec->note("paint " + name);
    Widget::paint(canvas);
}

void ProbeWidget::onAnimationEvent(const WidgetAnimationEvent& e)
{
    note(std::string("onAnimationEvent") + (e.replacement ? "(replaced)" : "(ended)"));
    Widget::onAnimationEvent(e);
}

bool ProbeWidget::keyDown(KeyEvent& e)
{
    note("keyDown " + std::to_string(e.key));
    return handled("keyDown");
}

bool ProbeWidget::keyUp(KeyEvent& e)
{
    note("keyUp " + std::to_string(e.key));
    return handled("keyUp");
}

bool ProbeWidget::charInput(std::uint32_t code)
{
    note("charInput " + std::to_string(code));
    return handled("charInput");
}

bool ProbeWidget::mouseMove(MouseEvent& e)
{
    lastPosition = e.position;
    note("mouseMove " + pos(e.position));
    return handled("mouseMove");
}

void ProbeWidget::mouseEnter(MouseEvent& e)
{
    lastPosition = e.position;
    note("mouseEnter " + pos(e.position));
}

bool ProbeWidget::mouseDown(MouseButtonEvent& e)
{
    lastPosition = e.position;
    note("mouseDown " + pos(e.position));
    // The base still gets the press, but its answer is ignored: handles alone decides what is
    // returned.
    Widget::mouseDown(e);
    return handled("mouseDown");
}

bool ProbeWidget::mouseUp(MouseButtonEvent& e)
{
    lastPosition = e.position;
    note("mouseUp " + pos(e.position));
    return handled("mouseUp");
}

bool ProbeWidget::mouseWheel(MouseWheelEvent& e)
{
    lastPosition = e.position;
    // Logs the delta; the pointer position is found in lastPosition.
    note("mouseWheel " + pos(e.delta));
    return handled("mouseWheel");
}

bool ProbeWidget::dragStart(MouseEvent& e)
{
    lastPosition = e.position;
    lastSecondPosition = e.secondPosition;
    note("dragStart " + pos(e.position));
    return handled("dragStart");
}

bool ProbeWidget::dragMove(MouseEvent& e)
{
    lastPosition = e.position;
    lastSecondPosition = e.secondPosition;
    note("dragMove " + pos(e.position));
    return handled("dragMove");
}

bool ProbeWidget::dragEnd(MouseEvent& e)
{
    // lastSecondPosition isn't touched here, so it keeps the value of the last dragStart or
    // dragMove.
    lastPosition = e.position;
    note("dragEnd " + pos(e.position));
    return handled("dragEnd");
}

bool ProbeWidget::gesture(GestureEvent& e)
{
    // Uses the first two position values and leaves lastPosition as it was.
    note("gesture " + pos(GuiVec2(e.position[0], e.position[1])));
    return handled("gesture");
}

std::uint32_t ProbeWidget::dropEnter(DragEvent& e)
{
    lastPosition = e.position;
    note("dropEnter " + pos(e.position));
    // All three drop calls that return actions give this same mask, whatever the event offers; its
    // default of 0 accepts nothing.
    return dropActions;
}

std::uint32_t ProbeWidget::dropOver(DragEvent& e)
{
    lastPosition = e.position;
    note("dropOver " + pos(e.position));
    return dropActions;
}

std::uint32_t ProbeWidget::drop(DragEvent& e)
{
    lastPosition = e.position;
    note("drop " + pos(e.position));
    return dropActions;
}

} // namespace oru::gui::testkit
