#pragma once
// Controls made of several on-image controls. The move-rotate-scale pair only names its two
// controls; their receiver owns them.

namespace oru::plugin_common {
class OnImageControl;
}

namespace oru::plugin_common::on_image_control {

class CombinedControl
{
public:
    CombinedControl() = default;
    CombinedControl(const CombinedControl&) = delete;
    CombinedControl& operator=(const CombinedControl&) = delete;
    virtual ~CombinedControl() = default;
};

class MoveRotateScaleControl : public CombinedControl
{
public:
    MoveRotateScaleControl(OnImageControl* moveAndScale, OnImageControl* dragToRotate)
        : moveAndScale_(moveAndScale), dragToRotate_(dragToRotate)
    {
    }

    OnImageControl* moveAndScaleControl() const { return moveAndScale_; }
    OnImageControl* dragToRotateControl() const { return dragToRotate_; }

private:
    OnImageControl* moveAndScale_;
    OnImageControl* dragToRotate_;
};

} // namespace oru::plugin_common::on_image_control
