#pragma once
// The "File" menu of the stand-alone and developer modes: open images, save the image, save the
// filter state as a preset file, quit. Each item calls the application controller.

#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <vector>

namespace oru::gui {
class Menu;
class MenuItem;
class Window;
} // namespace oru::gui

namespace oru::plugin_common {

class ApplicationController;

class BaseMenuBar
{
public:
    // Fills the window's menu bar. The items call the controller while it lives; it is not kept
    // alive from here.
    BaseMenuBar(gui::Window* window, const util::SharedPtr<ApplicationController>& controller);
    BaseMenuBar(const BaseMenuBar&) = delete;
    BaseMenuBar& operator=(const BaseMenuBar&) = delete;
    ~BaseMenuBar();

    gui::Menu* menuBar() const { return _menuBar; }
    gui::MenuItem* fileMenu() const { return _fileMenu; }
    gui::MenuItem* openItem() const { return _openItem; }
    gui::MenuItem* saveItem() const { return _saveItem; }
    // Null unless the developer options are on.
    gui::MenuItem* saveStateItem() const { return _saveStateItem; }
    gui::MenuItem* quitItem() const { return _quitItem; }

private:
    gui::Menu* _menuBar = nullptr;
    gui::MenuItem* _fileMenu = nullptr;
    gui::MenuItem* _openItem = nullptr;
    gui::MenuItem* _saveItem = nullptr;
    gui::MenuItem* _saveStateItem = nullptr;
    gui::MenuItem* _quitItem = nullptr;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
