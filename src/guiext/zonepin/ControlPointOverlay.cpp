/*
 * Shows a control point set as widgets over an image and turns mouse and key input into changes of
 * that set. The set's signals drive the widgets: an added point gets one, a removed point loses
 * it, and a moved point has them placed anew. In the other direction, widget signals, the rubber
 * band, add mode and the shortcuts act on the set, whose selection decides what is moved or
 * edited. Positions are stored relative to the image, so they pass through imageToView and
 * viewToImage on the way to and from the screen. A partner overlay can share the expanded state
 * and have its widgets linked to the ones here.
 */
#include "guiext/zonepin/ControlPointOverlay.h"

#include "assert/Assert.h"
#include "exception/Exception.h"
#include "gui/Application.h"
#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/WidgetAnimation.h"

#include <cmath>

namespace oru::guiext {

using gui::ColorRGBAf;
using gui::GuiRect;
using gui::GuiTransform;
using gui::GuiVec2;
using text::FastString;

namespace {

constexpr int KeyBackspace = 8;
constexpr int KeyEscape = 27;
constexpr int KeyLeft = 37;
constexpr int KeyUp = 38;
constexpr int KeyRight = 39;
constexpr int KeyDown = 40;
constexpr int KeyDelete = 46;
constexpr int KeyA = 65;
constexpr int KeyC = 67;
constexpr int KeyD = 68;
constexpr int KeyE = 69;
constexpr int KeyG = 71;
constexpr int KeyV = 86;
// Compared with the whole modifier value, so Ctrl+Shift+A doesn't count as Ctrl+A.
constexpr std::uint32_t ExactlyCtrl = gui::ModCtrl;
constexpr std::uint32_t CtrlShift = gui::ModCtrl | gui::ModShift;
constexpr int ControlPointCursor = 9;

} // namespace

ControlPointOverlay::ControlPointOverlay() : gui::Widget(true, true)
{
    _widgetLayer = new gui::Widget(true, false);
    _addLayer = new gui::Widget(true, true);
    addChild(_widgetLayer);
    addChild(_addLayer);
    _addLayer->hide();
}

ControlPointOverlay::~ControlPointOverlay()
{
    // The link is cleared on both sides, or the partner would go on using a deleted overlay.
    if (_partner) {
        _partner->_partner = nullptr;
        _partner = nullptr;
    }
    // The connections go before the widgets, since their callbacks capture this overlay and walk
    // _widgets. The widgets go before the layers, since they are children of _widgetLayer.
    _setConnections.clear();
    destroyWidgets();
    _parentConnection = util::ScopedConnection();
    _keyPressedConnection = util::ScopedConnection();
    _keyReleasedConnection = util::ScopedConnection();
    delete _addLayer;
    delete _widgetLayer;
}

// ---------------------------------------------------------------------------------------------
// Binding and widgets

void ControlPointOverlay::setControlPointSet(const util::SharedPtr<ControlPointSet>& set)
{
    if (set == _controlPointSet)
        return;
    // The old set's signals are cut before the switch, so a change in it can no longer touch the
    // widgets of the new one.
    _setConnections.clear();
    _controlPointSet = set;
    // Copied points don't survive a change of set.
    _clipboard = FastString();
    if (set) {
        _setConnections.emplace_back(set->controlPointAdded.connect([this](const ControlPointPtr& p) {
            // While a drag copy runs, added points get no widget from this callback.
            if (!_dragCopying)
                createWidget(p);
        }));
        // The widget leaves the list before it is deleted, so nothing run by its destructor finds
        // it there. The loop must stop after the erase, which invalidates the iterator.
        _setConnections.emplace_back(set->controlPointRemoved.connect([this](const ControlPointPtr& p) {
            for (auto it = _widgets.begin(); it != _widgets.end(); ++it) {
                if ((*it)->controlPoint() == p) {
                    ControlPointWidget* w = *it;
                    _widgets.erase(it);
                    delete w;
                    break;
                }
            }
        }));
        _setConnections.emplace_back(set->positionChanged.connect([this](const ControlPointPtr&) { placeAllWidgets(); }));
        _setConnections.emplace_back(
            set->paramChanged.connect([this](const std::pair<ControlPointPtr, FastString>&) { update(); }));
        _setConnections.emplace_back(set->selectionChanged.connect([this](const ControlPointPtr& p) {
            // The bool tells whether the point is selected after the change.
            selectionChanged.emit(std::make_pair(p, _controlPointSet && _controlPointSet->isSelected(p)));
        }));
    }
    // The signals report later changes only, so points already in the set get their widgets here.
    // With a null set the overlay is simply left empty.
    destroyWidgets();
    if (set) {
        for (int i = 0; i < set->numControlPoints(); ++i)
            createWidget(set->controlPoint(i));
        onMoved();
    }
}

// Binding the same filter again keeps the current set and with it the selection; another filter
// gets a new set, and null removes the set.
void ControlPointOverlay::setFilter(const util::SharedPtr<Filter>& filter)
{
    if (filter == _boundFilter)
        return;
    _boundFilter = filter;
    if (filter) {
        util::SharedPtr<ControlPointSet> set(new ControlPointSet(filter));
        // The set is filled before it is bound, so its points get their widgets from the loop in
        // setControlPointSet and not one by one through controlPointAdded.
        set->rebuildFromFilter();
        setControlPointSet(set);
    } else {
        setControlPointSet(util::SharedPtr<ControlPointSet>());
    }
}

void ControlPointOverlay::destroyWidgets()
{
    // The list is emptied first, so code that runs during the deletions sees no half-destroyed
    // widgets in _widgets.
    std::vector<ControlPointWidget*> widgets;
    widgets.swap(_widgets);
    for (ControlPointWidget* w : widgets)
        delete w;
}

// Brings the new widget to the overlay's current state (flags, position, expansion) and then wires
// its signals. The order matters for the twirler: expandedChanged is connected after the twirler
// is set, so setting up one widget can't call setExpanded for all of them.
void ControlPointOverlay::createWidget(const ControlPointPtr& point)
{
    auto* w = new ControlPointWidget(this);
    _widgets.push_back(w);
    w->setFlags(_flags);
    w->setControlPoint(_controlPointSet.get(), point);
    _widgetLayer->addChild(w);
    placeWidget(w);
    // A checked twirler means collapsed, hence the negation here and in applyExpanded.
    w->twirler()->setChecked(!_expanded);
    w->refresh();
    w->expandedChanged.connect([this](bool expanded) { setExpanded(expanded); });
    w->dragStarted.connect([this] { dragStarted.emit(); });
    w->dragFinished.connect([this] { dragFinished.emit(); });
    w->dragMoved.connect([this](const ControlPointDrag& d) {
        // A null widget makes moveWidgets take the whole selection; otherwise just the dragged
        // widget moves.
        moveWidgets(d.delta, d.moveSelection ? nullptr : d.widget);
        pointMoved.emit(d.widget->knobCenter());
    });
    w->duplicateStarted.connect([this](ControlPointWidget* const& widget) { dragCopyStart(widget); });
    w->duplicateFinished.connect([this](ControlPointWidget* const& widget) { dragCopyEnd(widget); });
    w->valueChanged.connect([this](const ControlPointValue& v) { setSelectedValue(v.first, v.second); });
    w->displayValueChanged.connect([this](const ControlPointValue& v) {
        // Shown values only: no undo step.
        if (!_controlPointSet)
            return;
        for (const ControlPointPtr& p : _controlPointSet->selection())
            p->setParam(v.first, v.second);
    });
    w->editFinished.connect([this] { finishEdit(); });
    w->knobPressed.connect([this] {
        if (_controlPointSet)
            focusWidgetOf(_controlPointSet->activeControlPoint());
    });
    w->valueTracking.connect([this, w](const ControlPointValue& v) { onValueTracking(w, v); });
    w->slidersReleased.connect([this] { onSlidersReleased(); });
    w->contextMenuRequested.connect([this] { showContextMenu(); });
    // If the partner overlay already shows this point, the two widgets are linked. Whichever
    // overlay creates its widget second makes the link.
    if (_partner) {
        for (ControlPointWidget* other : _partner->_widgets) {
            if (other->controlPoint() == point) {
                ControlPointWidget::linkPartners(other, w);
                break;
            }
        }
    }
}

ControlPointWidget* ControlPointOverlay::widgetOf(const ControlPointPtr& point) const
{
    for (ControlPointWidget* w : _widgets) {
        if (w->controlPoint() == point)
            return w;
    }
    return nullptr;
}

void ControlPointOverlay::placeWidget(ControlPointWidget* widget)
{
    // A removed point may still have its widget for a moment; its position is no longer read.
    const ControlPointPtr& p = widget->controlPoint();
    if (!p || p->isRemoved())
        return;
    widget->placeKnobAt(imageToView(p->getPosition()));
    widget->updateVisibility(_active, nullptr);
}

void ControlPointOverlay::placeAllWidgets()
{
    // Without a parent there is nothing to place the widgets against; parentChanged and onResized
    // bring later chances.
    if (!_controlPointSet || !parent())
        return;
    for (ControlPointWidget* w : _widgets) {
        if (w->controlPoint() && !w->controlPoint()->isRemoved())
            placeWidget(w);
    }
    layOutAddLayer();
    update();
}

void ControlPointOverlay::onMoved()
{
    placeAllWidgets();
}

void ControlPointOverlay::onResized()
{
    // The widget layer has the overlay's size and an identity transform, so knob positions from
    // imageToView hold in it unchanged.
    _widgetLayer->resize(size());
    _widgetLayer->setTransform(GuiTransform());
    layOutAddLayer();
    placeAllWidgets();
}

// The add layer covers just the visible part of the image, so its add cursor doesn't appear over
// the empty area around it. Without a container it covers the whole overlay.
void ControlPointOverlay::layOutAddLayer()
{
    if (container())
        _addLayer->setGeometry(container()->visibleImageRect());
    else
        _addLayer->setGeometry(GuiRect(GuiVec2(0.0, 0.0), size()));
}

void ControlPointOverlay::parentChanged(gui::Widget* newParent)
{
    gui::Widget::parentChanged(newParent);
    // Assigning an empty connection drops the one to the former parent, whose moves no longer
    // matter. This also covers a null parent, where no new connection follows.
    _parentConnection = util::ScopedConnection();
    if (newParent)
        _parentConnection = util::ScopedConnection(newParent->OnMoved.connect([this] { onMoved(); }));
}

void ControlPointOverlay::viewportChanged(gui::GenericViewport* newViewport)
{
    // Keys are taken from the viewport's signals, so they arrive even when neither the overlay nor
    // a widget has the focus.
    gui::Widget::viewportChanged(newViewport);
    _keyPressedConnection = util::ScopedConnection();
    _keyReleasedConnection = util::ScopedConnection();
    if (newViewport) {
        _keyPressedConnection =
            util::ScopedConnection(newViewport->keyPressed.connect([this](const gui::KeyEvent& e) { onViewportKey(e); }));
        _keyReleasedConnection = util::ScopedConnection(
            newViewport->keyReleased.connect([this](const gui::KeyEvent& e) { onViewportKeyUp(e); }));
    }
}

void ControlPointOverlay::onViewportKey(const gui::KeyEvent& e)
{
    if (e.key == KeyEscape) {
        // Escape anywhere in the window ends add mode.
        if (!fixedCpCount() && _addMode) {
            _addTemplate = FastString();
            _addMode = false;
            addModeChanged.emit(false);
            _addLayer->hide();
        }
        // Escape stops here and isn't passed to the widgets.
        return;
    }
    // The signal's event is const but keyDown takes a mutable one. All widgets get the same copy
    // in turn, so a change one makes to it is seen by the next.
    gui::KeyEvent copy = e;
    const std::vector<ControlPointWidget*> widgets = _widgets;
    for (ControlPointWidget* w : widgets)
        w->keyDown(copy);
}

void ControlPointOverlay::onViewportKeyUp(const gui::KeyEvent& e)
{
    gui::KeyEvent copy = e;
    const std::vector<ControlPointWidget*> widgets = _widgets;
    for (ControlPointWidget* w : widgets)
        w->keyUp(copy);
}

void ControlPointOverlay::setFlags(int flags)
{
    _flags = flags;
    for (ControlPointWidget* w : _widgets)
        w->setFlags(flags);
}

// Either side may be null, which clears the other's link. Only the overlays are joined here; their
// widgets are linked in createWidget.
void ControlPointOverlay::setPartner(ControlPointOverlay* a, ControlPointOverlay* b)
{
    if (a)
        a->_partner = b;
    if (b)
        b->_partner = a;
}

void ControlPointOverlay::setOwnCursor(bool enabled, int cursor)
{
    _ownCursor = enabled;
    _cursor = cursor;
    // During a rubber band the cursor stays reset, and mouseUp sets the stored one when the band
    // ends.
    if (!enabled)
        setCursor(0);
    else if (!_rubberBandActive)
        setCursor(std::uint32_t(cursor));
}

void ControlPointOverlay::setSharedData(util::SharedPtr<void> data)
{
    IOnImageControl::setSharedData(std::move(data));
}

void ControlPointOverlay::setCoordinateMapper(const util::SharedPtr<ICoordinateMapper>& mapper)
{
    _coordinateMapper = mapper;
    // The mapper changes where each stored position appears, so all widgets are placed again.
    onMoved();
}

void ControlPointOverlay::beep()
{
    if (gui::hasApplication())
        gui::application()->beep();
}

// ---------------------------------------------------------------------------------------------
// Coordinates

GuiVec2 ControlPointOverlay::imageSize()
{
    // Without a container the overlay itself counts as the image.
    return container() ? container()->imageSize() : size();
}

GuiRect ControlPointOverlay::validRect()
{
    if (container())
        return container()->visibleImageRect();
    return GuiRect(GuiVec2(0.0, 0.0), size());
}

bool ControlPointOverlay::isValidPosition(GuiVec2 point)
{
    // A hidden overlay accepts any point.
    if (!visible())
        return true;
    const GuiVec2 q = viewToImage(point);
    // The small margin accepts points on the image edge that rounding has pushed just outside,
    // such as -0.0004. The upper limit is exclusive.
    return -0.001 <= q.x && q.x < 1.001 && -0.001 <= q.y && q.y < 1.001;
}

// Maps a relative image position, 0 to 1 on both axes, to overlay coordinates: first the mapper,
// then the image size, then the container's transform. With an 800 by 600 image and neither mapper
// nor container, (0.25, 0.5) becomes (200, 300).
GuiVec2 ControlPointOverlay::imageToView(GuiVec2 p)
{
    GuiVec2 q = p;
    if (_coordinateMapper)
        q = _coordinateMapper->map(q);
    const GuiVec2 s = imageSize();
    q = GuiVec2(q.x * s.x, q.y * s.y);
    if (container())
        q = container()->imageToControlTransform(this).map(q);
    return q;
}

// Undoes imageToView, so the steps must stay its exact inverses in reverse order; a step added to
// one belongs in the other too. The image size is a divisor and must not be zero.
GuiVec2 ControlPointOverlay::viewToImage(GuiVec2 p)
{
    GuiVec2 q = p;
    if (container())
        q = container()->imageToControlTransform(this).inverted().map(q);
    const GuiVec2 s = imageSize();
    q = GuiVec2(q.x / s.x, q.y / s.y);
    if (_coordinateMapper)
        q = _coordinateMapper->unmap(q);
    return q;
}

GuiVec2 ControlPointOverlay::imageExtentToView(GuiVec2 v)
{
    GuiVec2 q = v;
    if (_coordinateMapper) {
        const GuiVec2 s = _coordinateMapper->scale();
        q = GuiVec2(s.x / q.x, s.y / q.y);
    }
    const GuiVec2 s = imageSize();
    q = GuiVec2(q.x * s.x, q.y * s.y);
    if (container()) {
        // Only the scale of the transform is used, since an offset moves a position but doesn't
        // change a length.
        const GuiVec2 k = container()->imageToControlTransform(this).scale();
        q = GuiVec2(q.x * k.x, q.y * k.y);
    }
    return q;
}

// ---------------------------------------------------------------------------------------------
// Show, expand, feedback

void ControlPointOverlay::setShown(bool shown)
{
    if (shown == _active)
        return;
    _active = shown;
    // Each widget gets an animation object of its own.
    for (ControlPointWidget* w : _widgets)
        w->updateVisibility(shown, new gui::SmoothFadeAnimation(0.3));
}

void ControlPointOverlay::setExpanded(bool expanded)
{
    applyExpanded(expanded);
    // Calls the partner's applyExpanded and not its setExpanded, which would call back here
    // without end.
    if (_partner)
        _partner->applyExpanded(expanded);
}

void ControlPointOverlay::applyExpanded(bool expanded)
{
    _expanded = expanded;
    for (ControlPointWidget* w : _widgets) {
        w->twirler()->setChecked(!expanded);
        w->refresh();
    }
}

void ControlPointOverlay::onValueTracking(ControlPointWidget* widget, const ControlPointValue& value)
{
    if (!(_flags & ModificationFeedback))
        return;
    // The diameter isn't reported through parameterModified, but tracking it still hides the other
    // widgets' sliders below.
    if (value.first != FastString("diameter"))
        parameterModified.emit(std::make_pair(value.first, double(value.second)));
    for (ControlPointWidget* w : _widgets) {
        // Zero alpha makes the sliders of the other widgets vanish while one value is being
        // dragged; onSlidersReleased brings them back.
        if (w != widget)
            ControlPointWidget::setSlidersTint(w, ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

void ControlPointOverlay::onSlidersReleased()
{
    if (!(_flags & ModificationFeedback))
        return;
    modificationFinished.emit();
    // All widgets are reset, the dragged one included, so there is no need to remember which it
    // was.
    for (ControlPointWidget* w : _widgets)
        ControlPointWidget::setSlidersTint(w, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
}

// ---------------------------------------------------------------------------------------------
// Painting

void ControlPointOverlay::paint(gui::Canvas& canvas)
{
    for (ControlPointWidget* w : _widgets) {
        if (!w->isSizeIndicatorShown() || !w->controlPoint() || w->controlPoint()->isRemoved())
            continue;
        const double d = w->controlPoint()->getParam(FastString("diameter"));
        // The diameter is a fraction of the image diagonal. For an image shown at 800 by 600 the
        // diagonal is 1000, so a diameter of 0.2 gives a radius of 0.2 * 0.5 * 1000 = 100.
        const GuiVec2 s = imageExtentToView(GuiVec2(1.0, 1.0));
        const double r = d * 0.5 * std::sqrt(s.x * s.x + s.y * s.y);
        const GuiVec2 c = w->knobCenter();
        // A dark ring just inside a light one keeps the circle visible on both bright and dark
        // images.
        canvas.drawRoundedRect(GuiRect(c - GuiVec2(r - 1.0, r - 1.0), c + GuiVec2(r - 1.0, r - 1.0)), r - 2.0,
                               gui::LineStyle(ColorRGBAf(0.0f, 0.0f, 0.0f, 0.75f), 2.0));
        canvas.drawRoundedRect(GuiRect(c - GuiVec2(r, r), c + GuiVec2(r, r)), r,
                               gui::LineStyle(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.75f), 1.5));
    }
    // The band can be dragged in any direction, so its corners are sorted first. A band without
    // width or height isn't drawn.
    const GuiVec2 lo(std::min(_rubberBandFrom.x, _rubberBandTo.x), std::min(_rubberBandFrom.y, _rubberBandTo.y));
    const GuiVec2 hi(std::max(_rubberBandFrom.x, _rubberBandTo.x), std::max(_rubberBandFrom.y, _rubberBandTo.y));
    if (_rubberBandActive && lo.x < hi.x && lo.y < hi.y) {
        const GuiRect band(lo + GuiVec2(0.5, 0.5), hi + GuiVec2(0.5, 0.5));
        canvas.fillRect(band, gui::CornerColors(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.5f)));
        canvas.drawRect(band, gui::LineStyle(_rubberBandColor1, _rubberBandWidth1));
        canvas.drawRect(band, gui::LineStyle(_rubberBandColor2, _rubberBandWidth2));
    }
}

bool ControlPointOverlay::hitTest(GuiVec2) const
{
    // The position plays no part: the overlay itself is hit exactly while the rubber band is
    // enabled.
    return _rubberBandEnabled;
}

// ---------------------------------------------------------------------------------------------
// Mouse

void ControlPointOverlay::setAddMode(bool active)
{
    ORU_ASSERT(!fixedCpCount() || !active);
    // The check for an unchanged mode has to come before the call below, which would replace the
    // template of a running add mode with an empty one.
    if (fixedCpCount() || active == _addMode)
        return;
    setAddMode(active, FastString());
}

void ControlPointOverlay::setAddMode(bool active, const FastString& addTemplate)
{
    // The template is taken even if the mode doesn't change, so a running add mode can switch to
    // another one.
    _addTemplate = addTemplate;
    if (active == _addMode)
        return;
    _addMode = active;
    addModeChanged.emit(active);
    if (active && _controlPointSet) {
        // Entering add mode clears the selection.
        _controlPointSet->setSelection(ControlPointSelection());
        _addLayer->show();
        _addLayer->setCursor(ControlPointCursor);
    } else {
        _addLayer->hide();
    }
}

bool ControlPointOverlay::mouseDown(gui::MouseButtonEvent& e)
{
    // The second press of a double click is left to others, so it can't add another point.
    if (e.clicks > 1)
        return false;
    // The focus is taken even when clicks are ignored, so the shortcuts in keyDown work after a
    // press.
    setFocus();
    if (_ignoreClicks || e.button != gui::ButtonLeft)
        return false;
    bool handled = false;
    if (!_addMode) {
        backgroundPress(e, handled);
        return handled;
    }
    if (container()) {
        const GuiRect r = container()->visibleImageRect();
        // A press beside the visible image adds nothing and is treated as a background press; add
        // mode stays on.
        if (e.position.x < r.mins.x || e.position.x >= r.maxs.x || e.position.y < r.mins.y || e.position.y >= r.maxs.y) {
            backgroundPress(e, handled);
            return handled;
        }
    }
    if (_controlPointSet) {
        addStarted.emit();
        const GuiVec2 p = viewToImage(e.position);
        const ControlPointChange code = _addTemplate.empty() ? Add : AddFromTemplate;
        beginStructuralChange(ControlPointSelection(), code, ControlPointSelection());
        ControlPointPtr point;
        // Adding or pasting may throw. The point is then null, nothing is placed or selected, and
        // add mode still ends with addFinished below.
        try {
            point = _addTemplate.empty() ? _controlPointSet->addControlPoint()
                                         : _controlPointSet->pasteControlPoint(_addTemplate, false);
        } catch (const oru::Exception&) {
            point = ControlPointPtr();
        }
        if (point) {
            // Position and selection are set before endStructuralChange, so they belong to the
            // same change as the new point.
            point->setPosition(p);
            _controlPointSet->selectOnly(point);
            endStructuralChange(_controlPointSet->selection(), code, _controlPointSet->selection());
        }
        // A null point is ignored there. A new point already has its widget, made by the
        // controlPointAdded callback.
        focusWidgetOf(point);
        if (point)
            pointAddedByClick.emit(e);
    }
    // One press adds at most one point: add mode ends here whether or not the adding worked, and
    // the template is cleared with it.
    setAddMode(false);
    addFinished.emit();
    return true;
}

void ControlPointOverlay::backgroundPress(const gui::MouseButtonEvent& e, bool& handled)
{
    handled = false;
    // With no modifiers configured, any press may start the band. Otherwise the match is exact,
    // and the left button's bit is added because the event's modifiers include the pressed button:
    // with Shift configured, Shift+Ctrl starts no band.
    if (_rubberBandEnabled &&
        (_rubberBandModifiers == 0 || e.modifiers == (_rubberBandModifiers | int(gui::ModLeftButton)))) {
        if (_ownCursor)
            setCursor(0);
        _rubberBandActive = true;
        _rubberBandStart = e.position;
        handled = true;
    }
    gui::MouseButtonEvent copy = e;
    // Emitted for each background press, whether or not it started a band.
    backgroundPressed.emit(copy);
}

bool ControlPointOverlay::dragStart(gui::MouseEvent&)
{
    // Only a press that started a band in backgroundPress leads to a drag here.
    return _rubberBandActive;
}

bool ControlPointOverlay::dragMove(gui::MouseEvent& e)
{
    if (!_rubberBandActive)
        return false;
    // The band's corners are set on a move and not on the press. After a press without a move both
    // are still (0, 0), so mouseUp finds an empty band.
    _rubberBandFrom = _rubberBandStart;
    _rubberBandTo = e.position;
    update();
    return true;
}

bool ControlPointOverlay::dragEnd(gui::MouseEvent&)
{
    return _rubberBandActive;
}

// Ends the band and selects the visible widgets whose knob centre lies inside. A plain click
// without a move encloses nothing and so clears the selection.
bool ControlPointOverlay::mouseUp(gui::MouseButtonEvent& e)
{
    if (e.button != gui::ButtonLeft || !_rubberBandActive)
        return false;
    if (_ownCursor)
        setCursor(std::uint32_t(_cursor));
    _rubberBandActive = false;
    ControlPointSelection selection;
    // With Ctrl or Shift the band adds to the present selection; points already selected that lie
    // inside it stay selected.
    if ((e.modifiers & (gui::ModCtrl | gui::ModShift)) && _controlPointSet)
        selection = _controlPointSet->selection();
    const GuiVec2 lo(std::min(_rubberBandFrom.x, _rubberBandTo.x), std::min(_rubberBandFrom.y, _rubberBandTo.y));
    const GuiVec2 hi(std::max(_rubberBandFrom.x, _rubberBandTo.x), std::max(_rubberBandFrom.y, _rubberBandTo.y));
    for (ControlPointWidget* w : _widgets) {
        if (!w->visible())
            continue;
        const GuiVec2 c = w->knobCenter();
        if (lo.x <= c.x && c.x < hi.x && lo.y <= c.y && c.y < hi.y)
            selection.insert(w->controlPoint());
    }
    if (_controlPointSet) {
        _controlPointSet->setSelection(selection);
        focusWidgetOf(_controlPointSet->activeControlPoint());
    }
    // Reset so that the next press without a move doesn't reuse this band.
    _rubberBandFrom = GuiVec2(0.0, 0.0);
    _rubberBandTo = GuiVec2(0.0, 0.0);
    update();
    return true;
}

void ControlPointOverlay::focusWidgetOf(const ControlPointPtr& point)
{
    if (!point)
        return;
    if (ControlPointWidget* w = widgetOf(point))
        w->setFocus();
}

// Moves one widget's point, or with a null widget all selected points, by one common delta, which
// keeps their distances to each other.
void ControlPointOverlay::moveWidgets(GuiVec2 delta, ControlPointWidget* widget)
{
    std::vector<ControlPointWidget*> moving;
    if (widget) {
        moving.push_back(widget);
    } else {
        for (ControlPointWidget* w : _widgets) {
            if (w->controlPoint() && !w->controlPoint()->isRemoved() && w->controlPoint()->isSelected())
                moving.push_back(w);
        }
    }
    // The point closest to an edge limits the common move.
    for (ControlPointWidget* w : moving)
        w->constrainMove(delta);
    // Positions are computed only after every moving widget has had its say on delta; in a single
    // loop the first points would move further than the last.
    std::vector<ControlPointPtr> points;
    std::vector<GuiVec2> positions;
    for (ControlPointWidget* w : moving) {
        points.push_back(w->controlPoint());
        positions.push_back(viewToImage(w->knobCenter() + delta));
    }
    // While a drag copy runs, the points are written directly and not through setCenters.
    if (_dragCopying) {
        for (std::size_t i = 0; i < points.size(); ++i)
            points[i]->setPosition(positions[i]);
    } else {
        setCenters(points, positions);
    }
}

// ---------------------------------------------------------------------------------------------
// Keys

bool ControlPointOverlay::nudgeActive(GuiVec2 direction, const gui::KeyEvent& e)
{
    if (!_controlPointSet)
        return false;
    const ControlPointPtr active = _controlPointSet->activeControlPoint();
    if (!active)
        return false;
    ControlPointWidget* widget = widgetOf(active);
    ORU_ASSERT_MSG(widget != nullptr, "widget != NULL");
    // Checked again for builds in which the assertion doesn't stop the program.
    if (!widget || !widget->visible())
        return false;
    const double step = (e.modifiers & gui::ModShift) ? 10.0 : 2.0;
    // Steps are viewport pixels, whatever the zoom.
    const GuiVec2 k = absScale(inverseGlobalTransform());
    moveWidgets(GuiVec2(direction.x * step * k.x, direction.y * step * k.y), widget);
    // Each key press is finished as an edit of its own.
    finishEdit();
    return true;
}

// Returns true when the key is used up. Shortcuts with other modifiers than the expected ones
// return false and stay available to others.
bool ControlPointOverlay::keyDown(gui::KeyEvent& e)
{
    const std::uint32_t mods = e.modifiers;
    switch (e.key) {
    case KeyBackspace:
    case KeyDelete:
        // The key is used up even if nothing is selected.
        deleteSelection();
        return true;
    case KeyEscape:
        if (!_addMode)
            return false;
        setAddMode(false);
        return true;
    case KeyLeft:
    case KeyUp:
    case KeyRight:
    case KeyDown: {
        // With this flag the arrow keys move nothing but are still used up.
        if (_flags & NoArrowKeys)
            return true;
        const GuiVec2 dir = e.key == KeyLeft    ? GuiVec2(-1.0, 0.0)
                            : e.key == KeyUp    ? GuiVec2(0.0, -1.0)
                            : e.key == KeyRight ? GuiVec2(1.0, 0.0)
                                                : GuiVec2(0.0, 1.0);
        return nudgeActive(dir, e);
    }
    case KeyA:
        if (mods != ExactlyCtrl)
            return false;
        selectAll();
        return true;
    case KeyC:
        if (mods != ExactlyCtrl)
            return false;
        copy();
        return true;
    case KeyD:
        if (mods != ExactlyCtrl)
            return false;
        // A selection that can't be duplicated gets a beep, and the key counts as used either way.
        if (canDuplicate())
            duplicateSelection();
        else
            beep();
        return true;
    case KeyE:
        // Plain E only; with any modifier the key is passed on.
        if (mods != 0)
            return false;
        setExpanded(!_expanded);
        return true;
    case KeyG:
        // Ctrl alone groups and Ctrl+Shift ungroups. The comparisons are exact, so their order
        // doesn't matter.
        if (mods == ExactlyCtrl) {
            groupSelection();
            return true;
        }
        if (mods == CtrlShift) {
            ungroupSelection();
            return true;
        }
        return false;
    case KeyV:
        if (mods != ExactlyCtrl)
            return false;
        paste();
        return true;
    default:
        return false;
    }
}

} // namespace oru::guiext
