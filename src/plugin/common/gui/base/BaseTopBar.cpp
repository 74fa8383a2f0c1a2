/*
 * Lays out the bar above the preview and links its buttons to the controller's observable values
 * in both directions. The constructor places the controls, borrows the zoom buttons from the
 * shared zoom and pan control, and connects the signals last. Controller changes update the
 * buttons, and clicks write back to the same values, so other views following those values see
 * them too. Help identifiers are registered for the controls as they are added.
 */
#include "plugin/common/gui/base/BaseTopBar.h"

#include "assert/Assert.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/PreviewMode.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControl.h"
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonInterface.h"

namespace oru::plugin_common {

namespace {

using text::FastString;

FastString tr(const char* text)
{
    return i18n::translate(FastString(text));
}

// Uses one grey level for all three colour channels, fully opaque.
util::SharedPtr<SeparatorLine> greyLine(float grey)
{
    return util::SharedPtr<SeparatorLine>(new SeparatorLine(gui::ColorRGBAf(grey, grey, grey, 1.0f)));
}

} // namespace

BaseTopBar::BaseTopBar(const util::SharedPtr<ApplicationController>& controller)
    : _appController(controller), _leftPanelToggle(FastString(), FastString("ToggleButton"), FastString("Button")),
      _previewModeGroup(3, FastString("TopBarToggleGroupButton"), true, FastString("Button")),
      _compareButton(FastString(), FastString("PushButton")),
      _rightPanelToggle(FastString(), FastString("ToggleButton"), FastString("Button")),
      _backgroundColorButton(FastString(), FastString("PushButton"))
{
    resize(33, 26);
    setStyleName(FastString("TopBarBG"));

    // A three-line edge along the top.
    for (float grey : {0.28f, 0.11f, 0.24f}) {
        _separators.push_back(greyLine(grey));
        // The layout gets a plain pointer; _separators keeps the line alive.
        add(_separators.back().get(), Top, 0, 0, 0, 0, 0);
    }

    _leftPanelToggle.changeStyleName(FastString("ShowHideLeftPanelButton"));
    _leftPanelToggle.setToolTip(tr("Hide or view adjustment panels (Tab Key)"));
    add(&_leftPanelToggle, Left, 5, 0, 2, 3, 0);
    registerHelp(&_leftPanelToggle, FastString("CommonPanelDisplayLeft"));

    // Called twice below, once on each side of the preview mode group, and makes a new line each
    // time because a widget can sit in only one place.
    auto barSeparator = [this] {
        _separators.push_back(
            util::SharedPtr<SeparatorLine>(new SeparatorLine(FastString("TopBarSeparator"))));
        _separators.back()->resize(2, 1);
        add(_separators.back().get(), Left, 11, 11, 3, 4, 0);
    };
    barSeparator();

    _previewModeGroup.resize(81, 18);
    // The three arrays run in parallel, and their index is also the preview family number. Button
    // 1, for instance, has the split image and tip, and a click on it ends in
    // selectPreviewFamily(1). Reordering one array means reordering the others and the family
    // numbers.
    const char* const images[] = {"CompareViewButtonFull", "CompareViewButtonSplit", "CompareViewButtonSide"};
    const char* const tips[] = {"Single image view", "Split preview", "Side-by-side preview"};
    const char* const helpIds[] = {"CommonSingleImageView", "CommonSplitPreview", "CommonSideBySideView"};
    for (std::size_t i = 0; i < 3; ++i) {
        _previewModeGroup.setOverlayPart(FastString(images[i]), i);
        _previewModeGroup.setToolTip(tr(tips[i]), i);
    }
    // Nothing is connected yet, so this starting choice does not reach the controller;
    // connectToController then replaces it with the real mode.
    _previewModeGroup.setCurrent(0);
    add(&_previewModeGroup, Left, 0, 0, 2, 3, 0);
    for (std::size_t i = 0; i < 3; ++i)
        registerHelp(_previewModeGroup.button(i), FastString(helpIds[i]));

    barSeparator();

    _compareButton.applyStyleName(FastString("ToolbarButton"));
    _compareButton.setCaption(tr("Compare"));
    _compareButton.setToolTip(tr("Show original image"));
    add(&_compareButton, Left, 0, 0, 2, 3, 0);
    registerHelp(&_compareButton, FastString("CommonCompareButton"));

    _rightPanelToggle.changeStyleName(FastString("ShowHideRightPanelButton"));
    _rightPanelToggle.setToolTip(tr("Hide or view adjustment panels (Tab Key)"));
    add(&_rightPanelToggle, Right, 2, 2, 2, 3, 0);
    registerHelp(&_rightPanelToggle, FastString("CommonPanelDisplayRight"));

    _backgroundColorButton.applyStyleName(FastString("BulbBackgroundColorButton"));
    _backgroundColorButton.setToolTip(tr("Change background color"));
    add(&_backgroundColorButton, Right, 0, 0, 2, 3, 0);
    registerHelp(&_backgroundColorButton, FastString("CommonBackgroundSelector"));

    addZoomButtons();

    // Comes last because it writes initial states into the buttons set up above.
    connectToController();
}

// The signals go first, so that detaching the widgets cannot call back into the bar. Children are
// then removed from the end until none are left, so the index stays valid as the count shrinks.
BaseTopBar::~BaseTopBar()
{
    _connections.clear();
    while (itemCount() > 0)
        removeChild(itemWidget(itemCount() - 1));
}

void BaseTopBar::addZoomButtons()
{
    // The control is created by the preview area, so that must exist before this bar; otherwise
    // the bar is built without zoom buttons and nothing else changes.
    util::SharedPtr<ZoomAndPanControlInterface> control = ZoomAndPanControl::instance();
    if (!control)
        return;
    _zoomButtons = control->buttons();
    if (!_zoomButtons)
        return;
    _zoomButtons->setToggleButtonStyle(FastString("ToolbarZoomButtonLeft"));
    _zoomButtons->setComboBoxStyle(FastString("ToolbarZoomButtonRight"));
    _zoomButtons->setToolTips(tr("Click to toggle between Zoom and Fit To Screen (Space)"),
                              tr("Click to select a zoom percentage"));
    _zoomButtons->resizeComboBox(15, 18);
    _zoomButtons->setAutoSize(true);
    add(_zoomButtons.get(), Right, 2, 5, 2, 3, 0);
    registerHelp(_zoomButtons.get(), FastString("CommonZoomView"));
}

// Accepts null and ignores it, so callers can pass a looked-up button without testing it.
void BaseTopBar::registerHelp(gui::Widget* widget, const FastString& helpId)
{
    if (widget)
        _helpRegistration.add(widget, helpId);
}

// Each value is handled in the same order: connect to its changes, then apply its current value,
// since the signal does not report what was set earlier.
void BaseTopBar::connectToController()
{
    auto appCtrl = appController();
    ORU_ASSERT(appCtrl);
    if (!appCtrl)
        return;
    ApplicationController* controller = appCtrl.get();

    _connections.emplace_back(
        controller->previewMode.OnChange.connect([this] { updatePreviewModeButtons(); }));
    updatePreviewModeButtons();

    _connections.emplace_back(controller->rightPanelCollapsed.OnValueChange.connect(
        [this](const bool& collapsed) { _rightPanelToggle.setChecked(!collapsed); }));
    // Toggle and flag have opposite senses: a checked button means a visible panel, so a collapsed
    // flag of false gives checked = true. The toggles' own signals are connected further down, so
    // these first settings are not written back.
    _rightPanelToggle.setChecked(!controller->rightPanelCollapsed.value());
    _connections.emplace_back(controller->leftPanelCollapsed.OnValueChange.connect(
        [this](const bool& collapsed) { _leftPanelToggle.setChecked(!collapsed); }));
    _leftPanelToggle.setChecked(!controller->leftPanelCollapsed.value());

    // An equal value does nothing, so the two directions do not loop.
    _connections.emplace_back(_rightPanelToggle.OnCheckedChanged.connect(
        [controller](const bool& checked) { controller->rightPanelCollapsed = !checked; }));
    _connections.emplace_back(_leftPanelToggle.OnCheckedChanged.connect(
        [controller](const bool& checked) { controller->leftPanelCollapsed = !checked; }));

    _connections.emplace_back(_previewModeGroup.currentChanged.connect(
        [this](const std::size_t& index) { selectPreviewFamily(static_cast<int>(index)); }));

    // OnRelease fires however the press ends, inside or outside the button.
    _connections.emplace_back(
        _compareButton.OnPress.connect([controller](const int&) { controller->showOriginal = true; }));
    _connections.emplace_back(
        _compareButton.OnRelease.connect([controller] { controller->showOriginal = false; }));

    _connections.emplace_back(
        _backgroundColorButton.OnClick.connect([this](const int&) { nextBackgroundColor(); }));
}

// Runs on each change of the controller's mode and once while connecting. A missing controller or
// mode leaves the buttons as they are.
void BaseTopBar::updatePreviewModeButtons()
{
    auto appCtrl = appController();
    if (!appCtrl || !appCtrl->previewMode.value())
        return;
    const int family = appCtrl->previewMode.value()->family();
    // The range test must precede the cast, as a family of -1 would turn into a huge unsigned
    // index. A family outside 0 to 2 has no button, so the selection stays unchanged.
    if (family >= 0 && family < 3)
        _previewModeGroup.setChecked(static_cast<std::size_t>(family), true);
}

// Asks the current mode for its counterpart in the chosen family and stores that in the
// controller, whose change signal then brings updatePreviewModeButtons into play. With no current
// mode there is nothing to derive from, and only the compare button is updated.
void BaseTopBar::selectPreviewFamily(int index)
{
    auto appCtrl = appController();
    if (appCtrl && appCtrl->previewMode.value())
        appCtrl->previewMode = appCtrl->previewMode.value()->modeOfFamily(index);
    // Comparing is offered in the single-image view only.
    _compareButton.setEnabled(index != 1 && index != 2);
}

// The bar keeps no colour state: the controller picks the next mode, and the preview area follows
// it from there.
void BaseTopBar::nextBackgroundColor()
{
    if (auto appCtrl = appController())
        appCtrl->cycleBackgroundColor();
}

} // namespace oru::plugin_common
