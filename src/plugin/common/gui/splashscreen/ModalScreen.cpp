#include "plugin/common/gui/splashscreen/ModalScreen.h"

#include "gui/Window.h"

namespace oru::plugin_common {

using text::FastString;

ModalScreen::ModalScreen(const WindowCreator& windowCreator, const FastString& title, const FastString&)
    : _title(title)
{
    if (!windowCreator.empty())
        _window.reset(windowCreator(0x100));
}

ModalScreen::~ModalScreen() = default;

ModalScreen* ModalScreen::create(const WindowCreator& windowCreator, const FastString& title,
                                 const FastString& styleName)
{
    auto* screen = new ModalScreen(windowCreator, title, styleName);
    screen->initialize();
    return screen;
}

void ModalScreen::initialize() {}

int ModalScreen::show()
{
    return _window ? _window->showModal() : 0;
}

void ModalScreen::close()
{
    if (_window)
        _window->endModal(1);
}

void ModalScreen::rebuildContent() {}

void ModalScreen::styleChanged() {}

math::Vec2i ModalScreen::centredOnMonitor(const math::Recti&, math::Vec2i)
{
    return {};
}

gui::Widget* ModalScreen::createContent(StyleWidget&)
{
    return new gui::Widget(false, false);
}

void ModalScreen::declareStyleFields(StyleWidget&) {}
void ModalScreen::configureWindow(gui::Window&) {}
void ModalScreen::readStyleValues(StyleWidget&) {}

math::Recti ModalScreen::monitorRect() const
{
    return {};
}

void ModalScreen::setUpWindow() {}
void ModalScreen::placeWindow() {}

} // namespace oru::plugin_common
