/*
 * Runs a floating dialog: its layout, its look, and its closing when something happens outside it.
 * While the dialog is in a viewport it listens to that viewport's presses and resizes; those
 * handlers end in close, which hides the dialog and emits its signals, and then in
 * closedByOutsideEvent. styleChanged loads the measures that layout and painting use, and finishes
 * by laying out again. Title and close button are placed by hand in onResized, outside the frame
 * layout, and the destructor deletes both.
 */
#include "gui/PopupDialog.h"

#include "assert/Assert.h"
#include "gui/BottomPanel.h"
#include "gui/Button.h"
#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/GuiTransform.h"
#include "gui/Label.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"

#include <algorithm>
#include <cmath>

namespace oru::gui {

namespace {

// Halves go up for negative values too: -2.5 becomes -2, where std::round would give -3.
double roundHalfUp(double v)
{
    return std::floor(v + 0.5);
}

// Order of the margin arrays: left, right, top, bottom.
enum MarginIndex
{
    // The numbers match ArrowPlacement, so a placement from 0 to 3 can index _edgeArrowOffsets
    // directly. _shadow has another order (left, top, right, bottom) and must not be read with
    // these names.
    MLeft = 0,
    MRight = 1,
    MTop = 2,
    MBottom = 3,
};

} // namespace

PopupDialog::PopupDialog(const text::FastString& title, bool closeOnOutsideEvents, const text::FastString& styleName,
                         bool acceptsFocus)
    : FrameLayout(acceptsFocus, true), _dialogStyleName(styleName), _closeOnOutsideEvents(closeOnOutsideEvents)
{
    // The same 25 that _contentMargins starts with; the frame's margins and that array have to
    // agree, as styleChanged also sees to.
    setMargins(25, 25, 25, 25);
    setTitle(title);
    _bottomBar = new BottomPanel;
    _bottomBar->_lines = {LineStyle(ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f), 1.0)};
    addOwned(_bottomBar, Bottom, 0, 0, 0, 0, 0);
    _bottomBar->hide();
    hide();
    _closeButton = new Button(text::FastString(), text::FastString("SmallCancelButton"), false);
    _closeButton->setAutoSize(false);
    _closeButton->resize(GuiVec2(16.0, 16.0));
    addChild(_closeButton);
    // The connection is not kept: the destructor deletes the button, so its signal cannot outlive
    // the captured dialog.
    _closeButton->OnClick.connect([this](const int&) { close(nullptr); });
}

// The viewport's signals are cut off first, so none of them can reach a half-destroyed dialog.
PopupDialog::~PopupDialog()
{
    dropEventConnections();
    // The title's removal lays the dialog out again, which places the close button: it must be
    // gone from the dialog's view by then.
    delete _closeButton;
    // With the pointer null, placeCloseButton returns at once during the layout that follows.
    _closeButton = nullptr;
    // A title that setTitle detached has no parent to delete it, so the dialog does so itself,
    // attached or not.
    delete _titleLabel;
}

// The label is made once and then only attached or detached. An empty text takes an attached label
// out, so that sizeForContent and onResized stop counting it; a later text puts the same label
// back.
void PopupDialog::setTitle(const text::FastString& text)
{
    if (text.empty() && _titleLabel && _titleLabel->parent() == this) {
        // Kept for a later title.
        removeChild(_titleLabel);
        updateAutoSize();
        return;
    }
    if (!_titleLabel) {
        _titleLabel = new Label(text::FastString("Bold"), ColorRGBAf(0.7f, 0.7f, 0.7f, 1.0f), 15, false, false);
        _titleLabel->setStyleName(_titlePart);
    }
    if (_titleLabel->parent() != this)
        addChild(_titleLabel);
    _titleLabel->setCaption(text);
    updateAutoSize();
}

// A placement outside 0 to 3 draws no arrow. The offset is stored as given and limited only when
// painting.
void PopupDialog::setArrow(int placement, double offset)
{
    _arrowPlacement = placement;
    _arrowOffset = offset;
    applyMinimumSizeForPlacement();
    update();
}

// The edges are tested 10 units inside the frame. For a dialog at (100, 100) reaching to (400,
// 300), the point (250, 50) gives a top arrow at offset 150; the point (50, 50) also gives a top
// arrow, at -50, which the painters pull back into range.
void PopupDialog::pointArrowAt(GuiVec2 point)
{
    const GuiRect r = geometry();
    const double x0 = r.xmin(), y0 = r.ymin(), x1 = r.xmax(), y1 = r.ymax();
    const GuiVec2 origin = position();
    // The vertical tests come first, so a point beyond a corner gets a top or bottom arrow.
    if (point.x >= x0 + 10.0 && point.x < x1 - 10.0 && point.y >= y0 + 10.0 && point.y < y1 - 10.0) {
        // The offset keeps its old value, as nothing is drawn at it.
        _arrowPlacement = NoArrow;
    } else if (point.y <= y0 + 10.0) {
        _arrowPlacement = ArrowTop;
        _arrowOffset = point.x - origin.x;
    } else if (point.y >= y1 - 10.0) {
        _arrowPlacement = ArrowBottom;
        _arrowOffset = point.x - origin.x;
    } else if (point.x <= x0 + 10.0) {
        _arrowPlacement = ArrowLeft;
        _arrowOffset = point.y - origin.y;
    } else {
        _arrowPlacement = ArrowRight;
        _arrowOffset = point.y - origin.y;
    }
    applyMinimumSizeForPlacement();
    update();
}

// Depends on the placement and the four minimum sizes, so it must run again after a change to
// either. An arrow on the left or right edge asks for more width, one on the top or bottom for
// more height.
void PopupDialog::applyMinimumSizeForPlacement()
{
    const bool sideArrow = _arrowPlacement == ArrowLeft || _arrowPlacement == ArrowRight;
    const bool edgeArrow = _arrowPlacement == ArrowTop || _arrowPlacement == ArrowBottom;
    setMinimumSize(GuiVec2(sideArrow ? _minWidthWithArrow : _minWidth, edgeArrow ? _minHeightWithArrow : _minHeight));
}

// The dialog must already have a parent. The position is rounded to whole units, and onShown runs
// before the dialog becomes visible while the shown signal comes after, so a subclass can still
// prepare its content.
void PopupDialog::showAt(GuiVec2 position, WidgetAnimation* animation)
{
    ORU_ASSERT(parent());
    setTransform(GuiTransform::makeTranslation(GuiVec2(roundHalfUp(position.x), roundHalfUp(position.y))));
    raise();
    onShown();
    show(animation);
    shown.emit();
}

// There is no test for visibility: closing a hidden dialog emits both signals again. Handlers must
// not delete the dialog, because the outside-event paths still emit closedByOutsideEvent after
// this returns.
void PopupDialog::close(WidgetAnimation* animation)
{
    closing.emit();
    hide(animation);
    onClosed();
    closed.emit();
}

void PopupDialog::setCloseButtonCorner(int corner)
{
    _closeButtonCorner = corner;
    placeCloseButton();
}

// Null is ignored and adding a widget twice counts once. The set holds plain pointers that
// contains() follows, so a widget must be removed here before it is deleted.
void PopupDialog::addIgnoredWidget(Widget* widget)
{
    if (widget)
        _ignoredWidgets.insert(widget);
}

bool PopupDialog::removeIgnoredWidget(Widget* widget)
{
    return _ignoredWidgets.erase(widget) > 0;
}

// Null is never contained, so a press that hit no widget counts as outside.
bool PopupDialog::contains(const Widget* widget) const
{
    if (!widget)
        return false;
    if (widget == this || isAncestorOf(widget))
        return true;
    return std::any_of(_ignoredWidgets.begin(), _ignoredWidgets.end(),
                       [widget](const Widget* w) { return w == widget || w->isAncestorOf(widget); });
}

// With margins of 25, content of 200 x 100 needs 250 x 150; an attached title 20 high makes that
// 250 x 170. The bottom bar adds its height only while visible.
GuiVec2 PopupDialog::sizeForContent(GuiVec2 contentSize) const
{
    GuiVec2 s = contentSize + GuiVec2(_contentMargins[MLeft] + _contentMargins[MRight],
                                      _contentMargins[MTop] + _contentMargins[MBottom]);
    if (_titleLabel && _titleLabel->parent() == this)
        s.y += _titleLabel->height();
    if (_bottomBar->currentState().visible)
        s.y += _bottomBar->height();
    return s;
}

GuiRect PopupDialog::contentRect() const
{
    return GuiRect(GuiVec2(_shadow[0], _shadow[1]), GuiVec2(width() - _shadow[2], height() - _shadow[3]));
}

// The shadow band does not take the mouse: at 300 x 200 with a shadow of 30, hits count from (30,
// 30) up to but not including (270, 170). The rectangle comes from the virtual contentRect, so
// overriding that moves the hit area too.
bool PopupDialog::hitTest(GuiVec2 p) const
{
    const GuiRect r = contentRect();
    return acceptsMouse() && p.x >= r.xmin() && p.x < r.xmax() && p.y >= r.ymin() && p.y < r.ymax();
}

bool PopupDialog::insideContentMargins(GuiVec2 p) const
{
    return p.x >= _contentMargins[MLeft] && p.x < width() - _contentMargins[MRight] && p.y >= _contentMargins[MTop] &&
           p.y < height() - _contentMargins[MBottom];
}

// The base class runs for its effects only; its answer is dropped in favour of the margin test.
bool PopupDialog::mouseDown(MouseButtonEvent& e)
{
    FrameLayout::mouseDown(e);
    return insideContentMargins(e.position);
}

// Uses the same test as mouseDown, so press and release at one spot get the same answer.
bool PopupDialog::mouseUp(MouseButtonEvent& e)
{
    return insideContentMargins(e.position);
}

void PopupDialog::placeCloseButton()
{
    // The button is missing while the constructor is still at work and again during destruction.
    if (!_closeButton)
        return;
    const double bw = _closeButton->width();
    // Both corners take their height from the left content margin.
    const double y = _contentMargins[MLeft] + 1.0;
    // With a width of 300, margins of 25 and a 16-wide button, x is 26 on the left and 300 - 25 -
    // 16 - 1 = 258 on the right; y is 26 for both.
    if (_closeButtonCorner == 0) {
        _closeButton->setTransform(GuiTransform::makeTranslation(GuiVec2(_contentMargins[MLeft] + 1.0, y)));
    } else if (_closeButtonCorner == 1) {
        _closeButton->setTransform(
            GuiTransform::makeTranslation(GuiVec2(width() - _contentMargins[MRight] - bw - 1.0, y)));
    } else {
        _closeButton->hide();
        return;
    }
    _closeButton->raise();
    // Each layout shows the button again, so hiding it directly does not last; a corner other than
    // 0 or 1 does.
    _closeButton->show();
}

void PopupDialog::onResized()
{
    // Centred across the width and ending 7 units above the content: with a top margin of 25 and a
    // title 15 high, y is 3.
    if (_titleLabel && _titleLabel->parent() == this)
        _titleLabel->setTransform(GuiTransform::makeTranslation(
            GuiVec2((width() - _titleLabel->width()) / 2.0, _contentMargins[MTop] - _titleLabel->height() - 7.0)));
    // Raising and showing the button may lead back into this method; the guard stops a nested call
    // from placing it again.
    if (!_layoutGuard) {
        _layoutGuard = true;
        placeCloseButton();
        _layoutGuard = false;
    }
    FrameLayout::onResized();
    // Sent after the base layout, so listeners see the finished arrangement.
    geometryChanged.emit();
}

// Old connections go before new ones are made, so moving to another viewport leaves none behind
// and no event arrives twice. Without a viewport the list stays empty.
void PopupDialog::viewportChanged(GenericViewport* viewport)
{
    FrameLayout::viewportChanged(viewport);
    dropEventConnections();
    if (!viewport)
        return;
    // Reports presses inside the dialog as well; onOutsidePress sorts those out.
    _eventConnections.push_back(viewport->mousePressed.connect([this](const MouseEvent& e) { onOutsidePress(e); }));
    // The window reports a size change through its viewport.
    _eventConnections.push_back(viewport->resizing.connect([this] { onWindowResized(); }));
    // Windows here have no native menu bar, so no menu of one can open: onMenuBarMenu stays for
    // windows that draw a bar of their own.
}

void PopupDialog::dropEventConnections()
{
    // A widget leaves its viewport (or the viewport goes) before the viewport's signals die.
    for (util::Connection& c : _eventConnections)
        c.disconnect();
    _eventConnections.clear();
}

// Without a style name or a style, the built-in measures from the header stay in force. With both,
// a metric the style lacks is read as 0 and replaces the built-in value.
void PopupDialog::styleChanged()
{
    FrameLayout::styleChanged();
    Style* s = style();
    if (_dialogStyleName.empty() || !s)
        return;
    const text::FastString& n = _dialogStyleName;
    auto metric = [s, &n](const char* key) { return s->metric(n, text::FastString(key), 0.0); };
    _margins[MLeft] = metric("LeftMargin");
    _margins[MRight] = metric("RightMargin");
    _margins[MTop] = metric("TopMargin");
    _margins[MBottom] = metric("BottomMargin");
    _contentMargins[MLeft] = metric("LeftMarginContent");
    _contentMargins[MRight] = metric("RightMarginContent");
    _contentMargins[MTop] = metric("TopMarginContent");
    _contentMargins[MBottom] = metric("BottomMarginContent");
    _edgeArrowOffsets[MLeft] = metric("LeftArrowOffset");
    _edgeArrowOffsets[MRight] = metric("RightArrowOffset");
    _edgeArrowOffsets[MTop] = metric("TopArrowOffset");
    _edgeArrowOffsets[MBottom] = metric("BottomArrowOffset");
    const Margins shadow = s->margins(n, text::FastString("ShadowSize"), Margins());
    // Unlike the metrics above, a shadow that is zero on all four sides is taken as not given, and
    // the previous band stays.
    if (shadow.left != 0.0 || shadow.top != 0.0 || shadow.right != 0.0 || shadow.bottom != 0.0) {
        _shadow[0] = shadow.left;
        _shadow[1] = shadow.top;
        _shadow[2] = shadow.right;
        _shadow[3] = shadow.bottom;
    }
    _minWidth = metric("MinWidth");
    _minWidthWithArrow = metric("MinWidthWithArrow");
    _minHeight = metric("MinHeight");
    _minHeightWithArrow = metric("MinHeightWithArrow");
    _titlePart = s->string(n, text::FastString("TitlePart"));
    if (_titleLabel)
        _titleLabel->setStyleName(_titlePart);
    const text::FastString closePart = s->string(n, text::FastString("CloseButtonPart"));
    _closeButton->applyStyleName(closePart.empty() ? text::FastString("SmallCloseButton") : closePart);
    applyMinimumSizeForPlacement();
    // The frame takes whole numbers, so 12.7 becomes 12 there while _contentMargins keeps 12.7 for
    // placing the title and button.
    setMargins(int(_contentMargins[MLeft]), int(_contentMargins[MRight]), int(_contentMargins[MTop]),
               int(_contentMargins[MBottom]));
    // New margins move the title and close button even when the size stays the same, so the layout
    // is run by hand; this also emits geometryChanged.
    onResized();
}

void PopupDialog::paint(Canvas& canvas)
{
    if (_dialogStyleName.empty())
        paintBuiltIn(canvas);
    else
        paintStyled(canvas);
}

// Draws the dialog as four pieces that meet at the point (m, t). The split follows the arrow
// offset, so the piece with the arrow is cut beside it.
void PopupDialog::paintStyled(Canvas& canvas)
{
    Style* s = style();
    if (!s)
        return;
    const double w = width();
    const double h = height();
    // Listed in ArrowPlacement order, as the placement picks the piece that gets the arrow: left
    // on BottomLeft, right on TopRight, top on TopLeft, bottom on BottomRight.
    text::FastString parts[4] = {_dialogStyleName + "BottomLeft", _dialogStyleName + "TopRight",
                                 _dialogStyleName + "TopLeft", _dialogStyleName + "BottomRight"};
    double f = _arrowOffset;
    if (_arrowPlacement >= 0 && _arrowPlacement < 4) {
        parts[_arrowPlacement] += "Arrow";
        f += _edgeArrowOffsets[_arrowPlacement];
    }
    ORU_ASSERT(w >= _margins[0] + _margins[1]);
    ORU_ASSERT(h >= _margins[2] + _margins[3]);
    const double lowX = _arrowPlacement == ArrowTop ? _minWidth / 2.0 : _margins[MLeft];
    const double highX = _arrowPlacement == ArrowBottom ? _minWidth / 2.0 : _margins[MRight];
    // Keeps the split between lowX and w - highX. For a top arrow with w = 300, _minWidth 100 and
    // a right margin of 40, an offset of 10 gives 50, 200 stays 200 and 290 gives 260.
    const double m = roundHalfUp(lowX <= f ? std::min(f, w - highX) : lowX);
    const double lowY = _arrowPlacement == ArrowRight ? _minHeight / 2.0 : _margins[MTop];
    const double highY = _arrowPlacement == ArrowLeft ? _minHeight / 2.0 : _margins[MBottom];
    const double t = roundHalfUp(lowY <= f ? std::min(f, h - highY) : lowY);
    const text::FastString state("normal");
    const text::FastString none;
    s->drawPart(canvas, GuiRect(GuiVec2(0.0, t), GuiVec2(m, h)), parts[0], state, none);
    s->drawPart(canvas, GuiRect(GuiVec2(m, 0.0), GuiVec2(w, t)), parts[1], state, none);
    s->drawPart(canvas, GuiRect(GuiVec2(0.0, 0.0), GuiVec2(m, t)), parts[2], state, none);
    s->drawPart(canvas, GuiRect(GuiVec2(m, t), GuiVec2(w, h)), parts[3], state, none);
}

void PopupDialog::paintBuiltIn(Canvas& canvas)
{
    const double w = width();
    const double h = height();
    const ColorRGBAf fill(0.0f, 0.0f, 0.0f, 0.6f);
    const ColorRGBAf edge(0.6f, 0.6f, 0.6f, 0.8f);
    // The outer 20 units stay free of the body; the arrow drawn below uses that strip, with its
    // tip on the dialog's edge and its base on the body.
    canvas.fillRoundedRect(GuiRect(GuiVec2(20.0, 20.0), GuiVec2(w - 20.0, h - 20.0)), 8.0, fill);
    const GuiRect outline(GuiVec2(21.0, 21.0), GuiVec2(w - 21.0, h - 21.0));
    canvas.drawRoundedRect(outline, 8.0, LineStyle(edge, 2.0));
    if (_arrowPlacement < 0 || _arrowPlacement >= 4)
        return;
    const bool side = _arrowPlacement == ArrowLeft || _arrowPlacement == ArrowRight;
    const double extent = side ? outline.height() : outline.width();
    // For a dialog 200 high the outline is 158 high, so a side arrow's offset is kept from 18 to
    // 140.
    const double f = _arrowOffset < 18.0 ? 18.0 : std::min(extent - 18.0, _arrowOffset);
    CanvasPolygon arrow;
    switch (_arrowPlacement) {
    case ArrowLeft:
        arrow.points = {GuiVec2(0.0, f), GuiVec2(20.0, f - 10.0), GuiVec2(20.0, f + 10.0)};
        break;
    case ArrowRight:
        arrow.points = {GuiVec2(w, f), GuiVec2(w - 20.0, f - 10.0), GuiVec2(w - 20.0, f + 10.0)};
        break;
    case ArrowTop:
        arrow.points = {GuiVec2(f, 0.0), GuiVec2(f - 10.0, 20.0), GuiVec2(f + 10.0, 20.0)};
        break;
    // Only ArrowBottom gets here, as the range test above has turned away everything else.
    default:
        arrow.points = {GuiVec2(f, h), GuiVec2(f - 10.0, h - 20.0), GuiVec2(f + 10.0, h - 20.0)};
        break;
    }
    // Filled like the body, then edged like the outline.
    arrow.color = fill;
    canvas.drawPolygon(arrow);
    arrow.filled = false;
    arrow.color = edge;
    arrow.lineStyle = LineStyle(edge, 2.0);
    canvas.drawPolygon(arrow);
}

// Called for every press in the viewport, also while the dialog is hidden, hence the tests. The
// widget that received the press counts before the one under the pointer; with neither, the target
// is null and the dialog closes.
void PopupDialog::onOutsidePress(const MouseEvent& e)
{
    Widget* target = e.receiver ? e.receiver : e.hitWidget;
    if (!visible() || !_closeOnOutsideEvents || contains(target))
        return;
    close(nullptr);
    // Comes after closing and closed, so a listener finds the dialog already closed and learns
    // what caused it.
    closedByOutsideEvent.emit(target);
}

void PopupDialog::onWindowResized()
{
    closeByOutsideEvent(nullptr);
}

void PopupDialog::onMenuBarMenu()
{
    closeByOutsideEvent(nullptr);
}

// The path for events that have no position: nothing is checked against contains(), so an ignored
// widget does not keep the dialog open here.
void PopupDialog::closeByOutsideEvent(Widget* cause)
{
    if (!visible() || !_closeOnOutsideEvents)
        return;
    close(nullptr);
    closedByOutsideEvent.emit(cause);
}

} // namespace oru::gui
