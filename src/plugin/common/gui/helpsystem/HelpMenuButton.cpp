/*
 * Builds the help menu from the tour manager's list, keeps it in the viewport's popup layer and
 * opens it near the viewport's bottom edge on a click. Call initialize before a click is to open
 * the menu: buildMenu reads the tours from the manager, and openMenu returns at once while there
 * is no menu. Between rebuilds the entries stay the same, and refreshMenu updates them just before
 * opening. The controller is held weakly and locked for each action, so an entry does nothing once
 * it is gone. The manager is a plain pointer and has to outlive its use by the button and the
 * entries.
 */
#include "plugin/common/gui/helpsystem/HelpMenuButton.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filtermodule/gui/PluginComboBoxMenu.h"
#include "gui/GenericViewport.h"
#include "gui/Style.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/gui/helpsystem/HelpTourManager.h"

namespace oru::plugin_common {

using filtermodule::PluginComboBoxMenu;
using filtermodule::PluginComboBoxMenuItem;
using text::FastString;

HelpMenuButton::HelpMenuButton(const FastString& styleName, const util::SharedPtr<ApplicationController>& controller)
    : gui::Pusher(FastString(), FastString(), styleName, true), _appController(controller)
{
    setCaption(i18n::translate(FastString("HELP")).toUpper());
    setToolTip(i18n::translate(FastString("Open the help menu")));
    setAutoSize(true);
}

HelpMenuButton::~HelpMenuButton()
{
    // These plain pointers refer to items of the menu, so they are dropped before the menu itself
    // goes.
    _tourEntries.clear();
    _instantHelpEntry = nullptr;
    _menu.reset();
}

// May be called again with another manager, which rebuilds the menu. A null manager leaves the
// earlier manager and menu in place, but setShowInstantHelpEntry then stops rebuilding.
bool HelpMenuButton::initialize(HelpTourManager* manager)
{
    if (!manager) {
        ORU_LOG(debug::LogError, "Can not initialize HelpMenuButton: null reference to help tour manager given.");
        _initialized = false;
        return false;
    }
    _helpTourManager = manager;
    std::unique_ptr<PluginComboBoxMenu> menu = buildMenu();
    // After the swap the old menu sits in the local variable and is destroyed on return, when the
    // entry members already point into the new one.
    _menu.swap(menu);
    _initialized = true;
    return true;
}

void HelpMenuButton::setShowInstantHelpEntry(bool show)
{
    if (show == _showInstantHelpEntry)
        return;
    _showInstantHelpEntry = show;
    // Before initialize only the flag is stored; the first buildMenu picks it up.
    if (_initialized) {
        std::unique_ptr<PluginComboBoxMenu> menu = buildMenu();
        _menu.swap(menu);
    }
}

// The order is web help, the tours as the manager lists them, then the instant-help switch: two
// tours and the switch give four entries. It also resets _tourEntries and _instantHelpEntry to
// point into the returned menu, so the caller must store that menu in _menu.
std::unique_ptr<PluginComboBoxMenu> HelpMenuButton::buildMenu()
{
    std::unique_ptr<PluginComboBoxMenu> menu(new PluginComboBoxMenu(1.0));
    PluginComboBoxMenuItem* web = menu->appendItem(i18n::translate(FastString("Web Help")));
    web->OnTriggered.connect([this](const gui::MenuEvent&) { openWebHelp(); });
    _tourEntries.clear();
    _instantHelpEntry = nullptr;
    ORU_ASSERT_MSG(_helpTourManager, "helptour_manager_");
    if (_helpTourManager) {
        for (std::uint64_t i = 0; i < _helpTourManager->tourCount(); ++i) {
            const FastString id = _helpTourManager->tourIdAt(i);
            PluginComboBoxMenuItem* entry = menu->appendItem(_helpTourManager->tourTitle(id));
            // The handler captures copies of the manager pointer and the id, so it needs neither
            // the loop's variables nor _tourEntries later.
            HelpTourManager* manager = _helpTourManager;
            entry->OnTriggered.connect([manager, id](const gui::MenuEvent&) { manager->startTour(id); });
            _tourEntries.push_back(HelpTourEntry{entry, id});
        }
    }
    if (_showInstantHelpEntry) {
        _instantHelpEntry = menu->appendItem(instantHelpText());
        _instantHelpEntry->OnTriggered.connect([this](const gui::MenuEvent&) { toggleInstantHelp(); });
    }
    // Built while the button may already sit in a viewport: the new menu goes to its popup layer.
    if (_showMenu && viewport())
        if (gui::Widget* layer = viewport()->popupLayer()) {
            menu->hide();
            layer->addChild(menu.get());
        }
    return menu;
}

void HelpMenuButton::emitClicked(int)
{
    ORU_ASSERT_MSG(viewport(), "viewport()");
    // openMenu uses the viewport without testing it and relies on this check.
    if (!viewport())
        return;
    if (_showMenu)
        openMenu();
    else
        openWebHelp();
}

void HelpMenuButton::openMenu()
{
    if (!_menu)
        return;
    gui::GenericViewport* vp = viewport();
    gui::Widget* layer = vp->popupLayer();
    // The menu can still be outside the layer here: setShowMenu only sets its flag, so a menu
    // built while the flag was off was not added.
    if (layer && _menu->parent() != layer)
        layer->addChild(_menu.get());
    refreshMenu();
    const double s = globalTransform().scale().y;
    // Converts the viewport's height to the button's own units: 800 at a scale of 2 gives 400, and
    // a menu 120 high then starts at 400 - 120 - 22 = 258. A scale of zero counts as 1.
    const double y = vp->size().y / (s != 0.0 ? s : 1.0);
    _menu->popup(gui::GuiVec2(0.0, y));
    // Its left edge 30 units in, its bottom 22 units above the viewport's bottom.
    _menu->setTransform(gui::GuiTransform::makeTranslation(gui::GuiVec2(30.0, y - _menu->height() - 22.0)));
}

// Runs at each opening, because whether the panel is shown or a tour is possible can change after
// the menu was built.
void HelpMenuButton::refreshMenu()
{
    if (_showInstantHelpEntry) {
        ORU_ASSERT_MSG(_instantHelpEntry, "helppanel_item_");
        if (_instantHelpEntry)
            _instantHelpEntry->setText(instantHelpText());
    }
    ORU_ASSERT_MSG(_helpTourManager, "helptour_manager_");
    if (!_helpTourManager)
        return;
    for (const HelpTourEntry& entry : _tourEntries) {
        if (_helpTourManager->isTourPossible(entry.tourId))
            entry.entry->enable();
        else
            entry.entry->disable();
    }
}

void HelpMenuButton::openWebHelp()
{
    if (util::SharedPtr<ApplicationController> controller = _appController.lock())
        controller->openWebHelp();
}

FastString HelpMenuButton::instantHelpText() const
{
    util::SharedPtr<ApplicationController> controller = _appController.lock();
    // With the controller gone, the panel counts as closed.
    if (controller && controller->showHelpPanel.get())
        return i18n::translate(FastString("Close Instant Help"));
    return i18n::translate(FastString("Open Instant Help"));
}

void HelpMenuButton::toggleInstantHelp()
{
    if (util::SharedPtr<ApplicationController> controller = _appController.lock())
        controller->showHelpPanel = !controller->showHelpPanel.get();
}

void HelpMenuButton::viewportChanged(gui::GenericViewport* vp)
{
    gui::Pusher::viewportChanged(vp);
    if (_showMenu && _menu && vp) {
        gui::Widget* layer = vp->popupLayer();
        if (layer && _menu->parent() != layer) {
            _menu->hide();
            layer->addChild(_menu.get());
        }
    }
}

void HelpMenuButton::styleChanged()
{
    gui::Style* s = style();
    if (s) {
        const FastString& name = metricsName();
        setStyleName(s->string(name, FastString("ButtonDrawPart")));
        const FastString iconPart = s->string(name, FastString("IconPart"));
        // No icon part is a normal style and leaves the button with its caption alone. An icon
        // without a caption part is logged and not set.
        if (!iconPart.empty()) {
            const FastString captionPart = s->string(name, FastString("CaptionPart"));
            if (!captionPart.empty()) {
                const double margin = s->metric(name, FastString("IconMargin"), 0.0);
                setImage(iconPart, gui::ImageRight, static_cast<std::int32_t>(margin));
                setCaptionPart(captionPart);
            } else {
                ORU_LOG(debug::LogError,
                        "HelpMenuButton: no caption part given, can not add icon  '%*' to  button. If icon part is "
                        "specified, a caption part must always be given, too!") %
                    iconPart;
            }
        }
    }
    // The base class comes last, so that it already finds the style name and image set above.
    gui::Pusher::styleChanged();
}

} // namespace oru::plugin_common
