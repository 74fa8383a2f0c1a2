#pragma once
// The editor's bottom bar inside the host: one image, so no image navigation; BRUSH only where the
// host can apply the result selectively.

#include "plugin/common/gui/base/BaseBottomBar.h"

namespace oru::photoshop {

class PhotoshopBottomBar : public plugin_common::BaseBottomBar
{
public:
    PhotoshopBottomBar(bool helpMenu, const util::SharedPtr<plugin_common::ApplicationController>& controller);
    ~PhotoshopBottomBar() override;

    static util::SharedPtr<PhotoshopBottomBar>
    create(bool addBrushButton, bool helpMenu, const util::SharedPtr<plugin_common::ApplicationController>& controller);
};

} // namespace oru::photoshop
