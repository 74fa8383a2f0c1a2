/*
 * Builds a File menu inside the menu model that the window already has and ties its entries to the
 * application controller. The constructor does all the work: it finds the menu, adds each item and
 * stores one scoped connection per command item. When an item is activated, its handler locks a
 * weak controller pointer and calls a single controller operation, so a controller that has gone
 * turns the click into a no-op.
 */
#include "plugin/common/gui/base/BaseMenuBar.h"

#include "assert/Assert.h"
#include "gui/IMenu.h"
#include "gui/MenuItem.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"

namespace oru::plugin_common {

namespace {

// Separate bits, so modifiers combine with a bitwise or: Ctrl with Alt gives 8 | 16 = 24.
constexpr std::uint32_t kCtrl = 8;
constexpr std::uint32_t kAlt = 16;

// Reads as off when the configuration is gone or the key is missing. The constructor asks once, so
// a later change of the option does not alter an existing menu.
bool developerOptionsShown()
{
    if (util::SharedPtr<GlobalConfiguration> configuration = GlobalConfiguration::Instance().lock())
        return configuration->getBool("INTERN", "showDeveloperOptions", false);
    return false;
}

// The controller is locked at activation, so an item never calls one that is gone.
template <class Operation>
util::ScopedConnection connectToController(gui::MenuItem* item, const util::WeakPtr<ApplicationController>& weak,
                                           Operation operation)
{
    return util::ScopedConnection(item->OnActivated.connect([weak, operation](const gui::MenuEvent&) {
        if (util::SharedPtr<ApplicationController> controller = weak.lock())
            operation(*controller);
    }));
}

} // namespace

BaseMenuBar::BaseMenuBar(gui::Window* window, const util::SharedPtr<ApplicationController>& controller)
{
    // The window's menu model carries the shortcuts; its native form is the toolkit's own.
    _menuBar = window ? dynamic_cast<gui::Menu*>(window->menu()) : nullptr;
    const bool s_menuBar = _menuBar != nullptr;
    ORU_ASSERT(s_menuBar);
    // Without a menu model nothing is added and the item pointers stay null.
    if (!_menuBar)
        return;

    _fileMenu = _menuBar->addItem(i18n::translate("File"), gui::Shortcut{});
    _openItem = _fileMenu->addItem(i18n::translate("Open Images..."), gui::Shortcut{kCtrl, 'O'});

    const bool appctrl = !controller.isNull();
    ORU_ASSERT(appctrl);
    const util::WeakPtr<ApplicationController> weak(controller);

    _connections.push_back(connectToController(_openItem, weak, [](ApplicationController& c) { c.openImages(); }));
    // Shares the letter S with the preset item below; only the Alt bit tells the two shortcuts
    // apart.
    _saveItem = _fileMenu->addItem(i18n::translate("Save Image as..."), gui::Shortcut{kCtrl, 'S'});
    _connections.push_back(connectToController(_saveItem, weak, [](ApplicationController& c) { c.saveImageAs(); }));
    if (developerOptionsShown()) {
        // A developer item: deliberately not translated.
        _saveStateItem = _fileMenu->addItem("Save Filter State as XML (preset)", gui::Shortcut{kCtrl | kAlt, 'S'});
        _connections.push_back(
            connectToController(_saveStateItem, weak, [](ApplicationController& c) { c.saveFilterStateAsPreset(); }));
    }
    _quitItem = _fileMenu->addItem(i18n::translate("Quit"), gui::Shortcut{kCtrl, 'Q'});
    _connections.push_back(connectToController(_quitItem, weak, [](ApplicationController& c) { c.acceptAndQuit(); }));
}

BaseMenuBar::~BaseMenuBar() = default;

} // namespace oru::plugin_common
