/*
 * Keeps one factory for the whole process and makes viewports through it; setFactory must run
 * before create, which otherwise returns null, and a later factory replaces the earlier one.
 */
#include "gui/win32/GenericViewportWin32.h"

namespace oru::gui {

namespace {

GenericViewportWin32::Factory& factory()
{
    static GenericViewportWin32::Factory s_factory;
    return s_factory;
}

} // namespace

void GenericViewportWin32::setFactory(Factory f)
{
    factory() = std::move(f);
}

GenericViewportWin32* GenericViewportWin32::create(WindowWin32* window, unsigned long handle, bool forceGpu,
                                                   bool option1, bool option2)
{
    return factory() ? factory()(window, handle, forceGpu, option1, option2) : nullptr;
}

} // namespace oru::gui
