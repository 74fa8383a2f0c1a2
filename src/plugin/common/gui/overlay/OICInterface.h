#pragma once
// The plug-in's on-image control, as far as the filter modules use it: its active flag. The
// on-image controls module widens this interface with its remaining operations.

namespace oru::plugin_common {

class OICInterface
{
public:
    virtual ~OICInterface() = default;

    // A change updates the control and passes the flag on to its child controls.
    virtual void setActive(bool active) = 0;
    virtual bool isActive() const = 0;
};

} // namespace oru::plugin_common
