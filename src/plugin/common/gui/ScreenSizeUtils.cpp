/*
 * Derives a preview size from a working area by taking 145 off the scaled height and shrinking the
 * width in proportion.
 */
#include "plugin/common/gui/ScreenSizeUtils.h"

namespace oru::plugin_common {

math::Vec2i computePreferredSize(gui::Window*)
{
    return computePreferredSize(math::Vec2i(1920, 1040), 1.0);
}

math::Vec2i computePreferredSize(const math::Vec2i& workArea, double scale)
{
    const double w = static_cast<double>(static_cast<std::int64_t>(scale * workArea.x));
    const double h = static_cast<double>(static_cast<std::int64_t>(scale * workArea.y));
    // With 1920 by 1040 at scale 1 the height is 895 and the width 895 / 1040 * 1920, cut to 1652.
    const float height = static_cast<float>(h - 145.0);
    return math::Vec2i(static_cast<std::int32_t>(height / static_cast<float>(h) * static_cast<float>(w)),
                       static_cast<std::int32_t>(height));
}

math::GenVec<double, 2> computeScreenScale(gui::Window*)
{
    return math::GenVec<double, 2>(1.0, 1.0);
}

} // namespace oru::plugin_common
