/*
 * Shows one page at a time under a row of tab buttons that fade in while the pointer is over the
 * control. A button that becomes checked emits its page; the control then switches the page stack
 * and unchecks all buttons, after which the button marks itself checked again. A flag shared by
 * all buttons keeps the changes made along the way from starting further page switches. Add all
 * tabs before selecting one.
 */
#include "plugin/common/gui/SpecialTabControl.h"

#include "assert/Assert.h"
#include "gui/WidgetAnimation.h"
#include "i18n/Translate.h"

namespace oru::plugin_common {

namespace {

constexpr double kFadeSeconds = 0.3;

// One flag for every tab button of the program: while one button handles its own change, the
// changes it causes in the others pass through without re-entering.
bool& tabButtonReentry()
{
    // A plain bool without locking, so all tab buttons have to be used from a single thread.
    static bool inHandler = false;
    return inHandler;
}

} // namespace

SpecialTabControlButton::SpecialTabControlButton()
    : gui::ToggleButton(text::FastString(), text::FastString("ToggleButton"), text::FastString("Button"))
{
}

SpecialTabControlButton::~SpecialTabControlButton() = default;

void SpecialTabControlButton::emitCheckedChanged()
{
    gui::ToggleButton::emitCheckedChanged();
    bool& reentry = tabButtonReentry();
    // A nested call finds the flag set and does no more than the base notification and a repaint.
    if (!reentry) {
        reentry = true;
        if (_checked) {
            pageSelected.emit(page);
            // showPage unchecked every button, this one included.
            _checked = true;
            // The member was written directly, so the displayed state has to be refreshed by hand.
            updateState();
        } else {
            // A click on the shown tab keeps it shown.
            _checked = true;
            updateState();
        }
        reentry = false;
    }
    update();
}

SpecialTabControl::SpecialTabControl() : gui::Widget(false, true), _overlayBackground(false, true)
{
    addChild(&_pages);
    addChild(&_overlayBackground);
    _overlayBackground.setStyleName(text::FastString("LoupeHistogramOverlayWidget"));
    _overlayBackground.hide();
}

// The connections go first because their handlers capture this control. Buttons, overlay and page
// stack belong to members, so they are detached before those members are destroyed.
SpecialTabControl::~SpecialTabControl()
{
    _connections.clear();
    for (auto& button : _tabControls)
        removeChild(button.get());
    removeChild(&_overlayBackground);
    _pages.removeAllChildren();
    removeChild(&_pages);
}

void SpecialTabControl::addTab(gui::Widget* page, const text::FastString& caption)
{
    util::SharedPtr<SpecialTabControlButton> button(new SpecialTabControlButton());
    button->setCaption(caption);
    button->page = page;
    button->changeStyleName(text::FastString("LoupeButton"));
    _pages.addChild(page);
    _connections.emplace_back(button->pageSelected.connect([this](gui::Widget* const& p) { showPage(p); }));
    addChild(button.get());
    _tabControls.push_back(button);
    layoutTabs();
    button->hide();

    // The help topic is chosen by comparing with the translated word, so a caption has to be
    // passed in already translated. Other captions get no help topic.
    if (caption == i18n::translate(text::FastString("Loupe")))
        registerHelp(button.get(), text::FastString("CommonLoupeButton"));
    else if (caption == i18n::translate(text::FastString("Histogram")))
        registerHelp(button.get(), text::FastString("CommonHistogramButton"));

    // Each added tab brings the first page back to the front, whatever was selected before.
    _tabControls.front()->check();
    _pages.setCurrentWidget(_tabControls.front()->page);
}

void SpecialTabControl::selectTab(std::size_t pageNumber)
{
    ORU_ASSERT(pageNumber < _tabControls.size());
    // A stored page number from a hand-edited configuration must not index past the tabs.
    if (pageNumber >= _tabControls.size())
        return;
    SpecialTabControlButton* button = _tabControls[pageNumber].get();
    // showPage() unchecks every button, so check() has to follow it or the chosen tab would end up
    // unmarked.
    showPage(button->page);
    button->check();
}

// Places the buttons side by side: widths of 60, 80 and 50 put them at x 0, 60 and 140. The
// overlay takes its height from the first button.
void SpecialTabControl::layoutTabs()
{
    double x = 0;
    for (auto& button : _tabControls) {
        button->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(x, 0)));
        x += button->width();
    }
    if (!_tabControls.empty())
        _overlayBackground.resize(width(), _tabControls.front()->height());
}

void SpecialTabControl::showPage(gui::Widget* page)
{
    _pages.setCurrentWidget(page);
    for (auto& button : _tabControls)
        button->uncheck();
}

int SpecialTabControl::currentPageIndex() const
{
    return _pages.currentIndex();
}

void SpecialTabControl::onResized()
{
    // The pages fill the whole control, so the buttons lie over the top of the page and take no
    // space from it.
    _pages.resize(size());
    layoutTabs();
}

void SpecialTabControl::styleChanged()
{
    gui::Widget::styleChanged();
    // A new style can change the button widths, and every position depends on the widths before
    // it.
    layoutTabs();
}

void SpecialTabControl::hoverEntered()
{
    _overlayBackground.show(new gui::LinearFadeAnimation(kFadeSeconds));
    for (auto& button : _tabControls)
        button->show(new gui::LinearFadeAnimation(kFadeSeconds));
    update();
}

void SpecialTabControl::hoverLeft()
{
    _overlayBackground.hide(new gui::LinearFadeAnimation(kFadeSeconds));
    for (auto& button : _tabControls)
        button->hide(new gui::LinearFadeAnimation(kFadeSeconds));
    update();
}

void SpecialTabControl::registerHelp(gui::Widget* widget, const text::FastString& helpId)
{
    if (widget)
        _helpRegistration.add(widget, helpId);
}

} // namespace oru::plugin_common
