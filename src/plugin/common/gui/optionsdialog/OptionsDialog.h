#pragma once
// The modal "Settings" window: one collapsible section per page, exactly one open at a time, and
// CANCEL and OK. OK makes every page store its values, in page order; CANCEL and the close box
// store nothing.

#include "util/Function.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace oru::gui {
class SnapPanel;
class Window;
} // namespace oru::gui

namespace oru::plugin_common {

class OptionsDialog;
class OptionsDialogPage;
class OptionsDialogPageFactoryInterface;
class OptionsFrame;
class PluginTwirlerButton;

class OptionsDialogSection
{
public:
    // The page is collapsed unless it is the first; the section owns it.
    OptionsDialogSection(util::Function0<void> collapseOthers, OptionsDialogPage* page, bool collapsed);
    ~OptionsDialogSection();
    OptionsDialogSection(const OptionsDialogSection&) = delete;
    OptionsDialogSection& operator=(const OptionsDialogSection&) = delete;

    void setUp(bool collapsed);
    // The header's new collapsed state; opening closes every other section.
    void expand(int collapsed);
    void collapse();

    PluginTwirlerButton* header() const { return _header; }
    gui::SnapPanel* panel() const { return _panel; }
    OptionsDialogPage* page() const { return _page; }

private:
    util::Function0<void> _collapseOthers;
    PluginTwirlerButton* _header;
    gui::SnapPanel* _panel;
    OptionsDialogPage* _page;
};

class OptionsDialog
{
public:
    enum Result
    {
        Ok = 1,
        Cancel = 2,
    };

    // Window flags: caption and system menu, and the host plug-in's bit inside a host.
    static constexpr int HostWindowFlags = 408;
    static constexpr int StandaloneWindowFlags = 152;
    // The flags the dialog asks its window for.
    static int windowFlags(bool isPhotoshopHost);

    // Makes a top-level window from the flags and the parent.
    using WindowCreator = std::function<gui::Window*(int flags, gui::Window* parent)>;

    static util::SharedPtr<OptionsDialog> create(gui::Window* parent, OptionsDialogPageFactoryInterface* factory,
                                                 const WindowCreator& createWindow, bool isPhotoshopHost = true);
    OptionsDialog(gui::Window* parent, OptionsDialogPageFactoryInterface* factory, const WindowCreator& createWindow,
                  bool isPhotoshopHost);
    ~OptionsDialog();
    OptionsDialog(const OptionsDialog&) = delete;
    OptionsDialog& operator=(const OptionsDialog&) = delete;

    // Builds the window and runs it modally: 1 after OK, 2 after CANCEL or the close box.
    int exec();
    void finish(int result);
    void collapseAll();

    // The steps of exec(), for those who run the loop themselves.
    void setUpWindow();
    void addPages();
    void connectButtons();
    void addPage(OptionsDialogPage* page);

    gui::Window* window() const { return _window.get(); }
    OptionsFrame* frame() const { return _frame.get(); }
    const std::vector<util::SharedPtr<OptionsDialogSection>>& sections() const { return _sections; }

private:
    std::vector<util::SharedPtr<OptionsDialogSection>> _sections;
    std::unique_ptr<gui::Window> _window;
    std::unique_ptr<OptionsFrame> _frame;
    OptionsDialogPageFactoryInterface* _factory;
    std::vector<util::ScopedConnection> _connections;
    bool _finished = false;
};

} // namespace oru::plugin_common
