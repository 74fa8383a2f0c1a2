/*
 * Runs the widget of one point: a knob to drag, sliders beside it and a button that hides some of
 * them. The Dragger turns mouse events into signals; the widget answers by changing the selection
 * in the ControlPointSet and passes drags and slider values on for others to apply. Changes of
 * selection or structure come back through connected signals, which run refresh for visibility and
 * then replace for position. _sliderWidgets and _sliders are parallel lists, so an index into one
 * fits the other. _lastShow keeps the last requested visibility, so that refresh can repeat it.
 */
#include "guiext/zonepin/ControlPointWidget.h"

#include "assert/Assert.h"
#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"
#include "guiext/zonepin/ControlPointSliders.h"

#include <cmath>

namespace oru::guiext {

using gui::ColorRGBAf;
using gui::GuiRect;
using gui::GuiTransform;
using gui::GuiVec2;
using text::FastString;

namespace {

const FastString Diameter("diameter");
const FastString Inking("inking");
constexpr int KeyAlt = 18;
constexpr int KeyUp = 38;
constexpr int KeyDown = 40;

} // namespace

// Magnitudes only: the sign of a mirrored axis is dropped, because placeKnobAt adds its own
// mirroring.
GuiVec2 absScale(const GuiTransform& t)
{
    const GuiVec2 s = t.scale();
    return GuiVec2(std::fabs(s.x), std::fabs(s.y));
}

void drawLine(gui::Canvas& canvas, double x1, double y1, double x2, double y2, const ColorRGBAf& color)
{
    canvas.drawLine(GuiVec2(std::floor(x1 + 0.5), std::floor(y1 + 0.5)),
                    GuiVec2(std::floor(x2 + 0.5), std::floor(y2 + 0.5)), gui::LineStyle(color, 1.0));
}

void drawTwoToneLine(gui::Canvas& canvas, double x1, double y1, double x2, double y2, const ColorRGBAf& upperColor,
                     const ColorRGBAf& color)
{
    drawLine(canvas, x1, y1 - 1.0, x2, y2 - 1.0, upperColor);
    drawLine(canvas, x1, y1, x2, y2, color);
}

void drawConnector(gui::Canvas& canvas, double x1, double y1, double x2, double y2)
{
    // For a horizontal run n is (0, 1) or (0, -1), for a vertical one (1, 0) or (-1, 0), so the
    // light lines lie one unit to each side of the dark one. These are the two kinds of run that
    // paint asks for. With zero length the division is skipped, n stays (0, 0) and the three lines
    // fall on the same spot.
    GuiVec2 n(y2 - y1, x2 - x1);
    const double len = std::sqrt(n.x * n.x + n.y * n.y);
    if (len != 0.0)
        n = GuiVec2(n.x / len, n.y / len);
    const ColorRGBAf light(1.0f, 1.0f, 1.0f, 0.5f);
    const ColorRGBAf dark(0.0f, 0.0f, 0.0f, 0.75f);
    auto seg = [&canvas](double ax, double ay, double bx, double by, const ColorRGBAf& c) {
        canvas.drawLine(GuiVec2(ax + 0.5, ay + 0.5), GuiVec2(bx + 0.5, by + 0.5), gui::LineStyle(c, 1.0));
    };
    seg(x1 - n.x, y1 - n.y, x2 - n.x, y2 - n.y, light);
    seg(x1, y1, x2, y2, dark);
    seg(x1 + n.x, y1 + n.y, x2 + n.x, y2 + n.y, light);
}

// ---------------------------------------------------------------------------------------------
// Knob

ControlPointWidget::Dragger::Dragger(ControlPointWidget* owner) : gui::Widget(true, true), _owner(owner) {}

ControlPointWidget::Dragger::~Dragger() = default;

void ControlPointWidget::Dragger::paint(gui::Canvas& canvas)
{
    gui::Style* style = this->style();
    if (!style)
        return;
    const ControlPointPtr& point = _owner->_point;
    if (_flags & DialLook) {
        const FastString part((_flags & EmptyKnobImage) ? "cpeffect-empty" : "cp-std");
        const GuiVec2 nub = style->partSize(part, size(), FastString());
        const GuiRect nubRect(GuiVec2(0.0, 0.0), nub);
        ORU_ASSERT(!nubRect.empty());
        if (nubRect.empty())
            return;
        // Drawn at the style's size around the knob's centre and unmirrored, so the image looks
        // the same whichever way the widget opens.
        const GuiVec2 c = size() * 0.5;
        canvas.pushTransform(unmirrorAbout(globalTransform(), c));
        style->drawPart(canvas, GuiRect(c - nub * 0.5, c + nub * 0.5), part, FastString("normal"), FastString());
        canvas.popTransform();
        return;
    }
    FastString part("ControlPoint");
    // A missing or removed point gets the plain part and is not asked for its group.
    if (point && !point->isRemoved() && point->isGrouped())
        part = point->isGroupParent() ? FastString("ControlPointParent") : FastString("ControlPointChild");
    auto focusedIn = [](ControlPointWidget* w) {
        return w && (w->_dragger->hasFocus() || (w->_twirler && w->_twirler->hasFocus()));
    };
    // Only the active point shows focus, and the focus may be on the knob or the button of either
    // partner. That is why focusIn and focusOut repaint the partner too.
    const bool focused =
        point && !point->isRemoved() && point->isActive() && (focusedIn(_owner) || focusedIn(_owner->_partner));
    style->drawPart(canvas, GuiRect(GuiVec2(0.0, 0.0), size()), part,
                    FastString(focused ? "normal.focused" : "normal"), FastString());
}

void ControlPointWidget::Dragger::updateCursor(std::uint32_t modifiers)
{
    // The copy cursor stands for a drag that would duplicate: Alt is held and the set has room, or
    // duplicating has already begun, even if Alt is let go meanwhile.
    const bool copy = _duplicating || ((modifiers & gui::ModAlt) && _owner->canAddPoint());
    setCursor(copy ? 21 : 7);
}

bool ControlPointWidget::Dragger::keyDown(gui::KeyEvent& e)
{
    if (e.key != KeyAlt)
        return false;
    // This event is the Alt press itself, so the bit is set by hand whatever the event reports.
    // keyUp clears it in the same way.
    updateCursor(e.modifiers | gui::ModAlt);
    return true;
}

bool ControlPointWidget::Dragger::keyUp(gui::KeyEvent& e)
{
    if (e.key != KeyAlt)
        return false;
    updateCursor(e.modifiers & ~std::uint32_t(gui::ModAlt));
    return true;
}

void ControlPointWidget::Dragger::mouseEnter(gui::MouseEvent& e)
{
    updateCursor(std::uint32_t(e.modifiers));
}

void ControlPointWidget::Dragger::viewportChanged(gui::GenericViewport* viewport)
{
    gui::Widget::viewportChanged(viewport);
    if (viewport)
        updateCursor(std::uint32_t(viewport->modifiers()));
}

bool ControlPointWidget::Dragger::mouseDown(gui::MouseButtonEvent& e)
{
    if (e.button == gui::ButtonLeft) {
        _owner->knobPressed.emit();
        // Two maps lead to the parent's coordinates: the knob's transform into the widget, then
        // the widget's into its parent. The widget moves during a drag, so a position relative to
        // the knob would be no steady reference.
        const GuiVec2 pressInParent =
            _owner->currentState().transform.map(currentState().transform.map(e.position));
        // Keeps the distance between the pointer and the knob's centre for the whole drag. A press
        // at 103 with the centre at 100 gives -3, and with it the knob does not jump to the
        // pointer in dragMove.
        _grabOffset = _owner->knobCenter() - pressInParent;
        // The state of the press is stored before pressed is emitted, so that handlers, and
        // isSizeIndicatorShown if they ask for it, see this press and not the one before.
        _leftDown = true;
        _modifiersAtPress = e.modifiers;
        _dragged = false;
        _shiftAtPress = (e.modifiers & gui::ModShift) != 0;
        if (gui::Widget* p = _owner->parent())
            p->update();
        pressed.emit(e);
    }
    update();
    return true;
}

bool ControlPointWidget::Dragger::mouseUp(gui::MouseButtonEvent& e)
{
    if (e.button == gui::ButtonLeft) {
        _leftDown = false;
        _modifiersAtPress = 0;
        if (gui::Widget* p = _owner->parent())
            p->update();
        // A release after a drag is not a click; otherwise dragging a selected group parent would
        // also toggle its members in onClicked.
        if (!_dragged)
            clicked.emit(e);
    } else if (e.button == gui::ButtonRight) {
        gui::MouseButtonEvent copy = e;
        rightReleased.emit(copy);
    }
    return true;
}

bool ControlPointWidget::Dragger::dragStart(gui::MouseEvent& e)
{
    if (!_leftDown)
        return false;
    // Alt is read when the drag starts, not at the press, whereas moveSelection in dragMove goes
    // by Shift at the press. duplicateStarted goes out before dragStarted, so a listener knows
    // about the copy before the movement begins.
    if ((e.modifiers & gui::ModAlt) && _owner->canAddPoint()) {
        _duplicating = true;
        _owner->duplicateStarted.emit(_owner);
    }
    _dragging = true;
    _dragged = true;
    _owner->dragStarted.emit();
    return true;
}

bool ControlPointWidget::Dragger::dragMove(gui::MouseEvent& e)
{
    if (!_leftDown)
        return false;
    const GuiVec2 mouseInParent = _owner->currentState().transform.map(currentState().transform.map(e.position));
    ControlPointDrag drag;
    // Measured from where the knob is now, not from the press. With an offset of -3, the centre at
    // 100 and the pointer at 110, the delta is 7; once the knob has moved to 107, the same pointer
    // gives 0.
    drag.delta = mouseInParent - _owner->knobCenter() + _grabOffset;
    drag.widget = _owner;
    drag.moveSelection = _shiftAtPress;
    if (gui::Widget* p = _owner->parent())
        p->update();
    _owner->dragMoved.emit(drag);
    return true;
}

bool ControlPointWidget::Dragger::dragEnd(gui::MouseEvent& e)
{
    // The end of the drag has to arrive before mouseUp, which clears _leftDown; after that nothing
    // below would run.
    if (!_leftDown)
        return false;
    // Cleared before refresh, because updateVisibility keeps a widget visible while its knob is
    // being dragged.
    _dragging = false;
    if (_duplicating) {
        // updateCursor reads this, so it has to be cleared first.
        _duplicating = false;
        updateCursor(std::uint32_t(e.modifiers));
        _owner->duplicateFinished.emit(_owner);
    }
    _owner->dragFinished.emit();
    _owner->refresh();
    _owner->editFinished.emit();
    return true;
}

void ControlPointWidget::Dragger::focusIn()
{
    update();
    if (_owner->_partner)
        _owner->_partner->update();
}

void ControlPointWidget::Dragger::focusOut()
{
    update();
    if (_owner->_partner)
        _owner->_partner->update();
}

// ---------------------------------------------------------------------------------------------
// Widget

ControlPointWidget::ControlPointWidget(ICpCoordinateChecker* checker) : gui::FrameLayout(false, true), _checker(checker)
{
    setSpacing(0, 0);
    _twirler = new gui::ToggleButton(FastString(), FastString("ToggleButton"), FastString("Button"));
    _twirler->setStyleName(FastString("Twirler"));
    _twirler->setAutoSize(false);
    _twirler->resize(10.0, 10.0);
    _twirler->setMinimumSize(GuiVec2(10.0, 10.0));
    _twirler->setMaximumSize(GuiVec2(10.0, 10.0));
    // Checked means collapsed: parameters with info.flag set are hidden. It is set before the
    // connection below, so building the widget does not call onTwirler.
    _twirler->setChecked(true);
    _pointConnections.emplace_back(_twirler->OnCheckedChanged.connect([this](bool checked) { onTwirler(checked); }));
    addChild(_twirler);
    setAutoSize(true);
    setMargins(4, 2, 0, 10);
    setMinimumSize(GuiVec2(174.0, 22.0));
    _dragger = new Dragger(this);
    _dragger->resize(17.0, 17.0);
    _dragger->setTransform(GuiTransform::makeTranslation(GuiVec2(152.0, 1.0)));
    addChild(_dragger);
    _pointConnections.emplace_back(_dragger->pressed.connect([this](const gui::MouseButtonEvent& e) { onPressed(e); }));
    _pointConnections.emplace_back(_dragger->clicked.connect([this](const gui::MouseButtonEvent& e) { onClicked(e); }));
    _pointConnections.emplace_back(
        _dragger->rightReleased.connect([this](const gui::MouseButtonEvent& e) { onRightReleased(e); }));
    _innerLayout = new gui::FrameLayout(false, false);
    _innerLayout->setAutoSize(true);
    add(_innerLayout, Right, 0, 0, 0, 0, 0);
}

ControlPointWidget::~ControlPointWidget()
{
    // The partner's pointer back to this widget is cleared too, so it is not left dangling.
    if (_partner) {
        _partner->_partner = nullptr;
        _partner = nullptr;
    }
    // The sliders go first, because clearSliders takes the dial labels out of _innerLayout, which
    // must still exist then. The connections go before the knob and the button whose signals they
    // listen to.
    clearSliders();
    _pointConnections.clear();
    delete _dragger;
    delete _twirler;
    delete _innerLayout;
}

void ControlPointWidget::setFlags(int flags)
{
    _flags = flags;
    _dragger->setFlags(flags);
    for (IControlPointSlider* s : _sliders)
        s->setFlags(flags);
    // New sliders start with the keyboard on and flag 0x80 only switches it off, so clearing that
    // flag takes effect through the rebuild. The sliders also differ in type between the two
    // looks.
    if (_cpset)
        rebuildSliders();
}

void ControlPointWidget::setControlPoint(ControlPointSet* set, util::SharedPtr<ControlPoint> point)
{
    // A widget takes its set once. A second call asserts and is ignored, which also keeps the
    // connections below from being made twice.
    ORU_ASSERT(!_cpset);
    if (_cpset)
        return;
    _cpset = set;
    _point = std::move(point);
    rebuildSliders();
    if (_point)
        _pointConnections.emplace_back(
            _point->paramChanged.connect([this](const FastString& name) { onParamChanged(name); }));
    if (_cpset) {
        _pointConnections.emplace_back(
            _cpset->selectionChanged.connect([this](const ControlPointPtr& q) { onSetSelectionChanged(q); }));
        _pointConnections.emplace_back(_cpset->structureChanged.connect([this] { onStructureChanged(); }));
    }
    updateVisibility(_lastShow, nullptr);
}

void ControlPointWidget::replaceControlPoint(util::SharedPtr<ControlPoint> point)
{
    _point = std::move(point);
    rebuildSliders();
    updateVisibility(_lastShow, nullptr);
}

void ControlPointWidget::linkPartners(ControlPointWidget* a, ControlPointWidget* b)
{
    // The link is stored in both directions, so that either destructor can clear the other side.
    // Null for one argument leaves the other widget without a partner.
    if (a)
        a->_partner = b;
    if (b)
        b->_partner = a;
}

bool ControlPointWidget::isGroupChild() const
{
    return _point && !_point->isRemoved() && _point->isGrouped() && !_point->isGroupParent();
}

void ControlPointWidget::clearSliders()
{
    // Disconnected first, so no slider signal can reach a handler with an index into lists that
    // are being emptied.
    _sliderConnections.clear();
    for (gui::Widget* w : _sliderWidgets) {
        // The dial owns its label, but the label sits in a layout. It is taken out before deleting
        // the dial destroys it, or the layout would keep a dead child.
        if (auto* dial = dynamic_cast<ControlPointDialSlider*>(w)) {
            if (dial->label() && dial->label()->parent())
                dial->label()->parent()->removeChild(dial->label());
        }
        removeChild(w);
        delete w;
    }
    _sliderWidgets.clear();
    _sliders.clear();
    // This function holds a raw pointer to the size slider, so it must not outlive the sliders.
    _sizeSliderActive = util::Function0<bool>();
}

void ControlPointWidget::rebuildSliders()
{
    clearSliders();
    ORU_ASSERT(_dragger);
    if (!_dragger)
        return;
    const bool dial = isDialLook();
    setMinimumSize(dial ? GuiVec2(73.0, 28.0) : GuiVec2(174.0, 22.0));
    if (dial) {
        // The knob's centre becomes (11, 17) in this look and (160.5, 9.5) in the other.
        // placeKnobAt puts that centre on the requested position.
        _dragger->resize(22.0, 22.0);
        _dragger->setTransform(GuiTransform::makeTranslation(GuiVec2(0.0, 6.0)));
    } else {
        _dragger->resize(17.0, 17.0);
        _dragger->setTransform(GuiTransform::makeTranslation(GuiVec2(152.0, 1.0)));
    }
    _dragger->setFlags(_flags);
    if (!_cpset || !_point)
        return;
    // In a flipped widget the list size, A, B, C becomes size, C, B, A, so that on the screen A,
    // B, C still read from top to bottom, with the size below them.
    std::vector<ControlPointParameter> params = _cpset->displayedParameters();
    // Opening upwards, the size stays first and the others turn round.
    if (_mirroredVertically && params.size() >= 2)
        std::reverse(params.begin() + 1, params.end());
    for (const ControlPointParameter& param : params) {
        gui::SliderBase* slider = nullptr;
        IControlPointSlider* iface = nullptr;
        if (dial) {
            auto* d = new ControlPointDialSlider(param);
            d->setDragRange(250.0);
            _innerLayout->add(d->label(), Top, 0, 0, 0, 0, 5);
            _sliderConnections.emplace_back(
                d->focusLost.connect([this] { displayValueChanged.emit(ControlPointValue(Inking, 0.0f)); }));
            add(d, Top, 43, 0, 0, 0, 2);
            slider = d;
            iface = d;
        } else {
            auto* s = new ControlPointSlider(param);
            add(s, Top, 0, 0, 0, 0, 0);
            slider = s;
            iface = s;
        }
        // Taken before the slider is pushed at the end of the loop, so it equals the slider's
        // place in both lists. The lambdas below keep it for as long as the slider lives.
        const int index = int(_sliders.size());
        // Range and value are set before OnValueChanged is connected, so filling a new slider is
        // not reported as an edit. A removed point is not asked for its value; the default is
        // shown instead.
        slider->setRange(param.declaration.minValue[0], param.declaration.maxValue[0]);
        slider->setValue(_point->isRemoved() ? param.declaration.defaultValue[0] : _point->getParam(param.declaration.name),
                         true);
        iface->setFlags(_flags);
        _sliderConnections.emplace_back(
            slider->OnValueChanged.connect([this, index](double v) { onSliderValue(index, v); }));
        _sliderConnections.emplace_back(slider->OnPress.connect([this, index] { onSliderActivated(index); }));
        _sliderConnections.emplace_back(slider->OnRelease.connect([this, index] {
            onSliderReleased(index);
            update();
        }));
        if (param.declaration.name == Diameter)
            _sizeSliderActive = util::Function0<bool>([iface] { return iface->isInUse(); });
        _sliderWidgets.push_back(slider);
        _sliders.push_back(iface);
    }
    // The sliders were added later than the knob and the button, which have to stay on top of
    // them.
    _dragger->raise();
    _twirler->raise();
}

GuiVec2 ControlPointWidget::knobCenterThrough(const GuiTransform& t) const
{
    const GuiVec2 k = _dragger->position() + _dragger->size() * 0.5;
    return t.map(k);
}

GuiVec2 ControlPointWidget::knobCenter()
{
    return knobCenterThrough(currentState().transform);
}

// Differs from knobCenter while the transform is animated: this is where the knob will end up.
// constrainMove and replace build on it, so a half-finished animation is not taken for the point's
// position.
GuiVec2 ControlPointWidget::targetKnobCenter()
{
    return knobCenterThrough(targetState().transform);
}

void ControlPointWidget::placeKnobAt(GuiVec2 p)
{
    gui::Widget* par = parent();
    GuiVec2 s(1.0, 1.0);
    // Cancels the parent's zoom: with a parent at scale 2, s is 0.5 and the widget keeps its size
    // in the viewport.
    if (par && par->viewport())
        s = absScale(par->inverseGlobalTransform());
    const GuiVec2 wh = size();
    const GuiVec2 k = _dragger->position() + _dragger->size() * 0.5;
    const GuiRect r = par ? par->geometry() : GuiRect(GuiVec2(0.0, 0.0), GuiVec2(0.0, 0.0));
    // Flips when the widget would pass the parent's far edge, but only with the knob beyond the
    // middle. Take a width of 500, k.x = 160.5, scale 1 and a parent from 0 to 400: p.x = 300
    // reaches 639.5 and flips, while p.x = 150 reaches 489.5 and stays, as there is even less room
    // on the other side.
    const bool mirrorX = par && (wh.x - k.x) * s.x + p.x > r.maxs.x && !(p.x <= (r.mins.x + r.maxs.x) / 2.0);
    const bool mirrorY = par && (wh.y - k.y) * s.y + p.y > r.maxs.y && !(p.y <= (r.mins.y + r.maxs.y) / 2.0);
    // The order of the sliders depends on the direction, so they are rebuilt when it changes.
    // refresh then sets the visibility of the new ones.
    if (mirrorY != _mirroredVertically) {
        _mirroredVertically = mirrorY;
        rebuildSliders();
        refresh();
    }
    // Points pass through these steps from the last to the first: the knob's centre goes to the
    // origin, is scaled and flipped there, and then moves to p. So it lands on p whichever way the
    // widget opens.
    GuiTransform t = GuiTransform::makeTranslation(p);
    t.postScale(GuiVec2(mirrorX ? -1.0 : 1.0, mirrorY ? -1.0 : 1.0));
    t.postScale(s);
    t.postTranslate(GuiVec2(-k.x, -k.y));
    if (par) {
        // Whole viewport pixels, so lines and text stay sharp.
        GuiTransform g = par->globalTransform() * t;
        // Only the translation is rounded, and in global coordinates, since a whole unit of a
        // zoomed parent need not be a whole pixel. The knob can end up to half a pixel from p on
        // each axis.
        const GuiVec2 tr = g.translation();
        g.setTranslation(GuiVec2(std::floor(tr.x + 0.5), std::floor(tr.y + 0.5)));
        t = par->inverseGlobalTransform() * g;
    }
    setTransform(t);
}

void ControlPointWidget::constrainMove(GuiVec2& delta)
{
    // Keeps the knob's centre two units inside the valid area. With an area from 0 to 100, a
    // centre at 90 and a delta of 20, the target 110 is cut to 98 and the delta becomes 8.
    GuiRect r = validRect();
    r.mins = r.mins + GuiVec2(2.0, 2.0);
    r.maxs = r.maxs - GuiVec2(2.0, 2.0);
    const GuiVec2 c = targetKnobCenter();
    const GuiVec2 n = c + delta;
    const double x = n.x < r.mins.x ? r.mins.x : std::min(n.x, r.maxs.x);
    const double y = n.y < r.mins.y ? r.mins.y : std::min(n.y, r.maxs.y);
    delta = GuiVec2(x, y) - c;
}

void ControlPointWidget::updateVisibility(bool show, gui::WidgetAnimation* animation)
{
    if (!_point || _point->isRemoved() || !_cpset) {
        // The animation is otherwise handed to setVisible below; on this way out it has to be
        // deleted here. _lastShow keeps its old value.
        delete animation;
        return;
    }
    _lastShow = show;
    const bool child = _point->isGrouped() && !_point->isGroupParent();
    bool groupSelected = false;
    for (const ControlPointPtr& m : _point->groupMembers())
        groupSelected = groupSelected || m->isSelected();
    // A group child follows show only while some member of its group is selected; other points
    // follow it directly. A knob being dragged stays visible, subject to the area test below.
    bool visible = (show && (!child || groupSelected)) || _dragger->isDragging();
    if (_flags & ShowWhenGroupSelected)
        visible = visible || groupSelected;
    if (parent()) {
        const GuiVec2 c = knobCenter();
        const GuiRect r = validRect();
        // The tolerance keeps a knob on the edge from vanishing through rounding error. The test
        // comes after the others, so it hides even a dragged knob.
        const bool inside = r.mins.x - 0.001 <= c.x && c.x < r.maxs.x + 0.001 && r.mins.y - 0.001 <= c.y &&
                            c.y < r.maxs.y + 0.001;
        if (!inside)
            visible = false;
        if (!isKnobOnImage() && _point->isSelected())
            _cpset->setSelected(_point, false);
    }
    gui::Widget::setVisible(visible, animation);
    // Read only now, because the lines above may have deselected a point whose knob has left the
    // image. Its sliders then go as well.
    const bool selected = _point->isSelected();
    bool anyFlagged = false;
    for (IControlPointSlider* s : _sliders)
        anyFlagged = anyFlagged || s->parameter().info.flag;
    _twirler->setVisible(selected && !child && anyFlagged);
    for (std::size_t i = 0; i < _sliderWidgets.size(); ++i) {
        bool shown = false;
        // A selected group child shows its first slider alone. Otherwise the button decides: with
        // four sliders of which the last two are flagged, checked shows the first two and
        // unchecked all four.
        if (selected) {
            if (child)
                shown = i == 0;
            else if (_twirler->isChecked())
                shown = !_sliders[i]->parameter().info.flag;
            else
                shown = true;
        }
        _sliderWidgets[i]->setVisible(shown);
    }
    update();
}

void ControlPointWidget::refresh()
{
    updateVisibility(_lastShow, nullptr);
}

bool ControlPointWidget::isSizeIndicatorShown()
{
    if (_sizeSliderActive && _sizeSliderActive())
        return true;
    // These are the modifiers at the press, so touching Shift later does not hide the indicator. A
    // press with Shift or Ctrl, which changes the selection, does not show it.
    const int mods = _dragger->modifiersAtPress();
    return _dragger->isLeftDown() && !(mods & (gui::ModShift | gui::ModCtrl));
}

void ControlPointWidget::setSlidersTint(ControlPointWidget* widget, const ColorRGBAf& color)
{
    if (!widget)
        return;
    for (gui::Widget* w : widget->_sliderWidgets)
        w->setColorFactor(color);
}

GuiRect ControlPointWidget::validRect()
{
    ORU_ASSERT(_checker);
    GuiRect r;
    if (_checker)
        _checker->validRect(r);
    return r;
}

bool ControlPointWidget::isKnobOnImage()
{
    ORU_ASSERT(_checker);
    return _checker ? _checker->isValidPosition(knobCenter()) : false;
}

bool ControlPointWidget::canAddPoint() const
{
    return _cpset && _cpset->numControlPoints() < _cpset->maxControlPoints();
}

void ControlPointWidget::setFocus()
{
    _dragger->setFocus();
}

bool ControlPointWidget::keyDown(gui::KeyEvent& e)
{
    if (e.key == KeyUp || e.key == KeyDown) {
        int focused = -1;
        for (std::size_t i = 0; i < _sliderWidgets.size(); ++i) {
            if (_sliderWidgets[i]->hasFocusWithin())
                focused = int(i);
        }
        if (focused >= 0) {
            // In a flipped widget higher indexes lie higher on the screen, so the step turns round
            // as well.
            int step = e.key == KeyUp ? -1 : 1;
            if (_mirroredVertically)
                step = -step;
            const int n = int(_sliderWidgets.size());
            // Looks for the next visible slider and wraps at both ends. With four sliders and the
            // focus on 0, Up gives (-1 % 4 + 4) % 4 = 3; n is added because % keeps the sign. At k
            // = n the search is back at the focused slider.
            for (int k = 1; k <= n; ++k) {
                const int j = ((focused + step * k) % n + n) % n;
                if (_sliderWidgets[std::size_t(j)]->visible()) {
                    _sliderWidgets[std::size_t(j)]->setFocus();
                    break;
                }
            }
            return true;
        }
    }
    // Other keys, and the arrows while no slider has the focus, go to the knob, which handles Alt
    // alone.
    return _dragger->keyDown(e);
}

bool ControlPointWidget::keyUp(gui::KeyEvent& e)
{
    return _dragger->keyUp(e);
}

void ControlPointWidget::onResized()
{
    // The button is 10 high, so this stands it on the widget's lower edge: a height of 22 gives y
    // = 12.
    _twirler->setTransform(GuiTransform::makeTranslation(GuiVec2(175.0, height() - 10.0)));
    gui::FrameLayout::onResized();
}

void ControlPointWidget::paint(gui::Canvas& canvas)
{
    // The empty list has to be ruled out here, because anchorOf(0) is used below without a further
    // test.
    if (isDialLook() || !_point || _point->isRemoved() || !_point->isSelected() || _sliders.empty())
        return;
    auto anchorOf = [this](std::size_t i) {
        const GuiVec2 pos = _sliderWidgets[i]->position();
        return GuiVec2(pos.x + _sliders[i]->connectorAnchorX(), pos.y + _sliders[i]->connectorAnchorY());
    };
    const double a = _dragger->position().x;
    const GuiVec2 first0 = anchorOf(0);
    // The horizontal run starts 13 units into the 17-unit knob and meets the line of the first
    // slider.
    drawConnector(canvas, a + 13.0, first0.y, first0.x, first0.y);
    int first = -1;
    int last = -1;
    for (std::size_t i = 0; i < _sliderWidgets.size(); ++i) {
        if (_sliderWidgets[i]->visible()) {
            if (first < 0)
                first = int(i);
            last = int(i);
        }
    }
    if (first < 0)
        return;
    // The sliders put out of sight by setActive still count as visible(), since they only stop
    // painting. So while one is in use, its index and not the last visible one ends the vertical
    // run.
    const int end = _activeSlider != -1 ? _activeSlider : last;
    drawConnector(canvas, first0.x, anchorOf(std::size_t(first)).y, first0.x, anchorOf(std::size_t(end)).y);
}

void ControlPointWidget::onPressed(const gui::MouseButtonEvent& e)
{
    if (!isAttached())
        return;
    if (e.modifiers & gui::ModShift) {
        _cpset->setSelected(_point, true);
    } else if (e.modifiers & gui::ModCtrl) {
        _cpset->setSelected(_point, !_point->isSelected());
    } else {
        // A press on a selected point keeps the selection, so several points can be dragged
        // together. The state from before this press is kept for onClicked.
        _pressSelected = _point->isSelected();
        if (!_pressSelected)
            _cpset->selectOnly(_point);
        if (!isGroupChild())
            _cpset->setActiveControlPoint(_point);
    }
}

void ControlPointWidget::onClicked(const gui::MouseButtonEvent& e)
{
    if (!isAttached() || (e.modifiers & (gui::ModShift | gui::ModCtrl)))
        return;
    // The group is toggled only if its parent was selected before the press, so a first click just
    // selects the parent.
    if (!_point->isGroupParent() || !_pressSelected)
        return;
    const ControlPointSelection members = _point->groupMembers();
    bool all = true;
    for (const ControlPointPtr& m : members)
        all = all && m->isSelected();
    ControlPointSelection sel = _cpset->selection();
    for (const ControlPointPtr& m : members) {
        if (m == _point)
            continue;
        // With all members selected the others are dropped, else the missing ones are added; the
        // parent is skipped and keeps its state. The changes are made on a copy and handed over in
        // one call.
        if (all)
            sel.erase(m);
        else
            sel.insert(m);
    }
    _cpset->setSelection(sel);
}

void ControlPointWidget::onRightReleased(const gui::MouseButtonEvent&)
{
    if (!(_flags & ContextMenu) || !isAttached())
        return;
    // A menu opened on one of several selected points keeps the whole selection.
    if (!_point->isSelected())
        _cpset->selectOnly(_point);
    contextMenuRequested.emit();
}

void ControlPointWidget::replace()
{
    // The same centre goes in, but size, mirroring and pixel rounding are worked out anew. This is
    // needed once refresh has shown or hidden sliders.
    placeKnobAt(targetKnobCenter());
}

void ControlPointWidget::onTwirler(bool checked)
{
    if (isAttached()) {
        refresh();
        replace();
    }
    expandedChanged.emit(!checked);
}

void ControlPointWidget::onParamChanged(const FastString& name)
{
    if (!isAttached())
        return;
    for (std::size_t i = 0; i < _sliders.size(); ++i) {
        // Each entry was pushed as a gui::SliderBase in rebuildSliders, so the static cast holds.
        if (_sliders[i]->parameter().declaration.name == name)
            static_cast<gui::SliderBase*>(_sliderWidgets[i])->setValue(_point->getParam(name), false);
    }
}

void ControlPointWidget::onSetSelectionChanged(const ControlPointPtr& q)
{
    if (!isAttached())
        return;
    // Visibility is settled before the focus is given, since the knob takes it only in a visible
    // widget whose point is both the one reported and the active one.
    refresh();
    replace();
    if (q == _point && _cpset->activeControlPoint() == q && visible())
        _dragger->setFocus();
}

void ControlPointWidget::onStructureChanged()
{
    if (!isAttached())
        return;
    refresh();
    replace();
}

void ControlPointWidget::onSliderValue(int index, double value)
{
    const ControlPointValue v(_sliders[std::size_t(index)]->parameter().declaration.name, float(value));
    // Sent for each change. Without a drag, as with a key step, the edit is finished at once;
    // during a drag valueTracking follows instead, and onSliderReleased reports the end.
    valueChanged.emit(v);
    if (!_sliders[std::size_t(index)]->isInUse())
        editFinished.emit();
    else
        valueTracking.emit(v);
}

void ControlPointWidget::onSliderActivated(int index)
{
    // refresh in onSliderReleased shows the button again where it is due.
    _twirler->hide();
    for (std::size_t i = 0; i < _sliders.size(); ++i)
        _sliders[i]->setActive(int(i) == index);
    _activeSlider = index;
    if (isAttached() && !isGroupChild())
        _cpset->setActiveControlPoint(_point);
    if (isDialLook()) {
        for (std::size_t i = 0; i < _sliderWidgets.size(); ++i) {
            // The dial's setActive only records its state, so the other dials are made invisible
            // here by colour. onSliderReleased sets them back to opaque.
            if (int(i) != index)
                _sliderWidgets[i]->setColorFactor(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
        }
    }
    if (gui::Widget* p = parent())
        p->update();
    // Paired with the value 0 that onSliderReleased sends under the same condition.
    if ((_flags & InkWhileSizing) && _sliders[std::size_t(index)]->parameter().declaration.name == Diameter)
        displayValueChanged.emit(ControlPointValue(Inking, 1.0f));
}

void ControlPointWidget::onSliderReleased(int index)
{
    if ((_flags & InkWhileSizing) && _sliders[std::size_t(index)]->parameter().declaration.name == Diameter)
        displayValueChanged.emit(ControlPointValue(Inking, 0.0f));
    editFinished.emit();
    for (IControlPointSlider* s : _sliders)
        s->leaveActive();
    // With -1 paint ends the vertical run at the last visible slider again.
    _activeSlider = -1;
    if (isDialLook()) {
        for (gui::Widget* w : _sliderWidgets)
            w->setColorFactor(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    }
    refresh();
    if (gui::Widget* p = parent())
        p->update();
    slidersReleased.emit();
}

} // namespace oru::guiext
