#include "plugin/common/gui/MessageDialog.h"

#include "gui/Window.h"

namespace oru::plugin_common {

namespace {
bool& hostFlag()
{
    static bool inHost = false;
    return inHost;
}
} // namespace

void MessageDialog::setHostPlugin(bool inHost) { hostFlag() = inHost; }
bool MessageDialog::hostPlugin() { return hostFlag(); }

unsigned MessageDialog::windowFlags() { return hostPlugin() ? 408u : 152u; }

MessageDialog::MessageDialog(const WindowFactory& factory, const text::FastString& title)
    : gui::FrameLayout(true, true)
{
    _window = factory(windowFlags());
    if (_window)
        _window->setTitle(title);
}

MessageDialog::~MessageDialog() { delete _window; }

MessageDialog* MessageDialog::create(const WindowFactory&, const text::FastString&, const text::FastString&, unsigned)
{
    return nullptr;
}

MessageDialog* MessageDialog::createWithCaptions(const WindowFactory&, const text::FastString&,
                                                 const text::FastString&, const text::FastString&,
                                                 const text::FastString&)
{
    return nullptr;
}

int MessageDialog::getText(const WindowFactory&, const text::FastString&, const text::FastString&, text::FastString&)
{
    return Rejected;
}

int MessageDialog::exec() { return _window ? _window->showModal() : Rejected; }
void MessageDialog::storeDoNotShowAgain(const text::FastString&) {}
void MessageDialog::build() {}
bool MessageDialog::keyDown(gui::KeyEvent& e) { return gui::FrameLayout::keyDown(e); }
void MessageDialog::shownChanged(bool shown) { gui::FrameLayout::shownChanged(shown); }

} // namespace oru::plugin_common
