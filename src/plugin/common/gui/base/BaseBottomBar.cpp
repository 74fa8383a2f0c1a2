/*
 * Builds the bar's buttons, ties their clicks to the application controller and keeps the image
 * counter in step with the controller's image list. PREVIOUS and NEXT only write the controller's
 * current index; the change signal then comes back to updateImageCounter(), which sets the text,
 * the visibility and the enabled state together. A change of the image count takes the longer way
 * through refreshImageCounter(), which also rewords the save button. The destructor undoes the
 * wiring before the member widgets go.
 */
#include "plugin/common/gui/base/BaseBottomBar.h"

#include "assert/Assert.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/common/gui/helpsystem/HelpMenuButton.h"
#include "text/Format.h"

#include <algorithm>

namespace oru::plugin_common {

namespace {

using text::FastString;

// The English text itself is handed to the translator, so editing a literal also changes what is
// looked up.
FastString tr(const char* text)
{
    return i18n::translate(FastString(text));
}

// Translates before converting to capitals, so that the lookup sees the text as written and the
// translated word is capitalised too.
FastString caption(const char* text)
{
    return tr(text).toUpper();
}

// The whole pattern is translated, so a translation may place the two numbers in another order.
// Position 3 of 12 reads "3 of 12 images" in English.
FastString counterText(std::uint64_t position, std::uint64_t count)
{
    const FastString format = tr("%1 of %2 images");
    return (text::FormatStream(format.c_str()) % FastString(std::to_string(position)) %
            FastString(std::to_string(count)))
        .str();
}

// Without a constants store the answer is false, and the bar uses its standalone wording.
bool inHost()
{
    auto constants = PluginConstantsStore::instance();
    return constants && !constants->isStandalone();
}

FastString productName()
{
    auto constants = PluginConstantsStore::instance();
    return constants ? constants->productName() : FastString();
}

// The click handlers hold the controller they were built with, without keeping it alive.
template <class Op> auto withController(const util::SharedPtr<ApplicationController>& controller, Op op)
{
    util::WeakPtr<ApplicationController> weak(controller);
    // lock() yields a strong pointer for the length of the call, so the controller survives until
    // op returns even if the action drops its last other owner. Once it is gone a click does
    // nothing.
    return [weak, op](const int&) {
        if (auto c = weak.lock())
            op(*c);
    };
}

} // namespace

// Items on one side line up from the edge inwards in the order of the add() calls: help before
// SETTINGS at the left, OK before CANCEL at the right. Moving an add() therefore moves the button.
BaseBottomBar::BaseBottomBar(bool imageListMode, bool helpMenu,
                             const util::SharedPtr<ApplicationController>& appCtrl)
    : _appController(appCtrl), _settingsButton(FastString(), FastString("PushButton"), true),
      _cancelButton(FastString(), FastString("PushButton"), true),
      _okButton(FastString(), FastString("PushButton"), true),
      _brushButton(FastString(), FastString("PushButton"), true),
      _previousButton(FastString(), FastString("PushButton"), true),
      _nextButton(FastString(), FastString("PushButton"), true),
      _imageCounter(FastString("Default"), gui::ColorRGBAf(0.62f, 0.62f, 0.62f, 1.0f), 0),
      _navigationLayout(false, true), _imageListMode(imageListMode)
{
    resize(33, 39);
    setStyleName(FastString("BottomBarBG"));

    ORU_ASSERT(appCtrl);

    addHelpButton(appCtrl, helpMenu);

    _settingsButton.applyStyleName(FastString("BottomBarButton"));
    _settingsButton.setCaption(caption("SETTINGS"));
    _settingsButton.setToolTip(tr("Access the Settings Window"));
    add(&_settingsButton, Left, 0, 5, 6, 7, 0);
    // The connection is scoped: keeping it in _connections is what keeps the click wired.
    _connections.emplace_back(_settingsButton.OnClick.connect(
        withController(appCtrl, [](ApplicationController& c) { c.showOptionsDialog(); })));
    registerHelp(&_settingsButton, FastString("CommonSettingsButton"));

    if (_imageListMode) {
        _previousButton.applyStyleName(FastString("BottomBarButton"));
        _previousButton.setCaption(caption("PREVIOUS"));
        _previousButton.setToolTip(tr("Click here to edit the previous image"));
        _previousButton.setMinimumSize(gui::GuiVec2(0, 26));
        _navigationLayout.add(&_previousButton, Left, 3, 5, 6, 7, 0);
        _connections.emplace_back(_previousButton.OnClick.connect([this](const int&) { previousImage(); }));

        // Stands in until refreshImageCounter() or a controller signal supplies the real numbers.
        _imageCounter.setCaption(counterText(1, 1));
        _imageCounter.setAutoSize(true);
        _navigationLayout.add(&_imageCounter, Left, 0, 0, 0, 0, 15);

        _nextButton.applyStyleName(FastString("BottomBarButton"));
        _nextButton.setCaption(caption("NEXT"));
        _nextButton.setToolTip(tr("Click here to edit the next image"));
        _navigationLayout.add(&_nextButton, Right, 3, 5, 6, 7, 0);
        _connections.emplace_back(_nextButton.OnClick.connect([this](const int&) { nextImage(); }));

        _navigationLayout.setAutoSize(true);
        setClient(&_navigationLayout, 0, 0, 0, 0, 3);
        // Stays hidden until updateImageCounter() is told of at least two images.
        _navigationLayout.hide();

        if (appCtrl) {
            // A raw pointer is enough here: the signal is a member of this same controller, so it
            // cannot fire after the controller is gone.
            ApplicationController* controller = appCtrl.get();
            _connections.emplace_back(controller->currentImageIndex.OnValueChange.connect(
                [this, controller](const std::uint64_t& index) {
                    // The controller counts from 0 and the counter from 1: index 4 in a list of 10
                    // is shown as 5 of 10.
                    updateImageCounter(index + 1, controller->imageCount.value());
                }));
            _connections.emplace_back(
                controller->imageCount.OnChange.connect([this] { refreshImageCounter(); }));
        }
    }

    _okButton.applyStyleName(FastString("BottomBarButtonFocus"));
    if (inHost()) {
        _okButton.setCaption(caption("OK"));
        _okButton.setToolTip(tr("Click to apply the filter"));
    } else {
        setSaveCaption(1);
    }
    _okButton.setMinimumSize(gui::GuiVec2(85, 0));
    add(&_okButton, Right, 0, 23, 5, 6, 0);
    _connections.emplace_back(
        _okButton.OnClick.connect(withController(appCtrl, [](ApplicationController& c) { c.ok(); })));
    registerHelp(&_okButton, FastString("CommonOkButton"));

    _cancelButton.applyStyleName(FastString("BottomBarButton"));
    _cancelButton.setCaption(caption("CANCEL"));
    // The two cases are separate sentences for the translator; the product name replaces %* after
    // translation.
    const FastString cancelTip = inHost() ? tr("Click to exit %* without applying a filter to the image")
                                          : tr("Click to exit %* without saving your image");
    _cancelButton.setToolTip((text::FormatStream(cancelTip.c_str()) % productName()).str());
    _cancelButton.setMinimumSize(gui::GuiVec2(85, 0));
    add(&_cancelButton, Right, 3, 0, 6, 7, 0);
    _connections.emplace_back(
        _cancelButton.OnClick.connect(withController(appCtrl, [](ApplicationController& c) { c.requestCancel(); })));
    registerHelp(&_cancelButton, FastString("CommonCancelButton"));
}

BaseBottomBar::~BaseBottomBar()
{
    // Connections go first, so that no signal reaches a bar that is being taken apart. The widgets
    // are then detached while they still exist, since the layouts were given raw pointers to them.
    _connections.clear();
    _navigationLayout.removeAllChildren();
    // Takes the last item each time; the loop ends because every removal lowers itemCount().
    while (itemCount() > 0)
        removeChild(itemWidget(itemCount() - 1));
}

util::SharedPtr<BaseBottomBar> BaseBottomBar::create(bool imageListMode, bool helpMenu,
                                                     const util::SharedPtr<ApplicationController>& controller)
{
    // A bar built directly through the constructor gets no refresh and starts with the counter's
    // initial text.
    util::SharedPtr<BaseBottomBar> bar(new BaseBottomBar(imageListMode, helpMenu, controller));
    if (imageListMode)
        bar->refreshImageCounter();
    return bar;
}

void BaseBottomBar::addHelpButton(const util::SharedPtr<ApplicationController>& controller, bool helpMenu)
{
    _helpButton = util::SharedPtr<HelpMenuButton>(new HelpMenuButton(FastString("HelpButton"), controller));
    // The help button gets a null tour manager when there is no controller.
    _helpButton->initialize(controller ? controller->helpTourManager.get() : nullptr);
    _helpButton->setShowMenu(helpMenu);
    registerHelp(_helpButton.get(), FastString("CommonHelpButton"));
    add(_helpButton.get(), Left, 10, 2, 6, 7, 0);
}

void BaseBottomBar::registerHelp(gui::Widget* widget, const FastString& helpId)
{
    // A null widget is skipped without a registration.
    if (widget)
        _helpRegistration.add(widget, helpId);
}

gui::Widget* BaseBottomBar::helpButton() const
{
    return _helpButton.get();
}

// Call this once per bar. A second call would replace the separator whose raw pointer the layout
// was given, and would connect the click again, so that one click ran applySelectively() twice.
void BaseBottomBar::addBrushButton()
{
    _separator = util::SharedPtr<SeparatorLine>(new SeparatorLine(FastString("TopBarSeparator")));
    _separator->resize(2, 1);
    add(_separator.get(), Right, 3, 5, 7, 8, 0);

    _brushButton.setMinimumSize(gui::GuiVec2(85, 0));
    _brushButton.applyStyleName(FastString("BottomBarButton"));
    _brushButton.setCaption(caption("BRUSH"));
    _brushButton.setToolTip(tr("Click to apply the filter selectively to the image"));
    add(&_brushButton, Right, 3, 5, 6, 7, 0);

    auto appCtrl = appController();
    ORU_ASSERT(appCtrl);
    _connections.emplace_back(_brushButton.OnClick.connect(
        withController(appCtrl, [](ApplicationController& c) { c.applySelectively(); })));
    registerHelp(&_brushButton, FastString("CommonBrushButton"));
}

void BaseBottomBar::updateImageCounter(std::uint64_t position, std::uint64_t count)
{
    if (!_imageListMode)
        return;
    _imageCounter.setCaption(counterText(position, count));
    if (count < 2)
        _navigationLayout.hide();
    else
        _navigationLayout.show();
    // Position 1 of 3 leaves only NEXT enabled, and 3 of 3 only PREVIOUS.
    _previousButton.setEnabled(position != 1);
    _nextButton.setEnabled(position != count);
}

// Both values are read afresh, so this can be called at any time while the controller lives.
// Without a controller the texts stay as they are.
void BaseBottomBar::refreshImageCounter()
{
    auto appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (!appCtrl)
        return;
    const std::uint64_t count = appCtrl->imageCount.value();
    updateImageCounter(appCtrl->currentImageIndex.value() + 1, count);
    setSaveCaption(count);
}

void BaseBottomBar::setSaveCaption(std::uint64_t count)
{
    // An empty list gets the singular wording too.
    if (count < 2) {
        _okButton.setCaption(caption("SAVE"));
        _okButton.setToolTip(tr("Click to save your image"));
    } else {
        _okButton.setCaption(caption("SAVE ALL"));
        _okButton.setToolTip(tr("Click to save your images"));
    }
}

void BaseBottomBar::previousImage()
{
    auto appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (!appCtrl)
        return;
    const std::uint64_t index = appCtrl->currentImageIndex.value();
    // The index is unsigned, so 0 - 1 would wrap; testing first maps both 0 and 1 to 0, while 5
    // becomes 4. The assignment also drives the counter, through the index signal.
    appCtrl->currentImageIndex = index < 2 ? 0 : index - 1;
}

void BaseBottomBar::nextImage()
{
    auto appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (!appCtrl)
        return;
    const std::uint64_t index = appCtrl->currentImageIndex.value();
    const std::uint64_t count = appCtrl->imageCount.value();
    // With fewer than two images there is no next one (and count - 2 would wrap).
    if (count < 2)
        return;
    // Stops at the last image: with 5 images index 2 becomes 3, while index 4 is first cut to 3
    // and so stays 4.
    appCtrl->currentImageIndex = std::min(index, count - 2) + 1;
}

} // namespace oru::plugin_common
