#include "plugin/common/gui/splashscreen/ModalScreen.h"

#include "assert/Assert.h"
#include "eos/DisplayMonitorInfo.h"
#include "filesystem/FSOperations.h"
#include "gui/Application.h"
#include "gui/GenericViewport.h"
#include "gui/Window.h"
#include "plugin/common/gui/MessageDialog.h"
#include "plugin/common/gui/StyleWidget.h"

#include <algorithm>

namespace oru::plugin_common {

using text::FastString;

namespace {

// A dialog's frame, caption and close box, never a sizing border: the desktop shows it, names it and
// lets it be moved like the product's other dialogs. 0x100 marks a window inside a host.
unsigned screenWindowFlags()
{
    return (MessageDialog::hostPlugin() ? 0x100u : 0u) | gui::WindowCaption | gui::WindowSystemMenu;
}

} // namespace

ModalScreen::ModalScreen(const WindowCreator& windowCreator, const FastString& title, const FastString& styleName)
    : _title(title), _styleWidget(new StyleWidget(styleName))
{
    if (!windowCreator.empty())
        _window.reset(windowCreator(screenWindowFlags()));
}

ModalScreen::~ModalScreen()
{
    // Out of the window's tree before the window goes.
    if (parent())
        parent()->removeChild(this);
    removeAllChildren();
    _content.reset();
    _styleWidget.reset();
    _window.reset();
}

ModalScreen* ModalScreen::create(const WindowCreator& windowCreator, const FastString& title,
                                 const FastString& styleName)
{
    auto* screen = new ModalScreen(windowCreator, title, styleName);
    screen->initialize();
    return screen;
}

void ModalScreen::initialize()
{
    declareStyleFields(*_styleWidget);
    setUpWindow();
}

void ModalScreen::setUpWindow()
{
    if (!_window)
        return;
    const FastString resources = gui::hasApplication() ? gui::application()->resourceFolder() : FastString();
    _window->setIcon(filesystem::join(resources, FastString("Plugin.ico")));
    _window->setTitle(_title);
    if (gui::GenericViewport* vp = _window->viewport()) {
        // Joining the window's tree gives the screen its style, which builds the content.
        vp->rootWidget()->addChild(this);
        vp->rootWidget()->setStyleName(FastString("FullyTransparent"));
    }
    _window->update();
}

int ModalScreen::show()
{
    ORU_ASSERT(_window);
    ORU_ASSERT_MSG(gui_initialized_by_style_, "Modal screen must have a style to initialize the gui with "
                                              "before show() is called!");
    return _window ? _window->showModal() : 0;
}

void ModalScreen::close()
{
    ORU_ASSERT_MSG(_window, "A window must exist for the modal screen.");
    if (_window)
        _window->endModal(1);
}

void ModalScreen::rebuildContent()
{
    std::unique_ptr<gui::Widget> content(createContent(*_styleWidget));
    removeAllChildren();
    add(content.get(), Fill, 0, 0, 0, 0, 0);
    _content.swap(content);
}

void ModalScreen::styleChanged()
{
    gui::FrameLayout::styleChanged();
    gui::Style* s = style();
    if (!s)
        return;
    _styleWidget->readFromStyle(s);
    readStyleValues(*_styleWidget);
    rebuildContent();
    if (_window) {
        configureWindow(*_window);
        placeWindow();
    }
    // The screen is the window's whole content.
    if (parent())
        resize(parent()->size());
    gui_initialized_by_style_ = true;
}

math::Vec2i ModalScreen::centredOnMonitor(const math::Recti& monitor, math::Vec2i size)
{
    const int left = monitor.xmin(), top = monitor.ymin(), right = monitor.xmax(), bottom = monitor.ymax();
    int x = (left + right) / 2 - size.x / 2;
    int y = (top + bottom) / 2 - size.y / 2;
    // Inside the monitor; the left and top edges win for a window larger than the monitor.
    x = std::max(std::min(x, right - size.x), left);
    y = std::max(std::min(y, bottom - size.y), top);
    return {x, y};
}

math::Recti ModalScreen::monitorRect() const
{
    eos::DisplayMonitorInfo info = _window ? eos::DisplayMonitorInfo::fromMonitor(_window->monitor())
                                           : eos::DisplayMonitorInfo::primary();
    if (!info.isValid)
        info = eos::DisplayMonitorInfo::primary();
    return info.monitorRect;
}

void ModalScreen::placeWindow()
{
    if (!_window)
        return;
    _window->setPosition(centredOnMonitor(monitorRect(), _window->size()));
}

gui::Widget* ModalScreen::createContent(StyleWidget&)
{
    return new gui::Widget(false, false);
}

void ModalScreen::declareStyleFields(StyleWidget&) {}
void ModalScreen::configureWindow(gui::Window&) {}
void ModalScreen::readStyleValues(StyleWidget&) {}

} // namespace oru::plugin_common
