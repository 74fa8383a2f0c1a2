#include "plugin/common/host_integration/photoshop/PhotoshopBottomBar.h"

namespace oru::photoshop {

PhotoshopBottomBar::PhotoshopBottomBar(bool helpMenu,
                                       const util::SharedPtr<plugin_common::ApplicationController>& controller)
    : BaseBottomBar(false, helpMenu, controller)
{
}

PhotoshopBottomBar::~PhotoshopBottomBar() = default;

util::SharedPtr<PhotoshopBottomBar>
PhotoshopBottomBar::create(bool addBrushButton, bool helpMenu,
                           const util::SharedPtr<plugin_common::ApplicationController>& controller)
{
    util::SharedPtr<PhotoshopBottomBar> bar(new PhotoshopBottomBar(helpMenu, controller));
    // No counter to refresh for the host's one image; the base's refresh would also relabel OK
    // as the stand-alone SAVE.
    if (addBrushButton)
        bar->addBrushButton();
    return bar;
}

} // namespace oru::photoshop
