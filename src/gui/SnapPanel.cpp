/*
 * Lays out a header band and a client along one axis and switches the client off by shrinking the
 * panel to the band. The toggle button's checked state drives everything: setCollapsed and user
 * clicks both arrive in headerToggled, which resizes the panel, and the resize runs relayout. An
 * animated collapse is completed in onAnimationEvent, where the client is hidden. _header and
 * _client are plain pointers to the current children, while _ownedHeader and _ownedClient hold
 * those the panel must delete; the plain pointers are cleared before a child is detached so that
 * childRemoved does not react.
 */
#include "gui/SnapPanel.h"

#include "assert/Assert.h"
#include "gui/FrameLayout.h"
#include "gui/Style.h"
#include "gui/WidgetAnimation.h"

#include <algorithm>

namespace oru::gui {

namespace {

GuiVec2 clampToLimits(const Widget* w, GuiVec2 s)
{
    const GuiVec2 lo = w->minimumSize();
    const GuiVec2 hi = w->maximumSize();
    s.x = s.x < lo.x ? lo.x : std::min(s.x, hi.x);
    s.y = s.y < lo.y ? lo.y : std::min(s.y, hi.y);
    return s;
}

} // namespace

SnapPanel::SnapPanel(std::int32_t side, const text::FastString& styleName, const text::FastString& buttonPart,
                     const text::FastString& metricsName)
    : Control(false, true),
      _button(text::FastString(), buttonPart, text::FastString("Button"), true),
      _side(side),
      _metricsName(metricsName),
      _header(&_button)
{
    if (!styleName.empty())
        setStyleName(styleName);
    setAutoSize(true);
    // Checked before the signal is connected: the panel starts expanded, and headerToggled must
    // not run during construction.
    _button.check();
    addChild(&_button);
    _button.OnCheckedChanged.connect([this](const bool& checked) { headerToggled(checked); });
    _animation.reset(new LinearFadeAnimation(0.3));
}

SnapPanel::~SnapPanel()
{
    // Cleared first so that childRemoved matches neither child; otherwise a departing custom
    // header would bring the toggle back into a panel being destroyed.
    _client = nullptr;
    _header = nullptr;
    _animation.reset();
    _ownedClient.reset();
    _ownedHeader.reset();
    // Detached here, while the panel's members still live, instead of from the member's destructor.
    if (_button.parent() == this)
        removeChild(&_button);
}

void SnapPanel::refit()
{
    const GuiVec2 before = size();
    updateAutoSize();
    // Unchanged size means no resize ran the child layout; new children still need their place.
    if (size() == before)
        relayout();
}

void SnapPanel::setCaption(const text::FastString& caption)
{
    _button.setCaption(caption);
    refit();
}

void SnapPanel::setHeaderWidget(Widget* header)
{
    if (Widget* old = _header) {
        // With _header still set, childRemoved would take this for an outside removal and add the
        // toggle again.
        _header = nullptr;
        if (old->parent() == this)
            removeChild(old);
    }
    if (header) {
        _header = header;
        _button.hide();
    } else {
        _header = &_button;
        _button.show();
    }
    addChild(_header);
    // Deleted only after it has been detached and replaced. Passing the owned header again keeps
    // it.
    if (_ownedHeader && _ownedHeader.get() != header)
        _ownedHeader.reset();
    refit();
}

void SnapPanel::setOwnedHeaderWidget(Widget* header)
{
    setHeaderWidget(header);
    // unique_ptr::reset with the pointer it already holds would delete the header in use.
    if (_ownedHeader.get() != header)
        _ownedHeader.reset(header);
}

void SnapPanel::setClient(Widget* client)
{
    if (Widget* old = _client) {
        // Cleared before the removal, since childRemoved asserts when the current client leaves
        // while the panel owns one.
        _client = nullptr;
        if (old->parent() == this)
            removeChild(old);
    }
    if (_ownedClient && _ownedClient.get() != client)
        _ownedClient.reset();
    _client = client;
    if (client) {
        addChild(client);
        client->lower();
        if (_collapsed)
            client->hide();
        else
            client->show();
        if (!_collapsed)
            setCollapsed(false, false);
    }
    refit();
}

void SnapPanel::setClientLayout(FrameLayout* layout)
{
    setClient(layout);
    if (_ownedClient.get() != layout)
        _ownedClient.reset(layout);
}

void SnapPanel::setCollapsed(bool collapsed, bool animate)
{
    // The checked signal carries no animation choice, so it travels to headerToggled in this
    // member. It is set back to true afterwards for the next user click.
    _animateNext = animate;
    if (collapsed)
        _button.uncheck();
    else
        _button.check();
    _animateNext = true;
}

void SnapPanel::setAnimation(WidgetAnimation* animation)
{
    _animation.reset(animation);
}

void SnapPanel::headerToggled(bool checked)
{
    const bool collapsed = !checked;
    if (collapsed == _collapsed)
        return;
    // Must change before sizeHint below, which leaves the client's length out when collapsed.
    _collapsed = collapsed;
    const bool animate = _animateNext && _animated && _animation;
    if (_client) {
        if (!collapsed)
            _client->show();
        else if (!animate)
            _client->hide();
        // An animated collapse hides the client when the animation ends.
    }
    // Only the length along the header's axis changes. With a 20 high band on top and a 100 high
    // client, no margins, a 200 wide panel goes from 200 x 120 to 200 x 20.
    GuiVec2 target = sizeHint();
    if (vertical())
        target.x = width();
    else
        target.y = height();
    resize(target, animate ? _animation->clone() : nullptr);
    // A collapse that changed no size started no animation, so no end will hide the client.
    if (animate && _collapsed && _client && !isAnimating())
        _client->hide();
    // With animation these signals go out as the resize starts, not when it ends.
    OnExpandedChanged.emit(!_collapsed);
    if (!_collapsed)
        OnExpanded.emit();
}

void SnapPanel::onAnimationEvent(const WidgetAnimationEvent& e)
{
    // Another animation has taken over, so this is not the end; hiding the client now could blank
    // a panel that is expanding again.
    if (e.replacement)
        return;
    if (_collapsed && _client)
        _client->hide();
    // Catches up with client size changes that childResized ignored during the animation.
    updateAutoSize();
    Control::onAnimationEvent(e);
}

GuiVec2 SnapPanel::sizeHintFor(GuiVec2 available)
{
    const double cl = _clientLeftMargin, ct = _clientTopMargin, cr = _clientRightMargin, cb = _clientBottomMargin;
    const double bl = _buttonLeftMargin, bt = _buttonTopMargin, br = _buttonRightMargin, bb = _buttonBottomMargin;
    GuiVec2 extent(cl + cr, ct + cb);
    if (_client) {
        const GuiVec2 own =
            _client->isAutoSize() ? _client->sizeHintFor(available - GuiVec2(cl + cr, ct + cb)) : _client->size();
        extent = extent + clampToLimits(_client, own);
    }
    GuiVec2 result(0, 0);
    // Zero means no header band, a negative size asks the header for its own. Band 20 with button
    // margins 2 + 2 and a 100 high client with margins 4 + 4 gives 24 collapsed and 132 expanded.
    if (_buttonSize != 0.0) {
        double b = _buttonSize;
        if (b < 0.0 && _header)
            b = vertical() ? _header->sizeHint().y : _header->sizeHint().x;
        result = vertical() ? GuiVec2(available.x, bt + bb + b) : GuiVec2(bl + br + b, height());
    }
    if (!_client)
        return result;
    if (vertical()) {
        // The client's width counts even while collapsed, so toggling does not make the panel
        // narrower.
        result.x = std::max(result.x, extent.x);
        if (!_collapsed)
            result.y += extent.y;
    } else {
        result.y = std::max(result.y, extent.y);
        if (!_collapsed)
            result.x += extent.x;
    }
    return result;
}

GuiVec2 SnapPanel::sizeHint()
{
    return sizeHintFor(size());
}

void SnapPanel::onResized()
{
    relayout();
}

void SnapPanel::relayout()
{
    // Resizing a child can change the panel's size and come back here through onResized. One
    // nested pass is allowed so the layout follows that new size; deeper ones are dropped, which
    // ends the recursion.
    ++_layoutNesting;
    if (_layoutNesting <= 2)
        layoutChildren();
    --_layoutNesting;
}

void SnapPanel::layoutChildren()
{
    const double W = width();
    const double H = height();
    const double cl = _clientLeftMargin, ct = _clientTopMargin, cr = _clientRightMargin, cb = _clientBottomMargin;
    const double bl = _buttonLeftMargin, bt = _buttonTopMargin, br = _buttonRightMargin, bb = _buttonBottomMargin;

    GuiVec2 hs(W - bl - br, H - bt - bb);
    if (_header) {
        double mainSize = _buttonSize;
        if (mainSize < 0.0)
            mainSize = vertical() ? _header->sizeHint().y : _header->sizeHint().x;
        if (vertical())
            hs.y = mainSize;
        else
            hs.x = mainSize;
    }

    GuiVec2 cs(0, 0);
    if (_client) {
        if (_clientFillsPanel) {
            // The client takes what the header band leaves: height 200, band 20 with margins 2 + 2
            // and no client margins gives 176.
            cs = GuiVec2(W - cl - cr, H - ct - cb);
            if (vertical())
                cs.y -= hs.y + bt + bb;
            else
                cs.x -= hs.x + bl + br;
        } else {
            // The client keeps its own length here, and the hint is asked for no less than its
            // present size, so a shrinking panel does not squeeze it.
            cs = _client->isAutoSize()
                     ? _client->sizeHintFor(GuiVec2(std::max(_client->width(), W), std::max(_client->height(), H)))
                     : _client->size();
            if (vertical())
                cs.x = W - cl - cr;
            else
                cs.y = H - ct - cb;
        }
    }

    GuiVec2 hp, cp;
    switch (_side) {
    case HeaderLeft:
        hp = GuiVec2(bl, bt);
        cp = GuiVec2(bl + hs.x + br + cl, ct);
        break;
    case HeaderRight:
        hp = GuiVec2(W - br - hs.x, bt);
        cp = GuiVec2(cl, ct);
        break;
    case HeaderTop:
        hp = GuiVec2(bl, bt);
        cp = GuiVec2(cl, bt + hs.y + bb + ct);
        break;
    default:
        hp = GuiVec2(bl, H - bb - hs.y);
        cp = GuiVec2(cl, ct);
        break;
    }
    // Pins the client's end to the panel's far edge, so it slides behind the header's side while
    // collapsing: a 100 high client in a panel shrunk to 70 sits at y = -30.
    if (_alignClientToEnd && (_side == HeaderLeft || _side == HeaderTop))
        cp = GuiVec2(W - cr - cs.x, H - cb - cs.y);

    if (_header) {
        _header->resize(hs);
        _header->setTransform(GuiTransform::makeTranslation(hp));
    }
    if (_client) {
        _client->resize(cs);
        _client->setTransform(GuiTransform::makeTranslation(cp));
    }
}

void SnapPanel::styleChanged()
{
    Style* s = style();
    if (!s)
        return;
    // Replaces the initial -1, so a style without this metric means no header band rather than the
    // header's own size.
    _buttonSize = s->metric(_metricsName, "ButtonSize", 0.0);
    if (_buttonSize != 0.0) {
        _buttonLeftMargin = s->metric(_metricsName, "ButtonLeftMargin", 0.0);
        _buttonTopMargin = s->metric(_metricsName, "ButtonTopMargin", 0.0);
        _buttonRightMargin = s->metric(_metricsName, "ButtonRightMargin", 0.0);
        _buttonBottomMargin = s->metric(_metricsName, "ButtonBottomMargin", 0.0);
    } else {
        _button.hide();
    }
    _clientLeftMargin = s->metric(_metricsName, "ClientLeftMargin", 0.0);
    _clientTopMargin = s->metric(_metricsName, "ClientTopMargin", 0.0);
    _clientRightMargin = s->metric(_metricsName, "ClientRightMargin", 0.0);
    _clientBottomMargin = s->metric(_metricsName, "ClientBottomMargin", 0.0);
    updateAutoSize();
    // New margins can move the children even when the panel's size stays the same and no resize
    // runs.
    relayout();
}

void SnapPanel::childRemoved(Widget* child)
{
    // Reached with a current child only when it is removed from outside; the setters clear their
    // pointer first. An owned client must not leave this way, since _ownedClient would still hold
    // it.
    if (child == _client) {
        _client = nullptr;
        if (_ownedClient)
            ::oru::assertionFailed(ORU_ASSERT_TEXT(!_ownedClient));
    } else if (child == _header && child != &_button) {
        // A custom header taken away elsewhere: the toggle comes back rather than a dangling header.
        _header = &_button;
        _button.show();
        addChild(&_button);
    }
    Control::childRemoved(child);
}

void SnapPanel::childResized(Widget* child)
{
    // During an animation the size belongs to the animation; onAnimationEvent fits the panel
    // afterwards.
    if (child == _client && !isAnimating())
        updateAutoSize();
    Control::childResized(child);
}

} // namespace oru::gui
