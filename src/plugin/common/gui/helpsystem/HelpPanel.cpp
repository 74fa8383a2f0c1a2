/*
 * Turns the controller's show and hide signals into caption and body widgets inside a panel of
 * fixed height, and scrolls a body that is too long for it. onShowUserInfo gives each text its
 * format, lets it create a widget and hands that to a ContentContainer, which owns it from then
 * on. When a text is withdrawn, showPanelInfo sends the panel's own text down the same path. A
 * style change reads the style, sets the formats, rebuilds the layout and refills it, in that
 * order, because each step uses the results of earlier ones.
 */
#include "plugin/common/gui/helpsystem/HelpPanel.h"

#include "assert/Assert.h"
#include "gui/FrameLayout.h"
#include "gui/GenericViewport.h"
#include "gui/Pusher.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/helpsystem/HelpIds.h"
#include "plugin/common/gui/helpsystem/UserInfoProvider.h"

#include <algorithm>

namespace oru::plugin_common {

using text::FastString;

// ContentContainer

HelpPanel::ContentContainer::ContentContainer() : gui::Widget(false, true) {}

HelpPanel::ContentContainer::~ContentContainer()
{
    // The timer's callback captures a bare this, so it is cancelled before the rest is taken down.
    cancelScroll();
    if (gui::Widget* content = _content) {
        // Cleared before the delete, so that nothing called while the child goes can reach it
        // through _content.
        _content = nullptr;
        delete content;
    }
    dropRetired();
}

// Takes ownership of the widget; null just empties the container. Clearing first also resets
// _scrolled, so a new text starts at its top.
void HelpPanel::ContentContainer::setContent(gui::Widget* widget)
{
    clear();
    _content = widget;
    if (widget)
        addChild(widget);
    layoutContent();
}

// Gives up the current content in one of two ways: deleted at once, or moved to _retired while the
// pointer is inside. If texts A, B and C arrive in turn under a resting pointer, A and B wait in
// _retired until hoverLeft or the destructor drops them.
void HelpPanel::ContentContainer::releaseContent()
{
    gui::Widget* content = _content;
    _content = nullptr;
    if (!content)
        return;
    if (content->parent() == this)
        removeChild(content);
    // The pointer may rest on the old text: it stays alive until the pointer leaves.
    if (_pointerInside)
        _retired.push_back(util::SharedPtr<gui::Widget>(content));
    else
        delete content;
}

void HelpPanel::ContentContainer::clear()
{
    releaseContent();
    // If this stayed set, layoutContent would place the next text at its end instead of its top.
    _scrolled = false;
    cancelScroll();
    removeAllChildren();
}

// May be called with no timer running: a null handle skips the viewport, and the handle is dropped
// in either case.
void HelpPanel::ContentContainer::cancelScroll()
{
    if (_scrollTimer && viewport())
        viewport()->cancelTimer(_scrollTimer);
    _scrollTimer.reset();
}

bool HelpPanel::ContentContainer::isScrollPending() const
{
    return _scrollTimer && viewport() && viewport()->isTimerPending(_scrollTimer);
}

// Each call starts the delay afresh. Without content or a viewport no timer is set, and the text
// stays where it is.
void HelpPanel::ContentContainer::startAutoScroll()
{
    if (!_content)
        return;
    cancelScroll();
    gui::GenericViewport* vp = viewport();
    if (!vp)
        return;
    // The viewport timer runs on the GUI thread and is cancelled with the container.
    _scrollTimer = vp->addTimer(ScrollDelay, util::Function0<void>([this] {
                                    // The timer has fired, so its handle is dropped first; a later
                                    // cancelScroll then has nothing to cancel.
                                    _scrollTimer.reset();
                                    scrollToEnd();
                                }));
}

void HelpPanel::ContentContainer::scrollToEnd()
{
    if (!_content)
        return;
    // The part of the text that hangs out below: content 260 high in a container of 200 gives 60,
    // so the text moves to y = -60. The animation's length is proportional to that distance, so
    // longer texts scroll at the same pace. A text that fits gives zero or less and does not move.
    const double d = _content->height() - height();
    if (d <= 0.0)
        return;
    _content->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(0.0, -d)),
                           new gui::LinearFadeAnimation(d / ScrollSpeed));
    // Tells layoutContent to keep the end of the text in view when the container is laid out
    // again.
    _scrolled = true;
}

void HelpPanel::ContentContainer::layoutContent()
{
    if (!_content)
        return;
    const gui::GuiVec2 hint = measured(size());
    // The content is at most as wide and at least as high as the container: a hint of 180 x 90 in
    // 200 x 120 gives 180 x 120.
    _content->resize(gui::GuiVec2(std::min(width(), hint.x), std::max(height(), hint.y)));
    // A scrolled text stays aligned with the bottom: 200 - 260 = -60. Once the container is tall
    // enough for the whole text, both heights are equal and y is 0 again.
    const double y = _scrolled ? height() - _content->height() : 0.0;
    _content->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(0.0, y)));
}

// Needs content; both callers test for it first.
gui::GuiVec2 HelpPanel::ContentContainer::measured(gui::GuiVec2 available) const
{
    // Wrapped text lays out only the lines that fit the height offered: measure without that limit.
    return _content->sizeHintFor(gui::GuiVec2(available.x, std::max(available.y, MeasureHeight)));
}

// Takes all the width offered. An empty container asks for no height.
gui::GuiVec2 HelpPanel::ContentContainer::sizeHintFor(gui::GuiVec2 available)
{
    return gui::GuiVec2(available.x, _content ? measured(available).y : 0.0);
}

gui::GuiVec2 HelpPanel::ContentContainer::sizeHint()
{
    return sizeHintFor(size());
}

// A new width can wrap the text differently, so it is measured and placed again.
void HelpPanel::ContentContainer::onResized()
{
    layoutContent();
}

void HelpPanel::ContentContainer::hoverEntered()
{
    // releaseContent reads this flag to decide whether a replaced text must be kept alive for now.
    _pointerInside = true;
}

void HelpPanel::ContentContainer::hoverLeft()
{
    dropRetired();
    _pointerInside = false;
}

void HelpPanel::ContentContainer::dropRetired()
{
    _retired.clear();
}

// HelpPanel

HelpPanel::HelpPanel(const FastString& styleName, const util::SharedPtr<ApplicationController>& controller)
    : gui::SnapPanel(HeaderBottom, FastString(), FastString(), FastString("SnapPanelWithoutButton")),
      _appController(controller), _styleName(styleName),
      _mainLayout(new gui::FrameLayout),
      _captionArea(new gui::FrameLayout),
      _bodyTextArea(new gui::FrameLayout),
      _header(new gui::FrameLayout),
      _bodyLayout(new gui::FrameLayout),
      _captionContainer(new ContentContainer),
      _bodyContainer(new ContentContainer)
{
    setAutoSize(true);
    setCollapsed(true, false);
    if (util::SharedPtr<ApplicationController> controller = _appController.lock()) {
        // The handlers capture a bare this; storing the connections lets the destructor cut them.
        _connections.emplace_back(controller->OnShowUserInfo.connect(
            [this](const UserInfoContent& content) { onShowUserInfo(content); }));
        _connections.emplace_back(controller->OnHideUserInfo.connect([this] { onHideUserInfo(); }));
    }
}

HelpPanel::~HelpPanel()
{
    // Cut first, so that no signal reaches the panel while its layouts and containers are being
    // taken apart.
    _connections.clear();
    // The layouts go before the widgets they hold, each detached first.
    setClient(nullptr);
    for (gui::FrameLayout* layout : {_mainLayout.get(), _bodyLayout.get(), _header.get(), _captionArea.get(),
                                     _bodyTextArea.get()})
        layout->removeAllChildren();
}

void HelpPanel::styleChanged()
{
    gui::SnapPanel::styleChanged();
    readPanelStyle();
    _captionFormat = InfoTextFormat{_style.captionTextPart, _style.captionFontName, 2};
    _bodyFormat = InfoTextFormat{_style.bodyTextPart, _style.bodyFontName, 2};
    rebuildLayout();
    // The old widgets were made with the old formats, so they are thrown away. The text of a
    // hovered widget is not brought back: the panel's own text stands in until the next signal.
    _captionContainer->clear();
    _bodyContainer->clear();
    showPanelInfo();
}

void HelpPanel::readPanelStyle()
{
    // Starting from defaults keeps values of an earlier style from lingering, also when there is
    // no style to read.
    _style = HelpPanelStyle();
    gui::Style* s = style();
    if (!s)
        return;
    const FastString& n = _styleName;
    _style.panelBackground = s->string(n, FastString("PanelBackground"));
    _style.panelHeight = s->metric(n, FastString("PanelHeight"), 0.0);
    _style.headerHeight = s->metric(n, FastString("HeaderHeight"), 0.0);
    _style.captionMargins = s->margins(n, FastString("CaptionMargins"), gui::Margins());
    _style.bodyMargins = s->margins(n, FastString("BodyMargins"), gui::Margins());
    _style.captionTextPart = s->string(n, FastString("CaptionTextPart"));
    _style.captionFontName = s->string(n, FastString("CaptionFontName"));
    _style.bodyTextPart = s->string(n, FastString("BodyTextPart"));
    _style.bodyFontName = s->string(n, FastString("BodyFontName"));
    _style.closeButtonMargins = s->margins(n, FastString("CloseButtonMargins"), gui::Margins());
    _style.closeButtonDrawPart = s->string(n, FastString("CloseButtonDrawPart"));
    _style.closeButtonStylePart = s->string(n, FastString("CloseButtonStylePart"));
    _style.headerIconButtonPart = s->string(n, FastString("HeaderIconButtonPart"));
    _style.headerIconButtonStyle = s->string(n, FastString("HeaderIconButtonStyle"));
}

// Puts the tree together anew: the header with title and close button on top, below it the caption
// line, and the body text in the space left. The layouts and containers are reused across style
// changes; only the two buttons are created again, as their style parts are passed to the
// constructor.
void HelpPanel::rebuildLayout()
{
    const HelpPanelStyle& st = _style;
    setAutoSize(true);
    setAnimated(true);
    setMaximumSize(gui::GuiVec2(maximumSize().x, st.panelHeight));
    _captionContainer->setAutoSize(true);
    _bodyContainer->setAutoSize(true);

    // Detach the old tree before its buttons are replaced.
    setClient(nullptr);
    for (gui::FrameLayout* layout : {_mainLayout.get(), _bodyLayout.get(), _header.get(), _captionArea.get(),
                                     _bodyTextArea.get()})
        layout->removeAllChildren();

    std::unique_ptr<gui::Pusher> close(new gui::Pusher(FastString(), st.closeButtonDrawPart, st.closeButtonStylePart,
                                                       false));
    _closeButton = std::move(close);
    _closeButton->OnClick.connect([this](const int&) { onCloseClicked(); });
    _closeButton->setAutoSize(false);

    _titleButton.reset(new gui::Pusher(i18n::translate(FastString("INSTANT HELP")).toUpper(),
                                       st.headerIconButtonPart, st.headerIconButtonStyle, false));
    _titleButton->setAutoSize(true);
    // Equal minimum and maximum heights pin the title, and with it the header line, to the style's
    // header height, while the width limits stay as they were.
    _titleButton->setMinimumSize(gui::GuiVec2(_titleButton->minimumSize().x, st.headerHeight));
    _titleButton->setMaximumSize(gui::GuiVec2(_titleButton->maximumSize().x, st.headerHeight));

    _header->setAutoSize(true);
    _header->add(_titleButton.get(), gui::FrameLayout::Fill);
    _header->add(_closeButton.get(), gui::FrameLayout::Right, static_cast<int>(st.closeButtonMargins.left),
                 static_cast<int>(st.closeButtonMargins.right), static_cast<int>(st.closeButtonMargins.top),
                 static_cast<int>(st.closeButtonMargins.bottom), 0);

    _captionArea->setAutoSize(true);
    _captionArea->setMargins(static_cast<int>(st.captionMargins.left), static_cast<int>(st.captionMargins.right),
                             static_cast<int>(st.captionMargins.top), static_cast<int>(st.captionMargins.bottom));
    _captionArea->add(_captionContainer.get(), gui::FrameLayout::Fill);

    _bodyTextArea->setAutoSize(true);
    _bodyTextArea->setMargins(static_cast<int>(st.bodyMargins.left), static_cast<int>(st.bodyMargins.right),
                              static_cast<int>(st.bodyMargins.top), static_cast<int>(st.bodyMargins.bottom));
    _bodyTextArea->add(_bodyContainer.get(), gui::FrameLayout::Fill);

    _bodyLayout->setAutoSize(true);
    _bodyLayout->add(_captionArea.get(), gui::FrameLayout::Top);
    _bodyLayout->add(_bodyTextArea.get(), gui::FrameLayout::Fill);

    _mainLayout->setAutoSize(true);
    // With both limits equal, the layout's height does not depend on the text: a PanelHeight of
    // 180 gives 180 for a short text and a long one.
    _mainLayout->setMinimumSize(gui::GuiVec2(0.0, st.panelHeight));
    _mainLayout->setMaximumSize(gui::GuiVec2(_mainLayout->maximumSize().x, st.panelHeight));
    _mainLayout->setStyleName(st.panelBackground);
    _mainLayout->add(_header.get(), gui::FrameLayout::Top);
    _mainLayout->add(_bodyLayout.get(), gui::FrameLayout::Fill);

    // Attached last, when the tree is complete.
    setClient(_mainLayout.get());
}

void HelpPanel::onShowUserInfo(const UserInfoContent& content)
{
    ORU_ASSERT_MSG(content.caption, "caption");
    ORU_ASSERT_MSG(content.body, "body");
    // Both texts are required: if one is missing, the texts shown before stay as they are.
    if (!content.caption || !content.body)
        return;
    // The format has to be set before createWidget, so that the widget is made with it.
    content.caption->applyTextFormat(_captionFormat);
    gui::Widget* captionWidget = content.caption->createWidget();
    ORU_ASSERT_MSG(captionWidget, "caption_widget");
    _captionContainer->setContent(captionWidget);
    content.body->applyTextFormat(_bodyFormat);
    gui::Widget* bodyWidget = content.body->createWidget();
    ORU_ASSERT_MSG(bodyWidget, "body_widget");
    _bodyContainer->setContent(bodyWidget);
    // Only the body scrolls. Its timer is started even when the panel is collapsed, because that
    // check comes later.
    _bodyContainer->startAutoScroll();
    // A closed panel keeps its size: laying the left panel out again under a resting pointer
    // would hand the hover to another widget, whose text would come here again.
    if (isCollapsed())
        return;
    // Its height is fixed: sized down and up again for every text, it moved the widgets under a
    // resting pointer, whose own texts came here in turn.
    updateAutoSize();
    // The panel keeps its fixed height, so nothing above re-arranges it: the caption line at the
    // top must be measured again for its new text, or it keeps the height it had when empty.
    _bodyLayout->onResized();
}

void HelpPanel::onHideUserInfo()
{
    // Emptied first because showPanelInfo may find no controller, provider or text of its own, and
    // the withdrawn text must not remain then.
    _captionContainer->clear();
    _bodyContainer->clear();
    showPanelInfo();
}

// Calls onShowUserInfo directly instead of emitting the controller's signal, so other listeners of
// that signal are not told.
void HelpPanel::showPanelInfo()
{
    const util::SharedPtr<ApplicationController> controller = _appController.lock();
    if (!controller || !controller->userInfoProvider)
        return;
    if (const UserInfoContent* own = controller->userInfoProvider->info(FastString(helpids::CommonInstantHelpPanel)))
        onShowUserInfo(*own);
}

// Changes only the controller's value, the same one the help menu's instant-help entry toggles;
// the panel is not collapsed here.
void HelpPanel::onCloseClicked()
{
    util::SharedPtr<ApplicationController> controller = _appController.lock();
    if (controller && controller->showHelpPanel.get())
        controller->showHelpPanel = false;
}

} // namespace oru::plugin_common
