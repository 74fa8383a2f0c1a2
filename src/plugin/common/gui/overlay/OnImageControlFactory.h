#pragma once
// Creates on-image controls by id ("DummyControl", "CrossHairControl", ...). The caller owns what
// it gets.

#include "text/FastString.h"

namespace oru::plugin_common {

class OICInterface;

namespace on_image_control {
class CombinedControl;
}

class OnImageControlFactory
{
public:
    virtual ~OnImageControlFactory() = default;

    virtual OICInterface* CreateControl(const text::FastString& id) = 0;
    virtual on_image_control::CombinedControl* CreateCombinedControl(const text::FastString& id) = 0;
};

} // namespace oru::plugin_common
