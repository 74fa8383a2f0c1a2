/*
 * Assembles the right-hand panel from nested layouts and keeps its column of filter sections in
 * step with the controller. Construction builds the fixed frame and the loupe area, and initialize
 * then starts following image availability. While an image is available, each change of the module
 * list rebuilds the column; when it goes away, the column is emptied and the list is no longer
 * followed. The loupe area's collapse state passes through one getter and one setter, shared by
 * the sticky settings and the UI state record.
 */
#include "plugin/common/gui/base/BaseSidePanel.h"

#include "assert/Assert.h"
#include "filtermodule/IFilterModule.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/BaseFactory.h"
#include "plugin/common/gui/FilterNamePanel.h"
#include "plugin/common/gui/LoupeHistogramWidget.h"
#include "plugin/common/gui/PluginTwirlerButton.h"
#include "plugin/common/gui/SeparatorLine.h"

namespace oru::plugin_common {

namespace {

using text::FastString;

const char* const kStickyGroup = "Sticky UI States";
const char* const kCollapseLoupeKey = "collapseLoupe";
const gui::ColorRGBAf kDarkLine(0.11f, 0.11f, 0.11f, 1.0f);
const gui::ColorRGBAf kSectionsEndLine(0.3f, 0.3f, 0.3f, 1.0f);

} // namespace

// Only the loupe widgets and the signal connections need the controller. Without one, the frame is
// still built and both loupe pointers stay null, which is why later code tests them.
BaseSidePanel::BaseSidePanel(const util::SharedPtr<ApplicationController>& controller)
    : gui::SnapPanel(HeaderLeft, FastString("ZuSidePanelBG"), FastString(), FastString()), _appController(controller),
      _scrollArea(false, false, FastString("ScrollBarHDR"), FastString("VScrollBarBTDown"),
                  FastString("VScrollBarBTUp"), FastString("VScrollBarBTBack"),
                  FastString("VScrollBarThumbDrawPart"), FastString("VScrollBarBackgroundPart"),
                  FastString("HScrollBarButtonRight"), FastString("HScrollBarButtonLeft"),
                  FastString("HScrollBarBack"), FastString("HScrollBarThumb"),
                  FastString("HScrollBarBackground")),
      _loupePanel(HeaderTop, FastString("ZuSidePanelBG"), FastString("VarnelEditSnapPanelHeader"),
                  FastString("SnapPanel")),
      _filterNamePanel(new FilterNamePanel()), _panelLayout(false, true), _scrolledMainLayout(false, true)
{
    auto appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (appCtrl) {
        // The panel takes over both factory products as raw pointers and deletes them in its
        // destructor.
        _loupeWidget = appCtrl->factory().createLoupeHistogramWidget(appCtrl);
        _loupeHeader = appCtrl->factory().createLoupeHistogramHeader();
    }

    // The layouts receive plain pointers, while _separators holds the owning reference that keeps
    // each line alive as long as the panel.
    auto keep = [this](SeparatorLine* line) {
        _separators.emplace_back(line);
        return line;
    };

    SeparatorLine* mid = keep(new SeparatorLine(FastString("MidSeparator")));
    mid->resize(5, 1);
    _panelLayout.add(mid, gui::FrameLayout::Left);
    _panelLayout.resize(260, 200);
    _filterNamePanel->resize(260, 71);
    _panelLayout.add(_filterNamePanel, gui::FrameLayout::Top);
    _panelLayout.add(keep(new SeparatorLine(kDarkLine)), gui::FrameLayout::Top);

    _scrolledMainLayout.setAutoSize(true);
    _scrollArea.setAutoSize(true);
    _scrollArea.setStretchClient(true, false);
    // The nesting runs from the inside out: section column, scroll area, panel layout, then this
    // panel. The destructor has to undo these links, because the parts are members and not heap
    // objects the layouts could own.
    _scrollArea.setClient(&_scrolledMainLayout);
    _panelLayout.setClient(&_scrollArea);

    _panelLayout.setStyleName(FastString("TwirlerButtonBackground"));
    setClient(&_panelLayout);

    if (_loupeWidget)
        _loupeWidget->resize(200, 150);
    _loupePanel.setCaption(i18n::translate(FastString("Information")));
    if (_loupeWidget)
        _loupePanel.setClient(_loupeWidget);
    if (_loupeHeader) {
        // The header drives the panel: a click changes the header's state, and the handler passes
        // it on to _loupePanel. The signal carries an int, so any nonzero value counts as
        // collapsed.
        _loupePanel.setHeaderWidget(_loupeHeader);
        // The header lives as long as the panel, so its connection may too; it is kept regardless.
        _controllerConnections.emplace_back(_loupeHeader->OnCollapsedChanged.connect(
            [this](const int& collapsed) { _loupePanel.setCollapsed(collapsed != 0, true); }));
    }
    _panelLayout.add(&_loupePanel, gui::FrameLayout::Bottom);
    _panelLayout.add(keep(new SeparatorLine(kDarkLine)), gui::FrameLayout::Bottom);
    _panelLayout.add(keep(new SeparatorLine(kDarkLine)), gui::FrameLayout::Left);

    expand(true);

    if (appCtrl) {
        // Kept with the panel: the controller outlives the window, and a later change must not
        // reach a destroyed panel.
        _controllerConnections.emplace_back(appCtrl->rightPanelCollapsed.OnValueChange.connect(
            [this](const bool& collapsed) { setCollapsed(collapsed, true); }));
        _controllerConnections.emplace_back(appCtrl->pinToolState.OnChange.connect([this] {
            // The header only: the loupe area itself stays as it is until the next click.
            if (_loupeHeader)
                _loupeHeader->setCollapsed(false);
        }));
        // The result is remembered so that the destructor unregisters only a panel that was really
        // registered.
        _registeredAsStateful = appCtrl->registerStatefulUiElement(this);
    }
}

// Teardown goes from the outside in: leave the registry, cut the signals, detach the widgets, and
// only then delete the three raw pointers.
BaseSidePanel::~BaseSidePanel()
{
    if (_registeredAsStateful)
        if (auto appCtrl = appController())
            appCtrl->unregisterStatefulUiElement(this);
    ORU_ASSERT(_scrolledMainLayout.firstChild() == nullptr);
    // Handlers capture this and use the loupe header and layouts, so they are disconnected before
    // any of those are taken apart.
    _moduleListConnections.clear();
    _imageAvailableConnections.clear();
    _controllerConnections.clear();
    _scrolledMainLayout.removeAllChildren();
    _panelLayout.removeAllChildren();
    // Members die in reverse order of declaration, so _scrolledMainLayout goes before the scroll
    // area that has it as client; the link must be cut by hand first.
    _scrollArea.setClient(nullptr);
    _loupePanel.setHeaderWidget(nullptr);
    _loupePanel.setClient(nullptr);
    setClient(nullptr);
    delete _filterNamePanel;
    delete _loupeWidget;
    delete _loupeHeader;
}

// Initialization is a separate step because a virtual call made inside the base constructor would
// not reach an override. This function builds a plain BaseSidePanel, so a derived class has to
// arrange its own initialize call.
util::SharedPtr<BaseSidePanel> BaseSidePanel::create(const util::SharedPtr<ApplicationController>& controller)
{
    util::SharedPtr<BaseSidePanel> panel(new BaseSidePanel(controller));
    panel->initialize();
    return panel;
}

void BaseSidePanel::initialize()
{
    auto appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (!appCtrl)
        return;
    _imageAvailableConnections.emplace_back(appCtrl->imageAvailable.OnValueChange.connect(
        [this](const bool& available) { onImageAvailableChanged(available); }));
    // The signal reports later changes only, so the current value is applied once by hand; an
    // image that is already there gets its sections now.
    onImageAvailableChanged(appCtrl->imageAvailable.value());
}

void BaseSidePanel::onImageAvailableChanged(bool available)
{
    if (available) {
        auto appCtrl = appController();
        if (!appCtrl)
            return;
        // Dropping the old connection first keeps a repeated "available" from leaving two, which
        // would rebuild the column twice for each list change.
        _moduleListConnections.clear();
        _moduleListConnections.emplace_back(
            appCtrl->filterModules.OnChange.connect([this] { rebuildFilterSections(); }));
        // List changes that happened while no image was available were not followed, so the column
        // is built afresh from the current list.
        rebuildFilterSections();
    } else {
        clearFilterSections();
        _moduleListConnections.clear();
    }
}

void BaseSidePanel::rebuildFilterSections()
{
    // Starting from an empty column makes repeated calls safe to stack: the sections are replaced,
    // not appended.
    clearFilterSections();
    auto appCtrl = appController();
    // The closing line is added before the controller is tested, so it is present even when the
    // list is empty or the controller is gone.
    _separators.emplace_back(new SeparatorLine(kSectionsEndLine));
    _scrolledMainLayout.add(_separators.back().get(), gui::FrameLayout::Bottom);
    if (!appCtrl)
        return;
    for (const auto& elem : appCtrl->filterModules.value()) {
        ORU_ASSERT(elem);
        if (!elem)
            continue;
        // A module may supply its widget in either of two ways; the first of the createWidgets
        // pair is preferred, and createWidget is asked only when that is null.
        gui::Widget* widget = elem->createWidgets().first;
        if (!widget)
            widget = elem->createWidget();
        _scrolledMainLayout.addOwned(widget, gui::FrameLayout::Bottom);
    }
}

void BaseSidePanel::clearFilterSections()
{
    _scrolledMainLayout.removeAllChildren();
}

void BaseSidePanel::addToScrolledLayout(gui::Widget* widget, std::int32_t side)
{
    _scrolledMainLayout.add(widget, side, 0, 0, 0, 0, 0);
}

// The header's state wins when there is one, since it can be opened without the panel following,
// as the pin tool handler does. This is also the value that gets saved.
bool BaseSidePanel::isLoupeCollapsed() const
{
    return _loupeHeader ? _loupeHeader->isCollapsed() : _loupePanel.isCollapsed();
}

// Sets header and panel both, so the result does not depend on the header's signal and also holds
// when the factory made no header.
void BaseSidePanel::setLoupeCollapsed(bool collapsed)
{
    if (_loupeHeader)
        _loupeHeader->setCollapsed(collapsed);
    _loupePanel.setCollapsed(collapsed, true);
}

void BaseSidePanel::loadStickyState()
{
    util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    // Collapsed is the default at both levels: with no sticky group the value stays true, and with
    // a group but no key the lookup falls back to true. Only a stored false opens the area.
    // Without a configuration the current state is left untouched.
    bool collapsed = true;
    if (configuration->groupIndex(kStickyGroup) != -1)
        collapsed = configuration->getBool(kStickyGroup, kCollapseLoupeKey, true);
    setLoupeCollapsed(collapsed);
}

void BaseSidePanel::saveStickyState()
{
    if (util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock())
        configuration->setBool(kStickyGroup, kCollapseLoupeKey, isLoupeCollapsed(), true);
}

// Applies the record without writing the sticky setting; that happens only in saveStickyState.
void BaseSidePanel::restoreUiState(const UiStateFlags& flags)
{
    setLoupeCollapsed(flags.collapseLoupe);
}

void BaseSidePanel::saveUiState(UiStateFlags* out_state_flags)
{
    ORU_ASSERT(out_state_flags);
    if (!out_state_flags)
        return;
    out_state_flags->collapseLoupe = isLoupeCollapsed();
}

} // namespace oru::plugin_common
