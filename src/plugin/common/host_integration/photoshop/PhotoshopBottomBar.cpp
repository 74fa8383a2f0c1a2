#include "plugin/common/host_integration/photoshop/PhotoshopBottomBar.h"

namespace oru::photoshop {

PhotoshopBottomBar::PhotoshopBottomBar(bool helpMenu) : BaseBottomBar(false, helpMenu) {}

PhotoshopBottomBar::~PhotoshopBottomBar() = default;

util::SharedPtr<PhotoshopBottomBar> PhotoshopBottomBar::create(bool addBrushButton, bool helpMenu)
{
    util::SharedPtr<PhotoshopBottomBar> bar(new PhotoshopBottomBar(helpMenu));
    // No counter to refresh for the host's one image; the base's refresh would also relabel OK
    // as the stand-alone SAVE.
    if (addBrushButton)
        bar->addBrushButton();
    return bar;
}

} // namespace oru::photoshop
