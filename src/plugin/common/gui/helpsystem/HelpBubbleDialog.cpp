/*
 * Shows one step of a help tour as a bubble that points at a widget. showBubble finds the widget
 * through the registry, brings the user interface into the required state, fills in the texts and
 * counter, measures the bubble and places it on a side with room. From then on the viewport's move
 * and resize signals make it follow the widget. The user leaves a bubble by the continue button or
 * the space key, which emit OnNext, or by the close button or an outside event, which emit
 * OnClose. The style must be read before measuring, as sizes and margins come from it.
 */
#include "plugin/common/gui/helpsystem/HelpBubbleDialog.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "gui/GenericViewport.h"
#include "gui/ScrollArea.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"
#include "plugin/common/gui/helpsystem/UserInfoContainer.h"
#include "plugin/common/gui/helpsystem/WidgetRegistry.h"

#include <algorithm>

namespace oru::plugin_common {

using gui::GuiVec2;
using text::FastString;

namespace {

constexpr std::int32_t SpaceKey = 32;

FastString decimal(std::uint64_t n)
{
    return FastString::fromInt(static_cast<int64_t>(n));
}

} // namespace

HelpBubbleDialog::HelpBubbleDialog(const FastString& styleName,
                                   const util::SharedPtr<ApplicationController>& controller)
    : gui::PopupDialog(FastString(), true, styleName, true),
      _continueButton(new gui::Button(FastString(), FastString(), false)),
      _bodyScrollArea(new gui::ScrollArea(false, false, FastString("HelpBubbleScrollBar"), FastString(), FastString(),
                                          FastString(), FastString("HelpBubbleVScrollBarThumb"), FastString(),
                                          FastString("HScrollBarButtonRight"), FastString("HScrollBarButtonLeft"),
                                          FastString("HScrollBarBack"), FastString("HScrollBarThumb"),
                                          FastString("HScrollBarBackground"))),
      _contentLayout(new gui::FrameLayout),
      _captionArea(new gui::FrameLayout),
      _bodyLayout(new gui::FrameLayout),
      _bottomBar(new gui::FrameLayout),
      _styleName(styleName),
      _appController(controller)
{
    // Starts out closed. This runs before any handler is connected, so this first close cannot
    // reach onAboutToClose or emit OnClose.
    gui::PopupDialog::close(nullptr);
    setAutoSize(true);
    _connections.emplace_back(closing.connect([this] { onAboutToClose(); }));
    _connections.emplace_back(_continueButton->OnClick.connect([this](const int&) { onContinueClicked(); }));
    // The base dialog may have no close button, so the pointer is tested here and in
    // rebuildLayout.
    if (gui::Button* small = closeButton())
        _connections.emplace_back(small->OnClick.connect([this](const int&) {
            hide();
            OnClose.emit();
        }));
    _connections.emplace_back(closedByOutsideEvent.connect([this](gui::Widget* const&) { OnClose.emit(); }));
}

HelpBubbleDialog::~HelpBubbleDialog()
{
    // Dropped first, so that nothing emitted during the teardown calls a handler of the
    // half-destroyed dialog.
    _connections.clear();
    clearCounter();
    _geometryConnections.clear();
    // Detached before the layouts that hold them go.
    for (gui::FrameLayout* layout : {_contentLayout.get(), _captionArea.get(), _bodyLayout.get(), _bottomBar.get()})
        layout->removeAllChildren();
    _bodyScrollArea->setClient(nullptr);
    if (_contentLayout->parent() == this)
        removeChild(_contentLayout.get());
    // The dialog owns the two text widgets through raw pointers. They are deleted only after the
    // layouts have let go of them, so that no layout is left with a dangling child.
    delete _captionWidget;
    delete _bodyWidget;
}

// Looks the widget up by its id on each call instead of keeping a pointer, since the widget can
// disappear while the bubble is open. Returns null when the controller or its registry is gone, so
// callers have to test the result.
gui::Widget* HelpBubbleDialog::connectedWidget(const HelpTourBubble& bubble) const
{
    util::SharedPtr<ApplicationController> controller = _appController.lock();
    if (!controller || !controller->widgetRegistry)
        return nullptr;
    return controller->widgetRegistry->getWidget(bubble.widgetId);
}

// index counts from 0. Returns false, with an error in the log, when the widget is not registered
// or still not visible after the required state was applied. The bubble must stay alive as long as
// it is followed, because the signal handlers below keep a pointer to it.
bool HelpBubbleDialog::showBubble(const HelpTourBubble& bubble, std::uint64_t index, std::uint64_t count)
{
    gui::Widget* widget = connectedWidget(bubble);
    if (!widget) {
        ORU_LOG(debug::LogError, "Can not show help bubble at index %*: bubble has no connected widget. Bubble was "
                                 "meant to be connected to widget with id '%*'.") %
            decimal(index) % bubble.widgetId;
        hide();
        return false;
    }
    ORU_ASSERT_MSG(bubble.requiredUiState, "bubble.requiredUiState");
    // Before the visibility test: the required state may open the panel that holds the widget.
    if (bubble.requiredUiState)
        if (util::SharedPtr<ApplicationController> controller = _appController.lock())
            controller->applyUiState(bubble.requiredUiState->overlay(controller->captureUiState()));
    if (!widget->visible()) {
        ORU_LOG(debug::LogError, "Can not show help bubble at index %*: connected widget with id '%*' is not visible.") %
            decimal(index) % bubble.widgetId;
        return false;
    }
    setContent(bubble.caption, bubble.contentBody);
    updateCounter(index, count);
    // Texts and counter come first because they decide the size, and the size must be final before
    // computePosition, which uses the bubble's measured geometry to choose a side.
    fitToContent();
    showAt(computePosition(bubble), new gui::SmoothFadeAnimation(0.3));
    updatePosition(bubble);
    if (gui::GenericViewport* vp = viewport()) {
        // Drops the handlers of the bubble shown before, which would otherwise go on following
        // their own widget and move the dialog twice.
        _geometryConnections.clear();
        const HelpTourBubble* shown = &bubble;
        auto follow = [this, shown](gui::Widget* const& changed) { onWidgetGeometryChanged(shown, changed); };
        _geometryConnections.emplace_back(vp->widgetMovedSignal.connect(follow));
        _geometryConnections.emplace_back(vp->widgetResizedSignal.connect(follow));
    }
    return true;
}

void HelpBubbleDialog::fitToContent()
{
    // The body scrolls, so its area would take any height offered: the bubble is measured from its
    // texts instead, at the fixed width, and never grows beyond its maximum.
    const GuiVec2 frame = sizeForContent(GuiVec2(0.0, 0.0));
    const GuiVec2 limit = maximumSize();
    // With a fixed content width of 300, a frame of 40 and a maximum of 500, the bubble is 340
    // wide and its content 300. Without a fixed width it takes the whole maximum.
    const double width = _style.fixedContentWidth > 0.0 ? std::min(limit.x, _style.fixedContentWidth + frame.x) : limit.x;
    const double contentWidth = std::max(0.0, width - frame.x);
    const double tall = 1.0e6;
    const gui::Margins& cm = _style.captionMargins;
    const gui::Margins& bm = _style.bodyMargins;
    const gui::Margins& bb = _style.bottombarMargins;
    // Adds up frame, caption, body and bottom row, each with its margins. A frame of 30, a caption
    // of 30, a body of 110 and a bottom row of 40 give 210; with a maximum of 180 the bubble
    // becomes 180 high and the body has to scroll.
    double height = frame.y;
    if (_captionWidget)
        height += _captionWidget->sizeHintFor(GuiVec2(contentWidth - cm.left - cm.right, tall)).y + cm.top + cm.bottom;
    if (_bodyWidget)
        height += _bodyWidget->sizeHintFor(GuiVec2(contentWidth - bm.left - bm.right, tall)).y + bm.top + bm.bottom;
    height += std::max(_continueButton->sizeHint().y, _style.counterHeight) + bb.top + bb.bottom;
    // The minimum is applied last and therefore wins if it is larger than the maximum.
    height = std::max(minimumSize().y, std::min(height, limit.y));
    // Automatic sizing is turned off before the resize, so that it does not replace the height
    // measured here.
    setAutoSize(false);
    resize(GuiVec2(width, height));
}

// Emits neither OnNext nor OnClose itself. Callers emit after hiding, so a listener that shows the
// next bubble straight away starts from a hidden dialog.
void HelpBubbleDialog::hide()
{
    gui::PopupDialog::close(nullptr);
    // Gone at once, also while the fade-in still runs.
    gui::Widget::hide(nullptr, gui::WamReplaceAll);
}

bool HelpBubbleDialog::isShowing() const
{
    // Fading in counts as shown, fading out as hidden.
    return viewport() && targetState().visible && (!parent() || parent()->visible());
}

// Runs when the dialog is about to close. It stops following the widget and forgets a
// half-finished press of the space key, so that a release cannot advance a bubble shown later.
void HelpBubbleDialog::onAboutToClose()
{
    _geometryConnections.clear();
    _spacePressed = false;
}

// Emits OnNext on the last bubble too, where the button reads "Close"; the listener has to notice
// that the tour has ended.
void HelpBubbleDialog::onContinueClicked()
{
    hide();
    OnNext.emit();
}

// Limits the bubble to the window. For a height of 800, margins of 20 above and below and a frame
// of 30, the maximum is 790: the content keeps to the 760 between the margins and the frame may
// reach into them. The width limit comes from the style, not from the window.
void HelpBubbleDialog::setWindowSize(std::int32_t width, std::int32_t height)
{
    const GuiVec2 frame = sizeForContent(GuiVec2(0.0, 0.0));
    const gui::Margins& m = _style.contentToWindowMargins;
    const double h = std::max(minimumSize().y, height - m.top - m.bottom + frame.y);
    (void)width;
    setMaximumSize(GuiVec2(_style.fixedContentWidth + frame.x, h));
}

void HelpBubbleDialog::setParentWidget(gui::Widget* widget)
{
    ORU_ASSERT_MSG(widget, "widget");
    if (widget)
        widget->addChild(this);
}

// Replaces both texts or neither: if one container is null, the old content stays. The widgets
// that createWidget returns belong to the dialog from here on.
void HelpBubbleDialog::setContent(UserInfoContainer* caption, UserInfoContainer* body)
{
    ORU_ASSERT_MSG(caption, "caption");
    ORU_ASSERT_MSG(body, "body");
    if (!caption || !body)
        return;
    // The format is set before createWidget, so that the new widgets are built with the fonts and
    // style parts of this bubble.
    caption->applyTextFormat(InfoTextFormat{_style.captionStylePart, _style.captionFontname, 2});
    body->applyTextFormat(InfoTextFormat{_style.textStylePart, _style.bodyFontname, 2});

    // The old widget leaves the layout before it is deleted, so the layout never holds a deleted
    // child. The body below follows the same order.
    _captionArea->removeAllChildren();
    gui::Widget* newCaption = caption->createWidget();
    delete _captionWidget;
    _captionWidget = newCaption;
    _captionArea->add(_captionWidget, gui::FrameLayout::Fill);

    _bodyLayout->removeAllChildren();
    gui::Widget* newBody = body->createWidget();
    delete _bodyWidget;
    _bodyWidget = newBody;
    _bodyLayout->add(_bodyWidget, gui::FrameLayout::Fill);
}

// Labels the button and draws one dot for each bubble of the tour. With a count of 3, indices 0
// and 1 give "Next" and index 2 gives "Close". Comparing index + 1 with count, not index with
// count - 1, avoids an unsigned wrap when count is 0.
void HelpBubbleDialog::updateCounter(std::uint64_t index, std::uint64_t count)
{
    _continueButton->setCaption(i18n::translate(FastString(index + 1 < count ? "Next" : "Close")));
    clearCounter();
    for (std::uint64_t i = 0; i < count; ++i) {
        auto* dot = new gui::Widget(false, false);
        dot->setAutoSize(false);
        dot->resize(_style.counterWidth, _style.counterHeight);
        dot->setStyleName(_style.counterDrawPart);
        _bottomBar->add(dot, gui::FrameLayout::Left, 0, static_cast<int>(_style.counterHorizontalGap), 0, 0, 12);
        // The style sheet draws the current dot normal and the others disabled.
        dot->setEnabled(i == index);
        _counterWidgets.push_back(dot);
    }
}

// The dots are owned through the raw pointers in this list, so each is taken out of the bar and
// then deleted; the list is emptied so that no pointer remains.
void HelpBubbleDialog::clearCounter()
{
    for (gui::Widget* dot : _counterWidgets) {
        if (dot->parent() == _bottomBar.get())
            _bottomBar->removeChild(dot);
        delete dot;
    }
    _counterWidgets.clear();
}

void HelpBubbleDialog::readBubbleStyle()
{
    // Reset first, so that no value of the previous style lingers. Without a style or a style name
    // these defaults stay in force.
    _style = HelpBubbleStyle();
    gui::Style* s = style();
    if (!s || _styleName.empty())
        return;
    const FastString& n = _styleName;
    _style.captionMargins = s->margins(n, FastString("CaptionMargins"), gui::Margins());
    _style.bodyMargins = s->margins(n, FastString("BodyMargins"), gui::Margins());
    _style.bottombarMargins = s->margins(n, FastString("BottombarMargins"), gui::Margins());
    _style.contentToWindowMargins = s->margins(n, FastString("ContentToWindowMargins"), gui::Margins());
    _style.counterHorizontalGap = s->metric(n, FastString("CounterHorizontalGap"), 0.0);
    _style.counterWidth = s->metric(n, FastString("CounterWidth"), 0.0);
    _style.counterHeight = s->metric(n, FastString("CounterHeight"), 0.0);
    _style.fixedContentWidth = s->metric(n, FastString("FixedContentWidth"), 0.0);
    _style.captionFontname = s->string(n, FastString("CaptionFontname"));
    _style.bodyFontname = s->string(n, FastString("BodyFontname"));
    _style.counterDrawPart = s->string(n, FastString("CounterDrawPart"));
    _style.captionStylePart = s->string(n, FastString("CaptionStylePart"));
    _style.textStylePart = s->string(n, FastString("TextStylePart"));
    _style.continueButtonDrawPart = s->string(n, FastString("ContinueButtonDrawPart"));
    // A width of 0 is reported but tolerated: fitToContent then uses the maximum width.
    if (_style.fixedContentWidth == 0.0)
        ORU_LOG(debug::LogError, "No content width specified for help bubble dialog! Make sure theparameter "
                                 "'FixedContentWidth' is set in your style class widget");
}

// Can run any number of times: each container is emptied before it is filled again, and the text
// widgets survive because the dialog, not the layout, owns them. They are missing until setContent
// has run once, hence the null tests.
void HelpBubbleDialog::rebuildLayout()
{
    const HelpBubbleStyle& st = _style;
    if (_contentLayout->parent() == this)
        removeChild(_contentLayout.get());
    add(_contentLayout.get(), gui::FrameLayout::Fill);

    _contentLayout->removeAllChildren();
    _contentLayout->setAutoSize(true);
    _contentLayout->add(_captionArea.get(), gui::FrameLayout::Top, 0, 0, 0, 0, 4);
    _contentLayout->add(_bodyScrollArea.get(), gui::FrameLayout::Fill);
    _contentLayout->add(_bottomBar.get(), gui::FrameLayout::Bottom, 0, 0, 0, 0, 8);

    _captionArea->removeAllChildren();
    _captionArea->setAutoSize(true);
    _captionArea->setMargins(static_cast<int>(st.captionMargins.left), static_cast<int>(st.captionMargins.right),
                             static_cast<int>(st.captionMargins.top), static_cast<int>(st.captionMargins.bottom));
    if (_captionWidget)
        _captionArea->add(_captionWidget, gui::FrameLayout::Fill);

    _bodyLayout->removeAllChildren();
    _bodyLayout->setAutoSize(true);
    if (_bodyWidget)
        _bodyLayout->add(_bodyWidget, gui::FrameLayout::Fill);

    _bodyScrollArea->setAutoSize(true);
    _bodyScrollArea->setStretchClient(true, false);
    _bodyScrollArea->setClient(_bodyLayout.get());
    _bodyScrollArea->setMargins(st.bodyMargins.left, st.bodyMargins.right, st.bodyMargins.top, st.bodyMargins.bottom);
    _bodyScrollArea->setMinimumSize(GuiVec2(st.fixedContentWidth, 0.0));

    _counterWidgets.clear();
    _bottomBar->removeAllChildren();
    _bottomBar->setAutoSize(true);
    _bottomBar->add(_continueButton.get(), gui::FrameLayout::Right, 0, 0, 0, 0, 10);
    _bottomBar->setMargins(static_cast<int>(st.bottombarMargins.left), static_cast<int>(st.bottombarMargins.right),
                           static_cast<int>(st.bottombarMargins.top), static_cast<int>(st.bottombarMargins.bottom));
    _continueButton->applyStyleName(st.continueButtonDrawPart);
    // Raised after the content layout has been added, since that layout fills the dialog and could
    // otherwise cover the button.
    if (gui::Button* small = closeButton())
        small->raise();
}

// The order matters: the layout takes its margins from the values just read, and the measuring
// needs both the new margins and the rebuilt layout.
void HelpBubbleDialog::styleChanged()
{
    gui::PopupDialog::styleChanged();
    readBubbleStyle();
    rebuildLayout();
    fitToContent();
}

// Collects the measures that positionForSide and fitsOnSide share, so that both judge by the same
// numbers. Returns false and leaves p untouched when there is no widget, viewport or root widget.
bool HelpBubbleDialog::measureSideRoom(gui::Widget* widget, SideRoom& p)
{
    gui::GenericViewport* vp = viewport();
    gui::Widget* root = vp ? vp->rootWidget() : nullptr;
    ORU_ASSERT_MSG(widget, "widget");
    ORU_ASSERT_MSG(root, "root_widget");
    if (!widget || !root)
        return false;
    p.root = root->globalGeometry();
    p.widget = widget->globalGeometry();
    const gui::GuiRect b = globalGeometry();
    p.bw = b.width();
    p.bh = b.height();
    const GuiVec2 frame = sizeForContent(GuiVec2(0.0, 0.0));
    const gui::GuiTransform& t = root->globalTransform();
    // Mapping a size and subtracting the mapped origin removes the shift and keeps the scale. With
    // a scale of 2 and a shift of 10, a length of 5 maps to 20, less 10 gives 10.
    p.content = t.map(GuiVec2(p.bw - frame.x, p.bh - frame.y)) - t.map(GuiVec2(0.0, 0.0));
    const gui::Margins& m = _style.contentToWindowMargins;
    p.lo = t.map(GuiVec2(m.left, m.top)) - t.map(GuiVec2(0.0, 0.0));
    p.hi = t.map(GuiVec2(m.right, m.bottom)) - t.map(GuiVec2(0.0, 0.0));
    return true;
}

// Puts the bubble against the given side of the widget, centred on it along the other axis and
// then pushed back between the window margins. It does not check whether there is room on that
// side; fitsOnSide does.
GuiVec2 HelpBubbleDialog::positionForSide(std::int32_t side, gui::Widget* widget)
{
    SideRoom p;
    if (!measureSideRoom(widget, p))
        return GuiVec2(0.0, 0.0);
    const gui::GuiRect& r = p.root;
    const gui::GuiRect& w = p.widget;
    const double bw = p.bw, bh = p.bh;
    const GuiVec2 c = p.content, lo = p.lo, hi = p.hi;
    // Half the frame on each axis. The limits below hold for the content, so the frame may extend
    // into the margin by this much.
    const double ex = (bw - c.x) / 2.0, ey = (bh - c.y) / 2.0;
    const double x0 = w.xmin(), y0 = w.ymin(), x1 = w.xmax(), y1 = w.ymax();
    switch (side) {
    case PlaceLeft:
    case PlaceRight: {
        // For a widget from 100 to 140 and a bubble 200 high, y is 100 - 160 / 2 = 20, so both
        // centres lie at 120. With a content height of 180 and a top margin of 30, the lower limit
        // is 30 - 10 = 20 and y stays.
        double y = y0 - (bh - (y1 - y0)) / 2.0;
        y = std::max(y, lo.y - ey);
        // The far bound wins when the two cross.
        y = std::min(y, r.height() - c.y - hi.y - ey);
        return GuiVec2(side == PlaceLeft ? x0 - bw : x1, y);
    }
    case PlaceAbove:
    case PlaceBelow: {
        double x = x0 - (bw - (x1 - x0)) / 2.0;
        x = std::max(x, lo.x - ex);
        x = std::min(x, r.width() - c.x - hi.x - ex);
        return GuiVec2(x, side == PlaceAbove ? y0 - bh : y1);
    }
    default:
        return lo;
    }
}

// Towards the side, the whole bubble plus the margin must fit between widget and window edge;
// across it, the content plus both margins must fit the window. For PlaceRight in a window 1000
// wide, a bubble of 340 and a margin of 20 need 360: a widget ending at 600 leaves 400 and passes,
// one ending at 650 leaves 350 and fails.
bool HelpBubbleDialog::fitsOnSide(std::int32_t side, gui::Widget* widget)
{
    SideRoom p;
    if (!measureSideRoom(widget, p))
        return false;
    const gui::GuiRect& r = p.root;
    const gui::GuiRect& w = p.widget;
    const double bw = p.bw, bh = p.bh;
    const GuiVec2 c = p.content, lo = p.lo, hi = p.hi;
    const double x0 = w.xmin(), y0 = w.ymin(), x1 = w.xmax(), y1 = w.ymax();
    switch (side) {
    case PlaceLeft:
        return r.height() >= lo.y + c.y + hi.y && x0 > bw + lo.x;
    case PlaceRight:
        return r.height() >= lo.y + c.y + hi.y && r.width() - x1 >= bw + hi.x;
    case PlaceAbove:
        return r.width() >= c.x + lo.x + hi.x && y0 > bh + lo.y;
    case PlaceBelow:
        return r.width() >= c.x + lo.x + hi.x && r.height() - y1 > bh + hi.y;
    default:
        return false;
    }
}

// Tries the side the bubble asks for, then the others from PlaceLeft to PlaceBelow, and takes the
// first with room. If none has room, the position stays at the global origin.
GuiVec2 HelpBubbleDialog::computePosition(const HelpTourBubble& bubble)
{
    gui::Widget* widget = connectedWidget(bubble);
    if (!widget) {
        ORU_LOG(debug::LogError, "Unable to retrieve connected widget with id '%*' for help bubble. Can not calculate "
                                 "pop up position, placing the bubble at (0,0) instead.") %
            bubble.widgetId;
        return GuiVec2(0.0, 0.0);
    }
    GuiVec2 position(0.0, 0.0);
    if (fitsOnSide(bubble.placement, widget)) {
        position = positionForSide(bubble.placement, widget);
    } else {
        for (std::int32_t side = PlaceLeft; side <= PlaceBelow; ++side) {
            if (fitsOnSide(side, widget)) {
                position = positionForSide(side, widget);
                break;
            }
        }
    }
    gui::Widget* p = parent();
    // The sides are computed in global coordinates, but the dialog is placed in those of its
    // parent.
    return p ? p->mapFromGlobal(position) : position;
}

void HelpBubbleDialog::updatePosition(const HelpTourBubble& bubble)
{
    gui::Widget* widget = connectedWidget(bubble);
    if (!widget) {
        ORU_LOG(debug::LogError, "Unable to retrieve connected widget with id '%*' for help bubble. Can not update "
                                 "bubble position.") %
            bubble.widgetId;
        return;
    }
    // Slides to the new place instead of jumping, so the bubble visibly follows its widget.
    setTransform(gui::GuiTransform::makeTranslation(computePosition(bubble)),
                 new gui::LinearAccelerationAnimation(0.5));
    raise();
    gui::Widget* p = parent();
    const GuiVec2 origin = p ? p->mapFromGlobal(widget->globalPosition()) : widget->globalPosition();
    // The arrow aims at the middle of the widget: an origin of (100, 50) and a size of 40 by 20
    // give (120, 60).
    const GuiVec2 target = origin + widget->size() * 0.5;
    ORU_LOG(debug::LogTrace, "Pointing help bubble to pos x=%* y=%* on parent widget") % target.x % target.y;
    pointArrowAt(target);
    // Kept for onAnimationEvent, which has to aim again while the bubble is moving.
    _pointedPoint = target;
    // Takes the focus so that the space key reaches keyDown and keyUp.
    setFocus();
}

void HelpBubbleDialog::onWidgetGeometryChanged(const HelpTourBubble* bubble, gui::Widget* changed)
{
    if (!bubble || !changed)
        return;
    gui::Widget* widget = connectedWidget(*bubble);
    if (!widget) {
        ORU_LOG(debug::LogError, "Unable to retrieve connected widget with id '%*' for help bubble. Can not check for "
                                 "updated bubble position.") %
            bubble->widgetId;
        return;
    }
    // An ancestor counts because it carries the widget along when it moves. Other widgets are
    // ignored, the bubble among them, so that its own slide does not start updatePosition over
    // again.
    if (changed == widget || changed->isAncestorOf(widget))
        updatePosition(*bubble);
}

// The target stays put while the bubble slides, so the arrow is aimed again on each animation
// event; otherwise it would keep the direction it had at the start.
void HelpBubbleDialog::onAnimationEvent(const gui::WidgetAnimationEvent& e)
{
    gui::PopupDialog::onAnimationEvent(e);
    pointArrowAt(_pointedPoint);
}

bool HelpBubbleDialog::keyDown(gui::KeyEvent& e)
{
    if (!isShowing())
        return false;
    // Repeats do not count: a key still held down from the previous bubble must be released and
    // pressed again before it can advance this one.
    if (e.key == SpaceKey && !e.repeat)
        _spacePressed = true;
    // While the bubble is showing, every key is reported as handled, not just the space key.
    return true;
}

bool HelpBubbleDialog::keyUp(gui::KeyEvent& e)
{
    if (!isShowing())
        return false;
    // Advances on release, and only if the press was seen by this bubble too. The flag is cleared
    // before OnNext, whose listener may show the next bubble at once.
    if (e.key == SpaceKey && _spacePressed) {
        _spacePressed = false;
        hide();
        OnNext.emit();
    }
    return true;
}

} // namespace oru::plugin_common
