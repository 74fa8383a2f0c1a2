/*
 * Shows the loupe and the histogram as pages of one tab control. The histogram is refreshed in a
 * loop: the control's update request repaints the widget, the paint hook runs the control's
 * update, and its ready signal hands the result to the widget. The shown tab and the histogram
 * channel are kept in two places, the global configuration and the UiStateFlags, and both restore
 * the tab through selectTabChecked.
 */
#include "plugin/common/gui/LoupeHistogramWidget.h"

#include "assert/Assert.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/AppControlledLoupe.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/gui/HistogramControl.h"
#include "plugin/common/gui/HistogramWidget.h"
#include "plugin/common/gui/SpecialTabControl.h"
#include "plugin/common/gui/overlay/SpecialTabControlWithPinTool.h"

#include <algorithm>

namespace oru::plugin_common {

namespace {

using text::FastString;

const char* const kStickyGroup = "Sticky UI States";
const char* const kTabKey = "ShowLoupeOrHistogram";
const char* const kChannelKey = "ShowHistogramChannel";
constexpr int kDefaultChannel = 4;

} // namespace

LoupeHistogramWidget::LoupeHistogramWidget(const util::SharedPtr<ApplicationController>& appCtrl)
    : gui::Widget(false, true), _appController(appCtrl), _histogram(new HistogramWidget()),
      _histogramControl(HistogramControl::create())
{
    // Recomputed lazily: only when the display is about to be painted and the image changed.
    _histogram->setPaintHook([this](gui::Canvas&) { _histogramControl->update(); });

    ORU_ASSERT(appCtrl);
    if (appCtrl) {
        // The destructor deletes both widgets, so the factory must hand over ones that nobody else
        // deletes.
        _loupe = appCtrl->factory().createLoupe(appCtrl);
        _tabControl = appCtrl->factory().createLoupeTabControl(appCtrl);
    }
    // A factory without a tab control still gets the plain one, so the area works.
    if (!_tabControl)
        _tabControl = new SpecialTabControl();

    registerHelp(_loupe, FastString("CommonLoupeArea"));
    registerHelp(_histogram.get(), FastString("CommonHistogramArea"));

    // Added first so that the loupe is page 0, the number the pin handler selects and the saved
    // states refer to. Without a loupe the histogram becomes page 0.
    if (_loupe) {
        _loupe->setAutoSize(true);
        _tabControl->addTab(_loupe, i18n::translate(FastString("Loupe")));
    }

    _histogramFrame.resize(256, 150);
    _histogramFrame.setMargins(8, 8, 8, 8);
    _histogramFrame.setStyleName(FastString("HistogramFrame"));
    _histogramFrame.setClient(_histogram.get(), 0, 0, 0, 0, 0);
    _histogram->resize(256, 100);
    _histogram->setStyleName(FastString("ControlPointListBackground"));
    _histogram->setUseRGBOverlay(true);
    _histogram->setClippingRange(true, 0.35f, 0.9f);
    _histogram->setLuminanceZones(true, true, false, 0.0f, -1.0f, -1.0f, 0.995f);
    const gui::ColorRGBAf red(1.0f, 0.0f, 0.0f, 0.6f);
    const gui::ColorRGBAf green(0.0f, 1.0f, 0.0f, 0.6f);
    _histogram->setZoneColors(red, red, green, green);
    _histogram->setHeightMode(2);
    _tabControl->addTab(&_histogramFrame, i18n::translate(FastString("Histogram")));

    addChild(_tabControl);

    if (appCtrl) {
        // Any change of the pin-tool state, whatever the new value, brings page 0 to the front.
        _pinConnection = util::ScopedConnection(
            appCtrl->pinToolState.OnChange.connect([this] { _tabControl->selectTab(0); }));
    }
    // The connection is made right here, while the capture is initialised; the member stores only
    // the call that cuts it, for the destructor.
    _controlDisconnector = [connection = _histogramControl->connectHistogramReady([this] {
        _histogram->setHistogram(_histogramControl->histogram());
    })]() mutable { connection.disconnect(); };
    _connections.emplace_back(_histogramControl->connectUpdateRequested([this] { _histogram->update(); }));
    // The result is kept so that the destructor unregisters only after a successful registration.
    if (appCtrl)
        _registeredAsStateful = appCtrl->registerStatefulUiElement(this);
}

void LoupeHistogramWidget::registerHelp(gui::Widget* widget, const FastString& helpId)
{
    // Accepts null because a factory may supply no loupe.
    if (widget)
        _helpRegistration.add(widget, helpId);
}

LoupeHistogramWidget::~LoupeHistogramWidget()
{
    // The controller is not kept alive from here; if it is already gone, there is nothing left to
    // unregister from.
    if (_registeredAsStateful)
        if (auto controller = _appController.lock())
            controller->unregisterStatefulUiElement(this);
    // The handlers use the tab control, the histogram and its control, so the connections are cut
    // before any of these goes away.
    if (_controlDisconnector)
        _controlDisconnector();
    _connections.clear();
    _pinConnection = util::ScopedConnection();
    removeChild(_tabControl);
    delete _tabControl;
    // The histogram has its own owning member, so it is taken out of the frame rather than left as
    // its child.
    _histogramFrame.removeAllChildren();
    _histogramControl.reset();
    delete _loupe;
}

void LoupeHistogramWidget::onResized()
{
    if (_tabControl)
        _tabControl->resize(size());
}

int LoupeHistogramWidget::shownTab() const
{
    return _tabControl ? _tabControl->currentPageIndex() : 0;
}

void LoupeHistogramWidget::selectTabChecked(long long pageNumber)
{
    // A hand-edited or damaged configuration may hold any number; only a tab's number is taken.
    if (!_tabControl || pageNumber < 0 ||
        pageNumber >= static_cast<long long>(_tabControl->tabButtons().size()))
        return;
    // The range was compared as a signed number, so -1 is refused before this cast could make it a
    // huge index. With two pages 0 and 1 pass; 2 leaves the current tab showing.
    _tabControl->selectTab(static_cast<std::size_t>(pageNumber));
}

void LoupeHistogramWidget::loadStickyState()
{
    util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock();
    // Without the group nothing was saved yet, and the current tab and channel stay as they are.
    if (!configuration || configuration->groupIndex(kStickyGroup) == -1)
        return;
    selectTabChecked(configuration->getInt(kStickyGroup, kTabKey, 0));
    _histogram->setDisplayMode(configuration->getInt(kStickyGroup, kChannelKey, kDefaultChannel));
}

void LoupeHistogramWidget::saveStickyState()
{
    util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    // Written unclamped: a negative index would be ignored by selectTabChecked on loading.
    configuration->setInt(kStickyGroup, kTabKey, shownTab(), true);
    configuration->setInt(kStickyGroup, kChannelKey, _histogram->displayMode(), true);
}

void LoupeHistogramWidget::restoreUiState(const UiStateFlags& flags)
{
    // A stored value too large for the signed type turns negative here and is then ignored.
    selectTabChecked(static_cast<long long>(flags.loupeHistogramMode));
    _histogram->setDisplayMode(flags.activeHistogramChannel);
}

void LoupeHistogramWidget::saveUiState(UiStateFlags* out_state_flags)
{
    ORU_ASSERT(out_state_flags);
    if (!out_state_flags)
        return;
    out_state_flags->activeHistogramChannel = _histogram->displayMode();
    // The field is unsigned, so a negative index is raised to 0 first; -1 would otherwise wrap to
    // the largest 64-bit value.
    out_state_flags->loupeHistogramMode = static_cast<uint64_t>(std::max(shownTab(), 0));
}

} // namespace oru::plugin_common
