/*
 * Feeds a viewport window's input to the generic handlers and carries text between the input
 * method and the focus widget. handleInput picks a handler by event kind; the button functions put
 * focus and grab bookkeeping in front of the generic handling. Text goes out as a composition
 * result if the input method takes it, else as WM_CHAR messages. Touches arrive through a feed of
 * their own, whose emulated mouse events end in the same button and move functions as real ones.
 * Both entrances make the OpenGL context current before a mouse handler runs.
 */
#include "gui/x11/GenericViewportWin32.h"

#include "assert/Assert.h"
#include "gpu/RendererContext.h"
#include "gui/Event.h"
#include "gui/ITextInput.h"
#include "gui/Widget.h"
#include "gui/x11/InputMethod.h"
#include "gui/x11/ProcessGesture.h"
#include "gui/x11/ViewportMessages.h"
#include "gui/x11/XInputGestures.h"
#include "gui/x11/XInputTranslator.h"
#include "platform/x11/X11Display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cmath>

namespace oru::gui {

using namespace vpm;
namespace pw = platform::x11;

namespace {

std::int32_t roundHalfUp(double v)
{
    return std::int32_t(std::floor(v + 0.5));
}

} // namespace

std::uint32_t GenericViewportWin32::currentModifiers() const
{
    return _input->modifiers();
}

void GenericViewportWin32::handleInput(const ViewportInput& in)
{
    // The guard restores through the context object, which a size change may replace.
    const util::SharedPtr<gpu::RendererContext> context = _gpuContext;
    // Declared after the context copy because locals are destroyed in reverse order: the guard
    // restores first, then the copy lets go of the context.
    util::SharedPtr<void> guard;
    if (_haveGL && _gpuContext)
        _gpuContext->makeCurrentScoped(guard);
    // Handlers take events they may change: each gets a copy.
    switch (in.kind) {
    case ViewportInput::KeyDown: {
        KeyEvent key = in.key;
        // Has to run before the text is looked at, since lastKeyWentToMenu() is asked about this
        // very key.
        handleKeyDown(key);
        // Return's or a letter's text goes with its key: to the open list that took it.
        if (!lastKeyWentToMenu())
            onText(in.text, false);
        break;
    }
    case ViewportInput::KeyUp: {
        KeyEvent key = in.key;
        handleKeyUp(key);
        break;
    }
    case ViewportInput::Text:
        // Text that came without a key counts as committed, so an input method gets it even when
        // no composition is running.
        onText(in.text, true);
        break;
    case ViewportInput::ButtonDown: {
        MouseButtonEvent button = in.button;
        onButtonDown(button);
        break;
    }
    case ViewportInput::ButtonUp: {
        MouseButtonEvent button = in.button;
        onButtonUp(button);
        break;
    }
    case ViewportInput::MouseMove: {
        // The child window selects leave events for good, so no tracking needs re-arming here.
        MouseEvent move = in.move;
        handleMouseMove(move);
        break;
    }
    case ViewportInput::Wheel: {
        MouseWheelEvent wheel = in.wheel;
        handleWheel(wheel);
        break;
    }
    case ViewportInput::MouseLeave:
        onMouseLeave();
        break;
    case ViewportInput::NoInput:
        break;
    }
}

void GenericViewportWin32::capture(int)
{
    ORU_ASSERT(_input->modifiers() & 0x07);
    // X grabs the pointer for the window that got the press until the last button goes up.
    if (pressedButton() == 0)
        _grabbed = true;
    ORU_ASSERT(_input->modifiers() & 0x07);
}

// Only the release of the button that pressedButton() names ends the grab. Letting go of another
// button during a drag returns early and leaves _grabbed set.
void GenericViewportWin32::releaseCaptureFor(int button)
{
    if (button != pressedButton())
        return;
    _releasingCapture = true;
    if (_grabbed) {
        // The implicit grab ends by itself with the release.
        _grabbed = false;
    }
    _releasingCapture = false;
}

void GenericViewportWin32::onButtonDown(MouseButtonEvent& e)
{
    // The second press of a double click finds the keyboard where the first put it.
    if (e.clicks != 2) {
        pw::Display* d = pw::display();
        XWindowAttributes a{};
        // X answers XSetInputFocus on a window that is not viewable with a BadMatch error, so the
        // map state is asked first.
        if (d && _widget && XGetWindowAttributes(d, _widget, &a) && a.map_state == IsViewable)
            XSetInputFocus(d, _widget, RevertToParent, CurrentTime);
    }
    capture(e.button);
    handleButtonDown(e);
}

void GenericViewportWin32::onButtonUp(MouseButtonEvent& e)
{
    if (!isActive() && !capturedWidget())
        return;
    // The grab mark is dropped before the generic handling, so a widget's release handler already
    // runs without it.
    releaseCaptureFor(e.button);
    handleButtonUp(e);
}

void GenericViewportWin32::onMouseLeave()
{
    // The pointer that left onto the tool tip still hovers.
    if (_toolTipShown && _tooltipWindow) {
        pw::Display* d = pw::display();
        XWindowAttributes a{};
        ::Window root = 0, child = 0;
        int rx = 0, ry = 0, wx = 0, wy = 0;
        unsigned int state = 0;
        // The pointer position is relative to the tool tip, so with a width of 120 the columns 0
        // to 119 count as inside. If the tool tip is unmapped or a query fails, the leave is
        // passed on as usual.
        if (d && XGetWindowAttributes(d, _tooltipWindow, &a) && a.map_state == IsViewable &&
            XQueryPointer(d, _tooltipWindow, &root, &child, &rx, &ry, &wx, &wy, &state) && wx >= 0 &&
            wy >= 0 && wx < a.width && wy < a.height)
            return;
    }
    handleMouseLeave();
}

// --- keys and text ------------------------------------------------------------------------------

void GenericViewportWin32::onText(const text::FastString32& text, bool committed)
{
    if (text.length() == 0)
        return;
    // Plain key text takes this way only while a composition is running; otherwise it goes
    // straight to the WM_CHAR loop.
    if (_inputMethod && (committed || _inputMethod->isComposing())) {
        // The message below carries only a flag, not the text. The text must be stored first,
        // because onImeComposition fetches it with resultString().
        _inputMethod->setResult(text);
        pw::Message m;
        m.hwnd = _widget;
        m.message = WM_IME_COMPOSITION;
        m.lParam = std::intptr_t(GCS_RESULTSTR);
        // An unhandled message falls through to the loop, so text for a focus widget that is no
        // ITextInput still arrives, as characters.
        if (handleMessage(m))
            return;
    }
    for (std::uint64_t i = 0; i < text.length(); ++i) {
        pw::Message m;
        m.hwnd = _widget;
        m.message = WM_CHAR;
        m.wParam = std::uintptr_t(text[i]);
        handleMessage(m);
    }
}

// --- input method -------------------------------------------------------------------------------

void GenericViewportWin32::setInputMethod(std::unique_ptr<InputMethod> method)
{
    // Takes ownership and destroys the previous method. Null is allowed: the functions here test
    // the pointer before they use it.
    _inputMethod = std::move(method);
}

// Returns false when the focus widget takes no text or there is no input method. One message may
// carry both a result and a new composition; the result is committed first, so the composition
// starts after it.
bool GenericViewportWin32::onImeComposition(std::intptr_t flags)
{
    auto* input = dynamic_cast<ITextInput*>(focusWidget());
    if (!input || !_inputMethod)
        return false;
    if (flags & std::intptr_t(GCS_RESULTSTR))
        input->commitText(_inputMethod->resultString());
    if (flags & std::intptr_t(GCS_COMPSTR | GCS_COMPCLAUSE | GCS_CURSORPOS)) {
        const text::FastString32 composition = _inputMethod->compositionString();
        const std::size_t cursor = _inputMethod->cursorPosition() & 0xFFFF;
        const std::vector<std::uint32_t> boundaries = _inputMethod->clauseBoundaries();
        CompositionClauses clauses;
        // Boundaries are offsets that include the end, so {0, 3, 5} gives the clauses (start 0,
        // length 3) and (start 3, length 2). Writing the test as i + 1 < size() keeps an empty
        // list from wrapping below zero.
        for (std::size_t i = 0; i + 1 < boundaries.size(); ++i) {
            CompositionClause c;
            c.start = boundaries[i];
            c.length = boundaries[i + 1] - boundaries[i];
            clauses.push_back(c);
        }
        input->setComposition(composition, clauses, cursor);
        // The candidate window goes beside the caret.
        ImeCharPosition position;
        // Asked for after setComposition, so that the rectangle is measured with the new
        // composition in place.
        position.charPos = std::uint32_t(cursor);
        if (onImeRequest(IMR_QUERYCHARPOSITION, reinterpret_cast<std::intptr_t>(&position)))
            _inputMethod->setSpot(screenToClient(position.pt), int(position.lineHeight));
    }
    return true;
}

// Clears the composition by setting an empty one. It uses nothing of the input method and so works
// without one.
bool GenericViewportWin32::onImeEndComposition()
{
    auto* input = dynamic_cast<ITextInput*>(focusWidget());
    if (!input)
        return false;
    input->setComposition(text::FastString32(), CompositionClauses(), 0);
    return true;
}

// The data is the address of an ImeCharPosition: charPos is read from it, the other fields are
// filled in. Nothing is written when false is returned.
bool GenericViewportWin32::onImeRequest(std::uintptr_t request, std::intptr_t data)
{
    Widget* widget = focusWidget();
    auto* input = dynamic_cast<ITextInput*>(widget);
    if (!input || request != IMR_QUERYCHARPOSITION || !data)
        return false;
    auto* position = reinterpret_cast<ImeCharPosition*>(data);
    const GuiRect r = input->characterRect(position->charPos, 0);
    const GuiTransform& t = widget->globalTransform();
    // All four corners are mapped because the widget may be rotated or mirrored. A caret of 2 by
    // 10 turned by 90 degrees covers 10 by 2, so its line height becomes 2.
    const GuiVec2 corners[4] = {t.map(GuiVec2(r.xmin(), r.ymin())), t.map(GuiVec2(r.xmax(), r.ymin())),
                                t.map(GuiVec2(r.xmin(), r.ymax())), t.map(GuiVec2(r.xmax(), r.ymax()))};
    double minX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const GuiVec2& c : corners) {
        minX = std::min(minX, c.x);
        minY = std::min(minY, c.y);
        maxY = std::max(maxY, c.y);
    }
    position->pt = clientToScreen(math::Vec2i(roundHalfUp(minX), roundHalfUp(minY)));
    position->lineHeight = std::uint32_t(std::max(roundHalfUp(maxY - minY), 0));
    position->document = windowScreenRect();
    return true;
}

void GenericViewportWin32::setTextInputWidget(Widget* widget)
{
    if (_inputMethod)
        _inputMethod->setEnabled(widget && dynamic_cast<ITextInput*>(widget));
}

void GenericViewportWin32::completeComposition()
{
    if (_inputMethod)
        _inputMethod->completeComposition();
}

// --- gestures -----------------------------------------------------------------------------------

void GenericViewportWin32::createGestureFeed()
{
    // Touch events came with version 2.2 of the X Input extension; with an older server no feed is
    // created.
    if (!_widget || XInputGestures::serverMinorVersion() < 2)
        return;
    // Created before the feed, whose callback uses this pointer without a test.
    _gestureTranslator = std::make_unique<ProcessGesture>(
        [this](const GestureEvent& e) {
            GestureEvent copy = e;
            handleGesture(copy);
        },
        [this](int* p) {
            const math::Vec2i c = screenToClient(math::Vec2i(p[0], p[1]));
            p[0] = c.x;
            p[1] = c.y;
        },
        // The server needs no configuration: single-finger panning is decided as touches arrive.
        [](const std::vector<GestureConfig>&) { return true; });
    _gestures = std::make_unique<XInputGestures>(
        _widget, [this](const GestureInfo& info) { _gestureTranslator->processGesture(info); },
        [this](std::uint32_t message, int x, int y) {
            // These events do not pass through handleInput, so this callback converts the screen
            // position and makes the context current itself.
            const math::Vec2i c = screenToClient(math::Vec2i(x, y));
            util::SharedPtr<void> guard;
            if (_haveGL && _gpuContext)
                _gpuContext->makeCurrentScoped(guard);
            if (message == WM_MOUSEMOVE) {
                MouseEvent e(GuiVec2(c.x, c.y), std::int32_t(_input->modifiers()));
                handleMouseMove(e);
                return;
            }
            MouseButtonEvent e = _input->emulatedButton(message == WM_LBUTTONDOWN, ButtonLeft, c.x, c.y);
            if (message == WM_LBUTTONDOWN)
                onButtonDown(e);
            else
                onButtonUp(e);
        },
        [this] { return singleFingerPanning(); });
}

void GenericViewportWin32::setGesturesEnabled(bool on)
{
    if (on == gesturesEnabled())
        return;
    GenericViewport::setGesturesEnabled(on);
    if (on) {
        createGestureFeed();
    } else {
        // The feed goes first, as its callback calls into the translator.
        _gestures.reset();
        _gestureTranslator.reset();
    }
}

void GenericViewportWin32::setSingleFingerPanning(bool on)
{
    if (on == singleFingerPanning())
        return;
    GenericViewport::setSingleFingerPanning(on);
    // The feed asks singleFingerPanning() through its callback and needs no notice. The translator
    // is missing while gestures are off, hence the test.
    if (_gestureTranslator)
        _gestureTranslator->invalidateConfiguration();
}

} // namespace oru::gui
