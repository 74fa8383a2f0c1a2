#include "plugin/common/host_integration/photoshop/PhotoshopBottomBar.h"

namespace oru::photoshop {

PhotoshopBottomBar::PhotoshopBottomBar(bool helpMenu) : BaseBottomBar(false, helpMenu) {}

PhotoshopBottomBar::~PhotoshopBottomBar() = default;

util::SharedPtr<PhotoshopBottomBar> PhotoshopBottomBar::create(bool addBrushButton, bool helpMenu)
{
    util::SharedPtr<PhotoshopBottomBar> bar(new PhotoshopBottomBar(helpMenu));
    bar->refreshImageCounter();
    if (addBrushButton)
        bar->addBrushButton();
    return bar;
}

} // namespace oru::photoshop
