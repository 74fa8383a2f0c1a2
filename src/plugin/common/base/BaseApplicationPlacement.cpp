// The main window's placement between runs, its moves between screens, and the application-wide
// keys, Escape and the close box.

#include "plugin/common/base/BaseApplication.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "eos/DisplayMonitorInfo.h"
#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/Window.h"
#include "i18n/Translate.h"
#include "icc/ColorProfile.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/core/GlobalConfiguration.h"
#include "plugin/common/core/PluginConstantsStore.h"
#include "plugin/common/gui/KeyboardInteractionLayer.h"
#include "plugin/common/gui/MessageDialog.h"
#include "undo/CommandManager.h"

#include <algorithm>
#include <memory>

namespace oru::plugin_common {

using text::FastString;

namespace {

// Keeps the main window's place in this group of the global configuration: saveStickyState writes
// it, and loadStickyState reads it back and checks it against the screens attached now. In
// between, setMaximized remembers the normal place in _mainWindowPosition and _mainWindowSize, and
// onWindowMoved adapts the window to a new screen. Keys and the close box reach the controller
// through connectKeyboardActions. Escape and the close box meet in cancelSession, which compares
// the number of done commands with the mark set by markSessionUnchanged to decide whether to ask
// before cancelling.
const FastString StickyUiStates("Sticky UI States");
// Returned by closeHandler on both of its paths. The OnClose connection below calls closeHandler
// and drops the value.
constexpr int CloseHandlerAnswer = 3;
// Yes/No with "Do not show again".
constexpr unsigned QuestionWithCheckbox = 5;

struct Placement
{
    int x, y, width, height;
};

// 80 % of the work area, centred horizontally and a third of the way down. The window is never
// smaller than its minimum size, which 80 % of a small screen may not give: it is centred at the
// size it takes, its left and top edges on the work area's where it is larger.
Placement defaultPlacement(const BaseApplication::ScreenArea& area, math::Vec2i minimum)
{
    const int w = area.width();
    const int h = area.height();
    // On a work area of 1920 by 1040 this gives 1536 by 832, placed 192 from the left and 69 from
    // the top.
    const int width = std::max(static_cast<int>(0.8 * w), minimum.x);
    const int height = std::max(static_cast<int>(0.8 * h), minimum.y);
    // With a minimum width of 1024 on an area 1000 wide, (1000 - 1024) / 2 is -12. The outer max
    // turns that into 0, so the title bar's left end stays reachable.
    return {area.left + std::max((w - width) / 2, 0), area.top + std::max((h - height) / 3, 0), width,
            height};
}

// Moved, and down to the minimum size made smaller, until the window lies wholly in the work area:
// a place a little past an edge (a drag to the edge) is kept as near as the screen allows.
Placement clampedInto(const BaseApplication::ScreenArea& area, const Placement& p, math::Vec2i minimum)
{
    // Recti is built here from a corner and a size, while a ScreenArea holds two corners, hence
    // width() and height() instead of right and bottom.
    const math::Recti fitted = eos::fitIntoArea(math::Recti(area.left, area.top, area.width(), area.height()),
                                                math::Recti(p.x, p.y, p.width, p.height), minimum);
    return {fitted.xmin(), fitted.ymin(), fitted.width(), fitted.height()};
}

// Takes both corners as they are, so it suits the work rectangles of DisplayMonitorInfo but not
// the answer of workAreaAtPoint, whose far corner is a sum.
BaseApplication::ScreenArea fromRect(const math::Recti& rect)
{
    return {rect.mins.x, rect.mins.y, rect.maxs.x, rect.maxs.y};
}

} // namespace

BaseApplication::ScreenArea BaseApplication::primaryWorkArea() const
{
    return fromRect(eos::DisplayMonitorInfo::primary().workRect);
}

// Gives an empty area when no usable rectangle is found at the point. Otherwise right and bottom
// are not the real edges: for a work area from x 1920 to 3840 the result has left 1920 and right
// 5760. A caller that wants the real edge must subtract left again, as loadStickyState does (5760
// - 1920 = 3840).
BaseApplication::ScreenArea BaseApplication::workAreaAtPoint(math::Vec2i point) const
{
    const math::Recti rect = eos::workRectAt(point);
    if (rect.maxs.x <= rect.mins.x || rect.maxs.y <= rect.mins.y)
        return {};
    // The display service answers with the far corner as left + right and top + bottom.
    return {rect.mins.x, rect.mins.y, rect.mins.x + rect.maxs.x, rect.mins.y + rect.maxs.y};
}

// Unlike workAreaAtPoint, this returns the real corners, so the result can go straight into
// defaultPlacement and the height checks of onWindowMoved.
BaseApplication::ScreenArea BaseApplication::workAreaOfScreen(std::uintptr_t screen) const
{
    return fromRect(eos::DisplayMonitorInfo::fromMonitor(screen).workRect);
}

unsigned BaseApplication::attachedDisplayCount() const
{
    return static_cast<unsigned>(eos::DisplayMonitorInfo::enumerate().size());
}

// Does not return null for a missing or broken profile: no data, a null result and an exception
// while reading all end at the sRGB profile in the last line.
util::SharedPtr<const icc::ColorProfile> BaseApplication::screenColorProfile(std::uintptr_t screen) const
{
    const std::vector<std::uint8_t> data = eos::DisplayMonitorInfo::fromMonitor(screen).colorProfileData();
    if (!data.empty()) {
        try {
            if (auto profile = icc::ColorProfile::fromMemory(data.data(), data.size()))
                return profile;
        } catch (const std::exception& e) {
            ORU_LOG(debug::LogWarning, "The screen's colour profile cannot be read: %*") % e.what();
        }
    }
    return icc::ColorProfile::fromStandard(icc::SRGB);
}

// Reads the stored place, decides whether it still fits the attached screens, clamps it, and then
// sets position, size and state in that order. Without a configuration or a window nothing is
// changed.
void BaseApplication::loadStickyState()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration) {
        ORU_ASSERT(0);
        ORU_LOG(debug::LogError,
                "Couldn't gather GlobalConfiguration::Instance().lock(). This should never happen.");
        return;
    }
    if (!_window)
        return;
    const math::Vec2i minimum = minimumWindowSize();
    const ScreenArea primary = primaryWorkArea();
    // Computed first because it serves twice: as the value for each missing key, and as the whole
    // placement when the screens have changed.
    const Placement defaults = defaultPlacement(primary, minimum);
    // Each key falls back on its own, so a configuration holding just some of them gives a mix of
    // stored and default values. The clamping further down brings such a mix into the work area
    // too.
    Placement placement{configuration->getInt(StickyUiStates, FastString("WindowPositionX"), defaults.x),
                        configuration->getInt(StickyUiStates, FastString("WindowPositionY"), defaults.y),
                        configuration->getInt(StickyUiStates, FastString("WindowWidth"), defaults.width),
                        configuration->getInt(StickyUiStates, FastString("WindowHeight"), defaults.height)};
    const int mode = configuration->getInt(StickyUiStates, FastString("WindowMode"), 1);

    // The screens may have changed since: the stored placement counts only on the same set-up.
    const ScreenArea screen =
        workAreaAtPoint({placement.x + placement.width / 2, placement.y + placement.height / 2});
    const unsigned screens = attachedDisplayCount();
    // The current values are the defaults for the three screen keys, so missing keys count as
    // unchanged. On a first run the test below then rests on the screen found at the centre of the
    // default place.
    const unsigned storedScreens = configuration->getUInt(StickyUiStates, FastString("NumberOfScreens"), screens);
    const int storedWidth =
        configuration->getInt(StickyUiStates, FastString("ScreenResolutionWidth"), screen.width());
    const int storedHeight =
        configuration->getInt(StickyUiStates, FastString("ScreenResolutionHeight"), screen.height());
    // The last two conditions reject the empty area that workAreaAtPoint gives for a centre on no
    // screen. Width and height are compared in the same form in which saveStickyState wrote them,
    // from the same function, so both sides must keep using workAreaAtPoint.
    const bool sameScreens = storedScreens == screens && storedWidth == screen.width() &&
                             storedHeight == screen.height() && screen.left < screen.right &&
                             screen.top < screen.bottom;
    // The place on the screen it is for, wholly: the work area of the screen at its centre (the
    // answer's far corner is left + right, top + bottom), else the primary one.
    const ScreenArea area = sameScreens ? ScreenArea{screen.left, screen.top, screen.right - screen.left,
                                                     screen.bottom - screen.top}
                                        : primary;
    // Even an accepted place is clamped, since it may reach over an edge although its centre is on
    // the screen.
    placement = clampedInto(area, sameScreens ? placement : defaults, minimum);
    // True only when both coordinates come from the configuration. On a first run sameScreens can
    // be true as well, but the place is then the computed default and not one the user chose.
    const bool leftByUser = sameScreens &&
                            configuration->hasKey(StickyUiStates, FastString("WindowPositionX")) &&
                            configuration->hasKey(StickyUiStates, FastString("WindowPositionY"));

    // The place is the window's for good: showing it must not centre it again.
    _window->placeAt({placement.x, placement.y}, leftByUser);
    _window->setSize({placement.width, placement.height}, true);
    // Comes last, so that monitor() is asked after the window has been placed and maximising
    // happens on that screen. A stored mode other than maximised brings the window back as normal.
    _window->setWindowState(mode == gui::WindowMaximized ? gui::WindowMaximized : gui::WindowNormal,
                            _window->monitor());
}

// Writes the normal place even for a maximised window, together with the screen data that
// loadStickyState compares. Without a configuration or a window the stored values stay as they
// are.
void BaseApplication::saveStickyState()
{
    auto configuration = GlobalConfiguration::Instance().lock();
    if (!configuration || !_window)
        return;
    math::Vec2i position = _window->position();
    math::Vec2i size = _window->size();
    const int mode = _window->windowState();
    // A maximised window reports the rectangle it fills now, not the one to go back to, so the
    // place remembered by setMaximized is stored instead.
    if (mode == gui::WindowMaximized) {
        if (_mainWindowSize.x != 0 && _mainWindowSize.y != 0) {
            position = _mainWindowPosition;
            size = _mainWindowSize;
        } else {
            ORU_ASSERT(_mainWindowSize.x != 0 && _mainWindowSize.y != 0);
        }
    }
    // The screen at the window's centre, the one the load looks for: a window dragged a little past
    // the left or top edge has its corner on no screen, and its place would be forgotten.
    const ScreenArea screen = workAreaAtPoint({position.x + size.x / 2, position.y + size.y / 2});
    configuration->setInt(StickyUiStates, FastString("WindowPositionX"), position.x, true);
    configuration->setInt(StickyUiStates, FastString("WindowPositionY"), position.y, true);
    configuration->setInt(StickyUiStates, FastString("WindowWidth"), size.x, true);
    configuration->setInt(StickyUiStates, FastString("WindowHeight"), size.y, true);
    configuration->setUInt(StickyUiStates, FastString("NumberOfScreens"), attachedDisplayCount(), true);
    // These are the width and height of workAreaAtPoint's answer, taken from its summed far
    // corner. They identify the screen for the next load and are not meant as its true size.
    configuration->setInt(StickyUiStates, FastString("ScreenResolutionWidth"), screen.width(), true);
    configuration->setInt(StickyUiStates, FastString("ScreenResolutionHeight"), screen.height(), true);
    configuration->setInt(StickyUiStates, FastString("WindowMode"), mode, true);
    configuration->save(true);
}

// Gives the window its default size and place on a screen, discarding the place it had. A screen
// of 0 means the one the window is on now, and a null window is ignored.
void BaseApplication::placeWindowOnScreen(gui::Window* window, std::uintptr_t screen)
{
    if (!window)
        return;
    const std::uintptr_t screenHandleLocal = screen ? screen : window->monitor();
    ORU_ASSERT(screenHandleLocal);
    const Placement placement = defaultPlacement(workAreaOfScreen(screenHandleLocal), minimumWindowSize());
    window->setPosition({placement.x, placement.y});
    window->setSize({placement.width, placement.height}, true);
}

// Before the constants store exists this gives a default Vec2i, so callers need no check of their
// own.
math::Vec2i BaseApplication::minimumWindowSize() const
{
    return _constantsStore ? _constantsStore->minimumWindowSize() : math::Vec2i();
}

// Switches between maximised and normal on the window's current monitor. Other code should
// maximise through here, because saveStickyState relies on the place remembered below.
void BaseApplication::setMaximized(bool on)
{
    if (!_window)
        return;
    if (on) {
        // A second call while maximised must not overwrite the remembered place with the maximised
        // rectangle.
        if (!isMaximized()) {
            _mainWindowPosition = _window->position();
            _mainWindowSize = _window->size();
        }
        _window->setWindowState(gui::WindowMaximized, _window->monitor());
    } else {
        _window->setWindowState(gui::WindowNormal, _window->monitor());
    }
}

bool BaseApplication::isMaximized() const
{
    return _window && _window->windowState() == gui::WindowMaximized;
}

void BaseApplication::toggleMaximized()
{
    setMaximized(!isMaximized());
}

// Runs for each move but acts only when the monitor differs from _currentScreen. Then it fits the
// window to the new screen and gives the controller that screen's colour profile.
void BaseApplication::onWindowMoved()
{
    if (!_window)
        return;
    const std::uintptr_t screen = _window->monitor();
    if (screen == _currentScreen)
        return;
    ORU_LOG(debug::LogDebug, "Window was moved to another screen.");
    // Stored before the test for 0: after a moment on no screen, coming back to the former one
    // counts as a change and the fitting runs again.
    _currentScreen = screen;
    if (!screen)
        return;
    // Moving the window below must not come back here.
    _windowMovedConnection.disconnect();
    if (isMaximized()) {
        // The order matters. Once the window is normal and placed on the new screen, setMaximized
        // finds it not maximised and remembers that new place, so restoring it later does not lead
        // back to the old screen.
        _window->setWindowState(gui::WindowNormal, screen);
        placeWindowOnScreen(_window.get(), screen);
        setMaximized(true);
    } else {
        const ScreenArea area = workAreaOfScreen(screen);
        const math::Vec2i position = _window->position();
        // Keeps the top edge, and with it the title bar, from lying above the work area. The
        // horizontal position is left as the user dragged it.
        if (position.y < area.top)
            _window->setPosition({position.x, area.top});
        const math::Vec2i size = _window->size();
        // Only the height is cut to the work area; the width stays, even on a narrower screen.
        if (area.height() < size.y)
            _window->setSize({size.x, area.height()}, true);
    }
    // Reconnected on both branches, after the last change to the window. A return added between
    // the disconnect and this line would leave later moves unnoticed.
    _windowMovedConnection = _window->OnMoved.connect([this] { onWindowMoved(); });
    if (_applicationController)
        _applicationController->screenColorProfile = screenColorProfile(screen);
}

// Connects keys, window and viewport to the controller. Each connection made here is kept in
// _guiConnections. Without a keyboard layer nothing is connected, the close box included.
void BaseApplication::connectKeyboardActions()
{
    KeyboardInteractionLayer* keys = _keyboardLayer.get();
    if (!keys)
        return;
    // Every action reaches the controller of the moment: it may be released before the layer.
    auto withController = [this](auto action) {
        return [this, action] {
            if (_applicationController)
                action(*_applicationController);
        };
    };
    // Carries a pressed state, not a single event: non-zero shows the original, zero shows the
    // edited picture again. It takes an argument, so withController does not fit.
    _guiConnections.emplace_back(keys->OnCompare.connect([this](int pressed) {
        if (_applicationController)
            _applicationController->showOriginal = pressed != 0;
    }));
    _guiConnections.emplace_back(keys->OnKeyCtrlShiftA.connect(
        withController([](ApplicationController& c) { c.placeControlPointMode = true; })));
    _guiConnections.emplace_back(keys->OnKeyCtrlAltShiftA.connect(
        withController([](ApplicationController& c) { c.placeControlPointModeAlt = true; })));
    _guiConnections.emplace_back(
        keys->OnTogglePanels.connect(withController([](ApplicationController& c) { c.toggleSidePanels(); })));
    _guiConnections.emplace_back(keys->OnEnter.connect(withController([](ApplicationController& c) { c.ok(); })));
    _guiConnections.emplace_back(keys->OnEscape.connect([this] { escapeAction(); }));
    _guiConnections.emplace_back(keys->OnUndo.connect(withController([](ApplicationController& c) { c.undo(); })));
    _guiConnections.emplace_back(keys->OnRedo.connect(withController([](ApplicationController& c) { c.redo(); })));
    _guiConnections.emplace_back(keys->OnNextBackgroundColor.connect(
        withController([](ApplicationController& c) { c.cycleBackgroundColor(); })));
    _guiConnections.emplace_back(keys->OnToggleMaximized.connect([this] { toggleMaximized(); }));
    // Never crash on purpose: inside a host that would take the host down with us.
    _guiConnections.emplace_back(keys->OnKeyCtrlAltShiftK.connect(
        [] { ORU_LOG(debug::LogInfo, "Crash handler test requested; ignored in this build."); }));
    // The host is asked once, while connecting: in Photoshop the close-window key cancels,
    // elsewhere the quit key does, and the other of the two stays unconnected here.
    const bool inPhotoshop = _constantsStore && _constantsStore->isPhotoshopHost();
    util::Signal<>& cancelKey = inPhotoshop ? keys->OnCloseWindow : keys->OnQuit;
    _guiConnections.emplace_back(cancelKey.connect(withController([](ApplicationController& c) { c.cancel(); })));

    if (_window) {
        _guiConnections.emplace_back(_window->OnClose.connect([this] { closeHandler(); }));
        // Without this, a compare key still held when the viewport loses its activation could
        // leave the original on show.
        if (gui::GenericViewport* viewport = _window->viewport())
            _guiConnections.emplace_back(viewport->deactivated.connect(
                withController([](ApplicationController& c) { c.showOriginal = false; })));
    }
}

// One press undoes one thing: it leaves the first control point mode, else the alternative one,
// else it cancels the session. With both modes on, the third press is the one that reaches
// cancelSession.
void BaseApplication::escapeAction()
{
    auto controller = _applicationController;
    if (!controller)
        return;
    if (controller->placeControlPointMode.get()) {
        controller->placeControlPointMode = false;
        return;
    }
    if (controller->placeControlPointModeAlt.get()) {
        controller->placeControlPointModeAlt = false;
        return;
    }
    cancelSession();
}

// Cancels at once while the done count equals the mark, and asks otherwise. With a mark of 2, a
// count of 3 brings the question, and a count back at 2 does not. A controller without a command
// manager is cancelled without asking.
void BaseApplication::cancelSession()
{
    auto controller = _applicationController;
    if (!controller)
        return;
    const auto commands = controller->commandManager.get();
    if (commands && commands->doneCount() != _unchangedDoneCount)
        askAndCancel();
    else
        controller->cancel();
}

// Makes the present state the one that may be left without a question. Call it after commands that
// are not the user's edits, or they would count as modifications.
void BaseApplication::markSessionUnchanged()
{
    const auto commands = _applicationController ? _applicationController->commandManager.get() : nullptr;
    _unchangedDoneCount = commands ? commands->doneCount() : 0;
}

void BaseApplication::askAndCancel()
{
    auto controller = _applicationController;
    if (controller && confirmDiscardingEdits())
        controller->cancel();
}

// True means the edits may be dropped. When the question cannot be put, for want of a controller
// or a dialog, the answer is false and the session stays open.
bool BaseApplication::confirmDiscardingEdits()
{
    const FastString key("ShowWarningESCClose");
    // Stays true when there is no configuration, so a missing setting leads to the question and
    // not to silent loss of edits.
    bool ask = true;
    if (auto configuration = GlobalConfiguration::Instance().lock())
        ask = configuration->getBool(StickyUiStates, key, true);
    if (!ask)
        return true;
    auto controller = _applicationController;
    if (!controller)
        return false;
    const FastString text =
        i18n::translate(FastString("Do you really want to cancel this session? All modifications will be lost."));
    gui::Window* parent = controller->mainWindow();
    std::unique_ptr<MessageDialog> dialog(MessageDialog::create(
        MessageDialog::WindowFactory([parent](unsigned flags) -> gui::Window* {
            return gui::hasApplication() ? gui::application()->createWindow(static_cast<int>(flags), parent)
                                         : nullptr;
        }),
        i18n::translate(FastString("Warning")), text, QuestionWithCheckbox));
    if (!dialog) {
        ORU_LOG(debug::LogError, "Could not display warning (%*)") % text;
        return false;
    }
    const int answer = dialog->exec();
    // Uses the same key that is read at the top, so a ticked box silences the next call.
    dialog->storeDoNotShowAgain(key);
    return answer == MessageDialog::Accepted;
}

// Closing goes through the session like Escape, but without leaving the control point modes first.
// The window is not closed here; that is left to what cancelling the session brings about.
int BaseApplication::closeHandler()
{
    // With no controller there is no session to cancel, so the application itself is ended.
    if (!_applicationController) {
        quit(ExitCancel);
        return CloseHandlerAnswer;
    }
    cancelSession();
    return CloseHandlerAnswer;
}

} // namespace oru::plugin_common
