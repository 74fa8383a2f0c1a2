#pragma once
// The HELP button at the left end of the bottom bar: a click opens the help menu (web help, one
// entry per help tour, optionally the instant-help switch) or, with the menu switched off, the web
// help at once.

#include "gui/Pusher.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <memory>
#include <vector>

namespace oru::filtermodule {
class PluginComboBoxMenu;
class PluginComboBoxMenuItem;
} // namespace oru::filtermodule

namespace oru::plugin_common {

class ApplicationController;
class HelpTourManager;

class HelpMenuButton : public gui::Pusher
{
public:
    struct HelpTourEntry
    {
        filtermodule::PluginComboBoxMenuItem* entry = nullptr;
        text::FastString tourId;
    };

    // The style widget name under which the button's look is read ("HelpButton" in the bottom bar).
    // The entries act on the controller, which the button does not keep alive.
    HelpMenuButton(const text::FastString& styleName, const util::SharedPtr<ApplicationController>& controller);
    ~HelpMenuButton() override;

    // False (and logged) for a null manager.
    bool initialize(HelpTourManager* manager);
    void setShowMenu(bool show) { _showMenu = show; }
    bool showsMenu() const { return _showMenu; }
    void setShowInstantHelpEntry(bool show);

    void viewportChanged(gui::GenericViewport* viewport) override;
    void styleChanged() override;

    filtermodule::PluginComboBoxMenu* menu() const { return _menu.get(); }
    const std::vector<HelpTourEntry>& tourEntries() const { return _tourEntries; }
    filtermodule::PluginComboBoxMenuItem* instantHelpEntry() const { return _instantHelpEntry; }
    bool isInitialized() const { return _initialized; }

    // "Close Instant Help" while the help panel is shown, else "Open Instant Help" (translated).
    text::FastString instantHelpText() const;

protected:
    void emitClicked(int clicks) override;

private:
    std::unique_ptr<filtermodule::PluginComboBoxMenu> buildMenu();
    void openMenu();
    void refreshMenu();
    void openWebHelp();
    void toggleInstantHelp();

    util::WeakPtr<ApplicationController> _appController;
    std::unique_ptr<filtermodule::PluginComboBoxMenu> _menu;
    HelpTourManager* _helpTourManager = nullptr;
    filtermodule::PluginComboBoxMenuItem* _instantHelpEntry = nullptr;
    std::vector<HelpTourEntry> _tourEntries;
    bool _showMenu = true;
    bool _showInstantHelpEntry = false;
    bool _initialized = false;
};

} // namespace oru::plugin_common
