#pragma once
// The preview image at screen scale, as far as the filter-module layer uses it: its requests can be
// held off while many parameters change at once. The image view module implements and widens it.

namespace oru::plugin_common {

class ScreenScaledImage
{
public:
    virtual ~ScreenScaledImage() = default;

    // Requests made while suspended do nothing.
    virtual void suspendRequests() = 0;
    virtual void resumeRequests() = 0;
};

} // namespace oru::plugin_common
