#pragma once
// The editor window's form inside the host: the product's form whose bottom bar offers BRUSH only
// where the host can apply the result selectively.

#include "plugin/varnel/app/WindowForm.h"

namespace oru::photoshop {
class PhotoshopFilterInterface;
}

namespace oru::varnel {

class WindowFormPhotoshop : public WindowForm
{
public:
    explicit WindowFormPhotoshop(photoshop::PhotoshopFilterInterface* instance);
    ~WindowFormPhotoshop() override;

    static util::SharedPtr<WindowFormPhotoshop>
    create(photoshop::PhotoshopFilterInterface* instance,
           const util::SharedPtr<plugin_common::ApplicationController>& controller);

    util::SharedPtr<plugin_common::BaseBottomBar> createBottomBar() override;
    // No smart object, and either a recorded result state 1 to 4 or the image editor proper.
    static bool brushWanted(photoshop::PhotoshopFilterInterface& instance);

private:
    photoshop::PhotoshopFilterInterface* _filterInstance;
};

} // namespace oru::varnel
