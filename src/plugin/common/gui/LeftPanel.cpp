/*
 * Builds the editor's left column: a stack of four sections for the preset library, custom
 * presets, imported presets and history, with separator lines above and the help panel below. The
 * constructor creates the history browser and registers with the controller; initialize() must
 * follow, since it creates the preset browsers and then calls setUp(), which connects signals and
 * builds the sections. Browser work goes through the LeftPanelBrowsers object, and without one the
 * sections hold no browser. The index of the open section is what gets saved and restored, both in
 * the configuration and in the UI state flags.
 */
#include "plugin/common/gui/LeftPanel.h"

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "gui/MultiSnapPanel.h"
#include "gui/Pusher.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/UiStateFlags.h"
#include "plugin/common/gui/LeftPanelBrowsers.h"
#include "plugin/common/gui/SeparatorLine.h"
#include "plugin/common/gui/SpecialLayouts.h"
#include "plugin/common/gui/helpsystem/HelpIds.h"
#include "plugin/common/gui/helpsystem/HelpPanel.h"

namespace oru::plugin_common {

namespace {

using text::FastString;

constexpr double kPanelWidth = 252.0;
constexpr double kHeaderHeight = 24.0;
// Compared with the whole modifier word, so Ctrl+Shift (8 + 32 = 40) does not count as Shift only.
constexpr int kShiftOnly = 32;
const char* const kStickyGroup = "Sticky UI States";
const char* const kSelectedPanelKey = "selectedPanel";

const gui::ColorRGBAf kDarkLine(0.11f, 0.11f, 0.11f, 1.0f);
const gui::ColorRGBAf kLightLine(0.23f, 0.23f, 0.23f, 1.0f);

FastString sectionCaption(const char* text)
{
    return i18n::translate(text).toUpper();
}

// One section's body: its browser with shadow strips, and the header bar that opens it.
class SnapPart : public ShadowsFrameLayout
{
public:
    SnapPart(const FastString& caption, const FastString& headerStyle)
        : ShadowsFrameLayout(16, "SidePanelShadow", "SidePanelShadowBottom", "", ""),
          _headerButton(caption, headerStyle, "Button", true)
    {
    }
    ~SnapPart() override = default;

    virtual gui::GuiVec2 headerButtonSize() const { return gui::GuiVec2(kPanelWidth, kHeaderHeight); }

    // Call this after construction, not from the constructor: headerButtonSize() is virtual, and
    // inside the base constructor the call would not reach the override in SnapPartPlus.
    void setUpHeader()
    {
        setStyleName("PresetBrowserBackgroundDark");
        _headerButton.setAutoSize(false);
        _headerButton.resize(headerButtonSize());
        _headerLayout.setAutoSize(true);
        _headerLayout.setStyleName("TwirlerLeftPanelBackGroundPart");
        _headerLayout.add(&_headerButton, gui::FrameLayout::Left, 0, 0, 0, 0, 0);
    }
    void onHeaderClicked(const util::Function0<void>& f)
    {
        _connections.emplace_back(_headerButton.OnClick.connect([f](int) { f(); }));
    }

    gui::FrameLayout& headerLayout() { return _headerLayout; }
    gui::Pusher& headerButton() { return _headerButton; }

protected:
    gui::Pusher _headerButton;
    gui::FrameLayout _headerLayout;
    std::vector<util::ScopedConnection> _connections;
};

// A section whose header also carries a "+" button.
class SnapPartPlus : public SnapPart
{
public:
    SnapPartPlus(const FastString& caption, const FastString& headerStyle, const FastString& plusToolTip)
        : SnapPart(caption, headerStyle), _plusButton("+", "AddPresetButtonGray", "Button", true)
    {
        _plusButton.setToolTip(plusToolTip);
    }
    // The "+" button goes before the base's connections would: drop them first.
    ~SnapPartPlus() override { _connections.clear(); }

    gui::GuiVec2 headerButtonSize() const override
    {
        // The header button gives up the plus button's width and 9 pixels more: 252 - 24 - 9 =
        // 219.
        return gui::GuiVec2(kPanelWidth - _plusButton.width() - 9.0, kHeaderHeight);
    }

    void setUpPlusButton()
    {
        // The plus button gets its size before setUpHeader(), which reads its width to size the
        // header button; in the other order the header would be computed from the width the button
        // had before.
        _plusButton.setAutoSize(false);
        _plusButton.resize(24, 17);
        setUpHeader();
        _headerLayout.add(&_plusButton, gui::FrameLayout::Right, 4, 5, 4, 3, 0);
    }
    void onPlusClicked(const util::Function0<void>& f)
    {
        _connections.emplace_back(_plusButton.OnClick.connect([f](int) { f(); }));
    }

    gui::Pusher& plusButton() { return _plusButton; }

private:
    gui::Pusher _plusButton;
};

} // namespace

LeftPanel::LeftPanel(const util::SharedPtr<ApplicationController>& controller)
    : gui::SnapPanel(0, "StyleBrowserBackgroundLight", "EditSnapPanelHeader", "SnapPanelWithoutButton"),
      _appController(controller),
      _multiSnapPanel(new gui::MultiSnapPanel(2, false, "StyleBrowserBackgroundLight", "EditSnapPanelHeader",
                                              "LeftSnapPanelClient", "DragLinePart")),
      _browsers(LeftPanelBrowsers::instance())
{
    if (_browsers) {
        _presetImageCalculator = _browsers->createPresetImageCalculator();
        _historyBrowser = _browsers->createHistoryBrowser();
    }
    _layout.setAutoSize(true);
    // Only the width is capped; the height limit is passed back unchanged.
    _layout.setMaximumSize(gui::GuiVec2(kPanelWidth, _layout.maximumSize().y));
    setClient(&_layout);
    if (util::SharedPtr<ApplicationController> controller = appController())
        _registeredAsStateful = controller->registerStatefulUiElement(this);
}

LeftPanel::~LeftPanel()
{
    // The controller outlives the window form: a later capture of the UI state must not reach us.
    if (_registeredAsStateful)
        if (util::SharedPtr<ApplicationController> controller = appController())
            controller->unregisterStatefulUiElement(this);
    // Connections go first, so no signal can call into a half-destroyed panel. The layouts then
    // let go of their children, and the section stack is destroyed before the browsers because its
    // sections hold them as clients; deleting a browser earlier would leave a section with a
    // dangling pointer.
    _connections.clear();
    _helpRegistration.removeAll();
    _separators.clear();
    setClient(nullptr);
    _layout.removeAllChildren();
    _multiSnapPanel.reset();
    _presetImageCalculator.reset();
    delete _importedPresetList;
    delete _customPresetList;
    delete _presetBrowser;
    delete _historyBrowser;
}

// Second construction step, to be called once: a further call would overwrite the raw browser
// pointers that the destructor deletes. The browsers must exist before setUp(), which hands them
// to the sections as clients.
void LeftPanel::initialize()
{
    if (_browsers) {
        _presetBrowser = _browsers->createPresetBrowser(_presetImageCalculator, createTagList());
        _customPresetList = _browsers->createPresetList(_presetImageCalculator, 0, true);
        _importedPresetList = _browsers->createPresetList(_presetImageCalculator, 0, true);
    }
    setUp();
}

util::SharedPtr<PresetTagList> LeftPanel::createTagList()
{
    return _browsers ? _browsers->createTagList(252, 34, 15, 1) : util::SharedPtr<PresetTagList>();
}

void LeftPanel::setUp()
{
    if (util::SharedPtr<ApplicationController> controller = appController()) {
        _connections.emplace_back(controller->leftPanelCollapsed.OnValueChange.connect(
            [this](const bool& collapsed) { setCollapsed(collapsed, true); }));
        _connections.emplace_back(controller->newCustomPresetRequested.connect([this] { onNewCustomPreset(); }));
    }
    if (_browsers)
        _connections.emplace_back(_browsers->presetsChanged.connect([this] { refreshPresetLists(); }));
    for (const gui::ColorRGBAf& color : {kLightLine, kDarkLine}) {
        _separators.emplace_back(new SeparatorLine(color));
        _layout.add(_separators.back().get(), gui::FrameLayout::Top, 0, 0, 0, 0, 0);
    }
    _helpPanel.reset(new HelpPanel(text::FastString("HelpPanel"), appController()));
    _layout.add(_helpPanel.get(), gui::FrameLayout::Bottom, 0, 0, 0, 0, 8);
    if (util::SharedPtr<ApplicationController> controller = appController()) {
        // The controller stores "shown" and the panel takes "collapsed", hence the negation. The
        // present value is applied here and later changes arrive through the connection.
        _helpPanel->setCollapsed(!controller->showHelpPanel.get(), false);
        _connections.emplace_back(controller->showHelpPanel.OnValueChange.connect(
            [this](const bool& shown) { _helpPanel->setCollapsed(!shown, true); }));
    }
    // Order matters: registerHelpIds() looks up the plus and export buttons that createSections()
    // records, and it also needs the help panel made above.
    createSections();
    registerHelpIds();
    _multiSnapPanel->resize(kPanelWidth, 500);
    _multiSnapPanel->expandPanel(0);
    _layout.setClient(_multiSnapPanel.get());
}

void LeftPanel::createSections()
{
    // One entry for each of the four sections added below. The lambdas write by index without a
    // bounds check, so a fifth section needs a larger number here.
    _sectionButtons.assign(4, SectionButtons());
    const auto addSection = [this](SnapPart* body, gui::Widget* client) {
        util::SharedPtr<gui::DraggableSnapPanel> panel = _multiSnapPanel->addPanel();
        // Read after addPanel(), so it is the index of the panel just added. The order of the
        // addSection() calls thus decides each section's number: library 0, custom 1, imported 2,
        // history 3. CustomSection and ImportedSection must agree with it, and an index stored in
        // the configuration keeps its meaning only while the order stays.
        const std::uint64_t index = _multiSnapPanel->count() - 1;
        panel->setClientLayout(body);
        panel->setHeaderWidget(&body->headerLayout());
        body->onHeaderClicked([this, index] { _multiSnapPanel->expandPanel(index); });
        // Without browsers the client is null and the section is added without one.
        if (client)
            body->setClient(client);
        _sectionButtons[index].header = &body->headerButton();
        return index;
    };
    // "Export All" at the bottom of a list section, between lines: dark, button, light, dark upwards.
    const auto addExportAll = [this](SnapPart* body, gui::Widget* list, const char* toolTip, std::uint64_t index) {
        body->addOwned(new SeparatorLine(kDarkLine), gui::FrameLayout::Bottom, 0, 0, 0, 0, 0);
        auto* button = new gui::Pusher(i18n::translate("Export All"), "PresetlistShadowTextButton", "FlatButton", true);
        button->setToolTip(i18n::translate(toolTip));
        button->setAutoSize(true);
        body->addOwned(button, gui::FrameLayout::Bottom, 0, 0, 3, 2, 15);
        body->addOwned(new SeparatorLine(kLightLine), gui::FrameLayout::Bottom, 0, 0, 0, 0, 0);
        body->addOwned(new SeparatorLine(kDarkLine), gui::FrameLayout::Bottom, 0, 0, 0, 0, 0);
        // This connection is kept by the panel, not by the section, and captures the raw list
        // pointer. That pointer stays valid for it because the destructor clears the connections
        // before it deletes the lists.
        _connections.emplace_back(button->OnClick.connect([this, list](int) {
            if (_browsers && list)
                _browsers->exportAll(list);
        }));
        _sectionButtons[index].exportAll = button;
    };
    const auto listShadows = [this](SnapPart* body, gui::Widget* list) {
        body->setShadowParts(12, "SidePanelShadow", "SidePanelShadowBottom", "", "");
        if (_browsers && list)
            _browsers->setListShadowParts(list, 16, "SidePanelShadow", "SidePanelShadowBottom", "", "");
    };

    auto* library = new SnapPart(sectionCaption("Preset Library"), "FilterHeaderButtonDrawStyle");
    library->setUpHeader();
    addSection(library, _presetBrowser);

    auto* custom = new SnapPartPlus(sectionCaption("Custom"), "StyleHeaderButtonDrawStyle",
                                    i18n::translate("Create a new custom preset based off of the state of the current photo."));
    custom->setUpPlusButton();
    const std::uint64_t customIndex = addSection(custom, _customPresetList);
    listShadows(custom, _customPresetList);
    addExportAll(custom, _customPresetList, "Export all custom presets to a folder on your computer.", customIndex);
    // The click emits the controller's request instead of calling onNewCustomPreset(), so it takes
    // the same path as any other emitter of that signal, through the connection made in setUp().
    // The weak pointer keeps the button from extending the controller's life, and a click after
    // the controller is gone does nothing.
    custom->onPlusClicked([weak = _appController] {
        if (util::SharedPtr<ApplicationController> controller = weak.lock())
            controller->newCustomPresetRequested.emit();
    });
    _sectionButtons[customIndex].plus = &custom->plusButton();

    auto* imported = new SnapPartPlus(sectionCaption("Imported"), "ImportedHeaderButtonDrawStyle",
                                      i18n::translate("Import a preset from your computer."));
    imported->setUpPlusButton();
    const std::uint64_t importedIndex = addSection(imported, _importedPresetList);
    listShadows(imported, _importedPresetList);
    addExportAll(imported, _importedPresetList, "Export all imported presets to a folder on your computer.",
                 importedIndex);
    imported->onPlusClicked([this] { onImportPreset(); });
    _sectionButtons[importedIndex].plus = &imported->plusButton();

    auto* history = new SnapPart(sectionCaption("HISTORY"), "HistoryHeaderButtonDrawStyle");
    history->setUpHeader();
    addSection(history, _historyBrowser);
}

void LeftPanel::registerHelpIds()
{
    const auto add = [this](gui::Widget* w, const char* id) {
        if (w)
            _helpRegistration.add(w, text::FastString(id));
    };
    add(_presetBrowser, helpids::CommonPresetBrowserArea);
    add(_customPresetList, helpids::CommonCustomPresetBrowser);
    add(_importedPresetList, helpids::CommonImportedPresetBrowser);
    add(_historyBrowser, helpids::CommonHistoryListArea);
    add(plusButton(CustomSection), helpids::CommonAddPreset);
    add(plusButton(ImportedSection), helpids::CommonImportPreset);
    add(exportAllButton(CustomSection), helpids::CommonExportCustomPresets);
    add(exportAllButton(ImportedSection), helpids::CommonExportImportedPresets);
    add(_helpPanel.get(), helpids::CommonInstantHelpPanel);
}

void LeftPanel::refreshPresetLists()
{
    util::SharedPtr<ApplicationController> apctrl = appController();
    ORU_ASSERT(apctrl);
    if (!apctrl || !_browsers)
        return;
    _browsers->showTaggedPresets(_customPresetList, "Custom");
    _browsers->showTaggedPresets(_importedPresetList, "Imported");
}

void LeftPanel::onNewCustomPreset()
{
    if (!_browsers)
        return;
    gui::GenericViewport* vp = viewport();
    const bool shiftOnly = vp && vp->modifiers() == kShiftOnly;
    const bool created = _browsers->createCustomPreset(i18n::translate("Custom Preset"),
                                                       i18n::translate("Please enter a preset name"), shiftOnly,
                                                       i18n::translate("Preset could not be created. An error occurred."));
    // When creation reports false, the section that was open stays open. After a success the
    // custom section is brought up, unless it is already the current one.
    if (created && currentSection() != CustomSection)
        _multiSnapPanel->expandPanel(CustomSection);
}

void LeftPanel::onImportPreset()
{
    // The order of the conditions matters: importPreset() has to run whichever section is open.
    // With the section test first, an import started while the Imported section is open would not
    // happen.
    if (_browsers && _browsers->importPreset() && currentSection() != ImportedSection)
        _multiSnapPanel->expandPanel(ImportedSection);
}

void LeftPanel::loadStickyState()
{
    util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock();
    if (!configuration)
        return;
    // Stays 0 when the group is missing. A stored -1 is widened and cast below to
    // 18446744073709551615, so negative numbers fall under the too-large case.
    int index = 0;
    if (configuration->groupIndex(kStickyGroup) != -1)
        index = configuration->getInt(kStickyGroup, kSelectedPanelKey, 0);
    // A negative or too large stored index opens the first section.
    _multiSnapPanel->expandPanel(std::uint64_t(std::int64_t(index)));
}

// Writes the value that loadStickyState() reads, so both must use the same group and key. Without
// a configuration nothing is written.
void LeftPanel::saveStickyState()
{
    if (util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock())
        configuration->setInt(kStickyGroup, kSelectedPanelKey, std::int32_t(_multiSnapPanel->currentIndex()), true);
}

// Takes the index that saveUiState() wrote. The flags carry it unsigned, so unlike the
// configuration value it needs no conversion for negatives.
void LeftPanel::restoreUiState(const UiStateFlags& flags)
{
    _multiSnapPanel->expandPanel(flags.selectedLeftPanelIndex);
}

void LeftPanel::saveUiState(UiStateFlags* out_state_flags)
{
    ORU_ASSERT(out_state_flags);
    if (!out_state_flags)
        return;
    out_state_flags->selectedLeftPanelIndex = std::uint64_t(_multiSnapPanel->currentIndex());
}

int LeftPanel::currentSection() const
{
    return int(_multiSnapPanel->currentIndex());
}

// Null for an index outside the recorded sections, and for any index before createSections() has
// filled them. With four sections, 3 is the last valid one, and 4 or -1 gives null. The pointer is
// borrowed: it points into a section and must not be deleted or used after that section is gone.
gui::Widget* LeftPanel::headerButton(int section) const
{
    return section >= 0 && std::size_t(section) < _sectionButtons.size() ? _sectionButtons[section].header : nullptr;
}

gui::Widget* LeftPanel::plusButton(int section) const
{
    return section >= 0 && std::size_t(section) < _sectionButtons.size() ? _sectionButtons[section].plus : nullptr;
}

gui::Widget* LeftPanel::exportAllButton(int section) const
{
    return section >= 0 && std::size_t(section) < _sectionButtons.size() ? _sectionButtons[section].exportAll
                                                                         : nullptr;
}

} // namespace oru::plugin_common
