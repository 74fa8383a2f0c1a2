/*
 * Joins a toggle button and a list of zoom stages into one control. The toggle, the list and the
 * shortcuts all end in setZoomLevel(), which writes the controller's zoom factor, with 0.0
 * standing for fit. The pane's zoomChanged signal comes back through onPaneZoomChanged() and
 * brings toggle, list and caption in line with the view. The list's index is thus where the toggle
 * zooms to, not necessarily the scale in view. Code that moves the list itself must cut
 * _listConnection meanwhile, or the move would count as a user's choice.
 */
#include "plugin/common/gui/zoomandpan/ZoomAndPanControlButtonImpl.h"

#include "assert/Assert.h"
#include "gui/GenericMenu.h"
#include "gui/GenericViewport.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/PluginEditPane.h"
#include "plugin/common/gui/optionsdialog/GeneralSettingsIds.h"
#include "text/Format.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace oru::plugin_common {

using text::FastString;

namespace {

const FastString StickyUiStates("Sticky UI States");
const FastString ZoomFactorKey("zoomFactor");
const FastString GeneralSettings("General Settings");
const FastString DefaultZoomStateKey("def_zoom_state");

constexpr std::int32_t KeyZero = 48;
constexpr std::int32_t KeyPadZero = 96;
constexpr std::int32_t KeyPlus = 107;
// Not produced by the window layer; accepted all the same.
constexpr std::int32_t KeyPlusAlternative = 280;
constexpr std::int32_t KeyMinus = 109;
constexpr std::uint32_t ModifierMask = gui::ModCtrl | gui::ModAlt | gui::ModShift;

int stageOf(const ZoomFactorList& stages, double factor)
{
    for (std::size_t i = 0; i < stages.size(); ++i)
        if (stages.factor(i) == factor)
            return int(i);
    return -1;
}

// "80 %", "33.3 %": three significant digits.
FastString percentText(double factor)
{
    char buffer[32];
    // to_chars writes no terminating zero, hence the string made from two pointers. It also
    // ignores the locale, so 0.125 reads "12.5 %" everywhere.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, factor * 100.0, std::chars_format::general, 3);
    return FastString(std::string(buffer, result.ptr) + " %");
}

} // namespace

ZoomAndPanControlButtonsImpl::ZoomAndPanControlButtonsImpl(const ZoomFactorList& stages,
                                                           const util::SharedPtr<PluginEditPane>& pane)
    : _pane(pane), _toggle(FastString("Zoom"), FastString("ToggleGroupButtonLeft"), FastString("ToolbarZoomButtonLeft")),
      _list(false, FastString("ComboBox")), _stages(stages)
{
    _toggle.setChecked(false);
    _list.applyStyleName(FastString("ToggleGroupButtonRight"));
    _list.setAutoSize(false);
    _list.resize(gui::GuiVec2(25, 50));
    for (std::size_t i = 0; i < _stages.size(); ++i)
        _list.addEntry(_stages.label(i));
    // An empty list is skipped, because size() - 1 would wrap around.
    if (_stages.size())
        _list.setCurrentIndex(int(std::min(_stages.defaultStageIndex(), _stages.size() - 1)));
    // Connected after the first selection, so building the control does not zoom. It is kept apart
    // from _connections because it is cut and renewed alone.
    _listConnection = util::ScopedConnection(_list.indexChanged.connect([this](int i) { onStageSelected(i); }));
    // Picking the stage that is already the list's own zooms to it as well: at fit it is not ticked.
    _connections.emplace_back(_list.userSelected.connect([this](int i) { onStageSelected(i); }));
    _connections.emplace_back(_list.aboutToShowList.connect([this] { tickViewScale(); }));

    _toggle.setMinimumSize(gui::GuiVec2(95, 0));
    _toggle.setMaximumSize(gui::GuiVec2(175, _toggle.maximumSize().y));
    _toggle.setAutoSize(true);
    _toggle.setCaption(zoomCaption(_list.currentText()));
    _connections.emplace_back(_toggle.OnCheckedChanged.connect([this](bool on) { onZoomToggled(on); }));
    _connections.emplace_back(_toggle.OnCheckedChanged.connect([this](bool on) { zoomToggled.emit(on); }));
    if (_pane)
        _connections.emplace_back(_pane->zoomChanged().connect([this] { onPaneZoomChanged(); }));

    add(&_list, Right, 0, 10, 0, 0, 0);
    add(&_toggle, Right, 10, 0, 0, 0, 0);
    _registered = StatefulUiElement::registerElement(this);
}

ZoomAndPanControlButtonsImpl::~ZoomAndPanControlButtonsImpl()
{
    // A capture after the buttons are gone must not reach them.
    if (_registered && ApplicationController::instance())
        StatefulUiElement::unregisterElement(this);
    _keyConnection = util::ScopedConnection();
    _connections.clear();
    _listConnection = util::ScopedConnection();
    // Both children are members of this object, so they leave the widget tree before they are
    // destroyed.
    removeChild(&_list);
    removeChild(&_toggle);
}

void ZoomAndPanControlButtonsImpl::setToggleButtonStyle(const FastString& name)
{
    _toggle.changeStyleName(name);
    update();
}

void ZoomAndPanControlButtonsImpl::setComboBoxStyle(const FastString& name)
{
    _list.applyStyleName(name);
    update();
}

int ZoomAndPanControlButtonsImpl::currentStageIndex() const
{
    return _list.currentIndex();
}

double ZoomAndPanControlButtonsImpl::currentStageFactor() const
{
    return _stages.factor(std::size_t(std::max(0, _list.currentIndex())));
}

void ZoomAndPanControlButtonsImpl::selectStage(int index)
{
    // -1 asks for fit and leaves the list where it is. Other indexes are clamped: with five stages
    // 9 becomes 4 and -3 becomes 0.
    if (index == -1) {
        setZoomLevel(0.0);
        return;
    }
    if (!_stages.size())
        return;
    // Stored indexes may come from a hand-edited file: keep them inside the list.
    const int last = int(_stages.size()) - 1;
    index = std::clamp(index, 0, last);
    // With the connection cut, the list moves without running onStageSelected(), which would check
    // the toggle and zoom.
    _listConnection = util::ScopedConnection();
    _list.setCurrentIndex(index);
    _toggle.setCaption(zoomCaption(_list.currentText()));
    _listConnection = util::ScopedConnection(_list.indexChanged.connect([this](int i) { onStageSelected(i); }));
    // The stage is where the button zooms to; while the view shows another scale, that is what it reads.
    showViewScale();
}

void ZoomAndPanControlButtonsImpl::toggleZoom()
{
    _toggle.toggle();
}

void ZoomAndPanControlButtonsImpl::setToolTips(const FastString& toggleText, const FastString& listText)
{
    _toggle.setToolTip(toggleText);
    _list.setToolTip(listText);
}

void ZoomAndPanControlButtonsImpl::resizeComboBox(double width, double height)
{
    _list.resize(gui::GuiVec2(width, height));
}

void ZoomAndPanControlButtonsImpl::viewportChanged(gui::GenericViewport* viewport)
{
    ZoomAndPanControlButtonInterface::viewportChanged(viewport);
    _keyConnection = util::ScopedConnection();
    if (viewport)
        _keyConnection =
            util::ScopedConnection(viewport->keyPressed.connect([this](const gui::KeyEvent& e) { onKeyDown(e); }));
}

void ZoomAndPanControlButtonsImpl::loadStickyState()
{
    const util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    int stage = configuration->getInt(StickyUiStates, ZoomFactorKey, 2);
    const FastString name = configuration->getString(GeneralSettings, DefaultZoomStateKey, FastString("LAST_SETTING"));
    const util::NamedId& chosen = util::NamedIdRegistry<DefaultZoomState>::instance().findByName(
        name.c_str(), DefaultZoomState::LAST_SETTING);
    // For every choice but LAST_SETTING the id itself is the stage index, so the ids have to
    // follow the order of the stages.
    if (!(chosen == DefaultZoomState::LAST_SETTING))
        stage = int(chosen.id);
    // A stored index outside the list (a hand-edited file) falls back to the default stage.
    if (stage < 0 || stage >= int(_stages.size()))
        stage = int(_stages.defaultStageIndex());
    selectStage(stage);
}

void ZoomAndPanControlButtonsImpl::saveStickyState()
{
    const util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    // The list's stage is saved even while the view is at fit; whether the toggle was checked is
    // not stored.
    configuration->setInt(StickyUiStates, ZoomFactorKey, currentStageIndex(), true);
}

void ZoomAndPanControlButtonsImpl::restoreUiState(const UiStateFlags& flags)
{
    // In spite of its name the flag holds a stage index, not a factor.
    selectStage(flags.zoomFactor);
}

void ZoomAndPanControlButtonsImpl::saveUiState(UiStateFlags* flags)
{
    ORU_ASSERT_MSG(flags, "out_state_flags");
    if (flags)
        flags->zoomFactor = currentStageIndex();
}

int ZoomAndPanControlButtonsImpl::checkedStageIndex() const
{
    // Unlike currentStageIndex() this tells fit apart, with the same -1 that selectStage() takes.
    return _toggle.isChecked() ? _list.currentIndex() : -1;
}

void ZoomAndPanControlButtonsImpl::switchToFit()
{
    // Unchecking runs onZoomToggled(), which writes the 0.0, so button and zoom change together.
    if (_toggle.isChecked())
        _toggle.uncheck();
}

void ZoomAndPanControlButtonsImpl::setZoomLevel(double factor)
{
    const util::SharedPtr<ApplicationController> controller = ApplicationController::instance();
    if (controller)
        controller->zoomFactor = factor;
}

void ZoomAndPanControlButtonsImpl::onZoomToggled(bool checked)
{
    setZoomLevel(checked ? currentStageFactor() : 0.0);
}

void ZoomAndPanControlButtonsImpl::onStageSelected(int)
{
    // The list already holds the new index, so the argument is not needed. With the toggle checked
    // the factor is written directly, as checking it again would change nothing; otherwise
    // checking it makes onZoomToggled() write the factor. A pick that fires both list signals
    // comes here twice and writes the same factor.
    if (_toggle.isChecked())
        setZoomLevel(currentStageFactor());
    else
        _toggle.check();
    _toggle.setCaption(zoomCaption(_list.currentText()));
}

void ZoomAndPanControlButtonsImpl::onPaneZoomChanged()
{
    if (!_pane)
        return;
    if (_pane->isAtFit()) {
        if (_toggle.isChecked())
            _toggle.uncheck();
        showViewScale();
        return;
    }
    const double zoom = _pane->currentZoom();
    const int index = stageOf(_stages, zoom);
    // The list moves to the matching stage before the toggle is checked, because checking it reads
    // the list's factor. The connection is cut so that this move does not count as a choice.
    if (index >= 0) {
        _listConnection = util::ScopedConnection();
        _list.setCurrentIndex(index);
        _listConnection = util::ScopedConnection(_list.indexChanged.connect([this](int i) { onStageSelected(i); }));
    }
    _toggle.check();
    // A zoom between the stages (a script, a gesture) names itself rather than a stage it is not.
    _toggle.setCaption(zoomCaption(index >= 0 ? _list.currentText() : percentText(zoom)));
}

void ZoomAndPanControlButtonsImpl::showViewScale()
{
    // Without a shown image there is no scale of its own: the stage names where a click goes.
    const double zoom = _pane ? _pane->currentZoom() : 0.0;
    if (!(zoom > 0.0)) {
        _toggle.setCaption(zoomCaption(_list.currentText()));
        return;
    }
    // A fit scale of 0.4 that equals no stage reads "40 %"; a scale that equals one takes its
    // label.
    const int index = stageOf(_stages, zoom);
    _toggle.setCaption(zoomCaption(index >= 0 ? _stages.label(std::size_t(index)) : percentText(zoom)));
}

void ZoomAndPanControlButtonsImpl::tickViewScale()
{
    gui::GenericMenu* menu = _list.genericMenu();
    const double zoom = _pane ? _pane->currentZoom() : 0.0;
    if (!menu || !(zoom > 0.0))
        return;
    const int index = stageOf(_stages, zoom);
    // Item i is stage i, because the constructor added the entries in the order of _stages.
    // Between stages index is -1, and then every item is unticked.
    for (std::uint32_t i = 0; i < std::uint32_t(menu->count()); ++i)
        if (gui::IMenuItem* item = menu->itemAt(i)) {
            if (int(i) == index)
                item->check();
            else
                item->uncheck();
        }
}

void ZoomAndPanControlButtonsImpl::step(bool in)
{
    if (!_pane)
        return;
    const double current = _pane->currentZoom();
    // Works on a copy, so _stages keeps its indexes. Fit joins the stops because it can lie
    // between two stages, and stepping would otherwise pass over it.
    ZoomFactorList stops = _stages;
    stops.addStage(FastString("fit"), _pane->fitZoom());
    stops.addStage(FastString("current"), current);
    setZoomLevel(in ? stops.nextLargerFactor(current) : stops.nextSmallerFactor(current));
}

void ZoomAndPanControlButtonsImpl::zoomIn()
{
    step(true);
}

void ZoomAndPanControlButtonsImpl::zoomOut()
{
    step(false);
}

void ZoomAndPanControlButtonsImpl::zoomToActualSize()
{
    setZoomLevel(1.0);
}

void ZoomAndPanControlButtonsImpl::onKeyDown(const gui::KeyEvent& e)
{
    if (e.repeat)
        return;
    // Modifier bits outside the mask are ignored, but the rest must match exactly: Ctrl+Shift+0
    // does nothing.
    const std::uint32_t mods = e.modifiers & ModifierMask;
    if (e.key == KeyZero || e.key == KeyPadZero) {
        if (mods == (gui::ModCtrl | gui::ModAlt))
            zoomToActualSize();
        else if (mods == gui::ModCtrl)
            switchToFit();
    } else if (e.key == KeyPlus || e.key == KeyPlusAlternative) {
        // Shift is accepted as well, since many keyboard layouts need it to type a plus.
        if (mods == gui::ModCtrl || mods == (gui::ModCtrl | gui::ModShift))
            zoomIn();
    } else if (e.key == KeyMinus && mods == gui::ModCtrl) {
        zoomOut();
    }
}

FastString ZoomAndPanControlButtonsImpl::zoomCaption(const FastString& stageLabel)
{
    // The whole pattern is translated before the label is filled in, so a translation can place
    // the label where its language needs it. "50 %" gives "Zoom (50 %)" in English.
    return (text::makeStringBufferFormat(i18n::translate(FastString("Zoom (%*)")).c_str()) % stageLabel).str();
}

} // namespace oru::plugin_common
