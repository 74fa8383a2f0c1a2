#pragma once
// The button bar along the bottom of the editor window: help and SETTINGS at the left, in image-list
// mode PREVIOUS, the image counter and NEXT in the middle, and CANCEL and OK (and BRUSH where the
// host offers selective application) at the right. The buttons act through the application
// controller; the bar keeps no state of its own beyond the image-list mode.

#include "gui/Button.h"
#include "gui/FrameLayout.h"
#include "gui/Label.h"
#include "plugin/common/gui/helpsystem/WidgetRegistration.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace oru::plugin_common {

class ApplicationController;
class HelpMenuButton;
class SeparatorLine;

class BaseBottomBar : public gui::FrameLayout
{
public:
    // The buttons act on this controller, which the bar does not keep alive.
    BaseBottomBar(bool imageListMode, bool helpMenu, const util::SharedPtr<ApplicationController>& controller);
    ~BaseBottomBar() override;

    // Constructs, shares and, in image-list mode, matches the counter and OK to the controller's list.
    static util::SharedPtr<BaseBottomBar> create(bool imageListMode, bool helpMenu,
                                                 const util::SharedPtr<ApplicationController>& controller);

    // Places a separator and BRUSH left of CANCEL.
    virtual void addBrushButton();
    // position is 1-based; does nothing outside image-list mode.
    virtual void updateImageCounter(std::uint64_t position, std::uint64_t count);

    // Reads the current index and count from the controller.
    void refreshImageCounter();
    // "SAVE" for one image, "SAVE ALL" for more.
    void setSaveCaption(std::uint64_t count);

    bool imageListMode() const { return _imageListMode; }
    gui::Button& settingsButton() { return _settingsButton; }
    gui::Button& cancelButton() { return _cancelButton; }
    gui::Button& okButton() { return _okButton; }
    gui::Button& brushButton() { return _brushButton; }
    gui::Button& previousButton() { return _previousButton; }
    gui::Button& nextButton() { return _nextButton; }
    gui::Label& imageCounter() { return _imageCounter; }
    gui::FrameLayout& navigationLayout() { return _navigationLayout; }
    // Null when the help system gave none.
    gui::Widget* helpButton() const;
    const util::SharedPtr<SeparatorLine>& separator() const { return _separator; }

protected:
    // Empty once the controller is gone.
    util::SharedPtr<ApplicationController> appController() const { return _appController.lock(); }
    void addHelpButton(const util::SharedPtr<ApplicationController>& controller, bool helpMenu);
    void registerHelp(gui::Widget* widget, const text::FastString& helpId);
    void previousImage();
    void nextImage();

    util::WeakPtr<ApplicationController> _appController;
    gui::Button _settingsButton;
    util::SharedPtr<HelpMenuButton> _helpButton;
    gui::Button _cancelButton;
    gui::Button _okButton;
    gui::Button _brushButton;
    gui::Button _previousButton;
    gui::Button _nextButton;
    gui::Label _imageCounter;
    gui::FrameLayout _navigationLayout;
    util::SharedPtr<SeparatorLine> _separator;
    std::vector<util::ScopedConnection> _connections;
    bool _imageListMode;
    WidgetRegistration _helpRegistration;
};

} // namespace oru::plugin_common
