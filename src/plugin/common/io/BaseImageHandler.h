#pragma once
// The images of the current photograph, as far as the filter-module layer uses them. The image
// handling module implements and widens it.

#include "util/SharedPtr.h"

namespace oru::plugin_common {

class ScreenScaledImage;

class BaseImageHandler
{
public:
    virtual ~BaseImageHandler() = default;

    // Created on first use.
    virtual util::SharedPtr<ScreenScaledImage> getScreenScaledImage() = 0;
};

} // namespace oru::plugin_common
