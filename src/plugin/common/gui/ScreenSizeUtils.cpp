#include "plugin/common/gui/ScreenSizeUtils.h"

#include "debug/Log.h"
#include "eos/DisplayMonitorInfo.h"
#include "gui/GenericViewport.h"
#include "gui/Widget.h"
#include "gui/Window.h"

#include <cstdint>

namespace oru::plugin_common {

namespace {

// The editor's top and bottom bars in screen pixels.
constexpr double VerticalMargin = 145.0;

} // namespace

math::Vec2i computePreferredSize(gui::Window* window)
{
    const math::Recti work = eos::DisplayMonitorInfo::primary().workRect;
    return computePreferredSize(math::Vec2i(work.width(), work.height()), computeScreenScale(window).x);
}

math::Vec2i computePreferredSize(const math::Vec2i& workArea, double scale)
{
    const double w = static_cast<double>(static_cast<std::int64_t>(scale * workArea.x));
    const double h = static_cast<double>(static_cast<std::int64_t>(scale * workArea.y));
    ORU_LOG(debug::LogDebug, "Primary screen has the working area size: (%*, %*).") % w % h;
    const float height = static_cast<float>(h - VerticalMargin);
    const auto preferred = math::Vec2i(static_cast<std::int32_t>(height / static_cast<float>(h) * static_cast<float>(w)),
                                       static_cast<std::int32_t>(height));
    ORU_LOG(debug::LogDebug, "Preferred size based on working area without top and bottom margin: (%*, %*).") %
        preferred.x % preferred.y;
    return preferred;
}

math::GenVec<double, 2> computeScreenScale(gui::Window* window)
{
    gui::GenericViewport* viewport = window ? window->viewport() : nullptr;
    gui::Widget* root = viewport ? viewport->rootWidget() : nullptr;
    if (!root)
        return math::GenVec<double, 2>(1.0, 1.0);
    return root->globalTransform().scale();
}

} // namespace oru::plugin_common
