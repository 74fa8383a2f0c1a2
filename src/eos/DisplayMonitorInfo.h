#pragma once

// The monitors of the desktop, from the X server's RandR outputs; the whole screen is one monitor
// when RandR reports none, and one default monitor stands in when no display can be opened.

#include "math/Rect.h"
#include "math/Vec.h"

#include <cstdint>
#include <vector>

namespace oru::eos {

using MonitorHandle = uintptr_t; // the monitor's CRTC id; 0 is none

struct DisplayMonitorInfo
{
    math::Recti monitorRect;
    math::Recti workRect;
    bool isPrimary = false;
    bool isValid = false;
    // Bits per pixel of the screen's pixmap format (32 for 24-bit colour).
    uint32_t bitsPerPixel = 0;
    MonitorHandle monitorHandle = 0;
    // Index of the output among all outputs, also those not on the desktop; -1 when empty.
    int32_t deviceIndex = -1;

    static std::vector<DisplayMonitorInfo> enumerate();
    static DisplayMonitorInfo primary();
    static DisplayMonitorInfo atPoint(math::Vec2i point);
    static DisplayMonitorInfo fromRect(const math::Recti& rect);
    static DisplayMonitorInfo fromMonitor(MonitorHandle monitor);

    // The same look-ups over a given list of monitors.
    static DisplayMonitorInfo primary(const std::vector<DisplayMonitorInfo>& monitors);
    static DisplayMonitorInfo atPoint(const std::vector<DisplayMonitorInfo>& monitors, math::Vec2i point);
    static DisplayMonitorInfo fromRect(const std::vector<DisplayMonitorInfo>& monitors, const math::Recti& rect);
    static DisplayMonitorInfo fromMonitor(const std::vector<DisplayMonitorInfo>& monitors, MonitorHandle monitor);

    // The display's ICC profile as the X server publishes it (_ICC_PROFILE); empty when none.
    std::vector<uint8_t> colorProfileData() const;
};

// All zero when the point lies on no monitor.
math::Recti monitorRectAt(math::Vec2i point);
math::Recti workRectAt(math::Vec2i point);
math::Recti monitorRectAt(const std::vector<DisplayMonitorInfo>& monitors, math::Vec2i point);
math::Recti workRectAt(const std::vector<DisplayMonitorInfo>& monitors, math::Vec2i point);

// Where a window's frame goes to lie wholly in the area: moved in and, where it is larger than the
// area, made smaller, but never below the minimum size; one that does not fit even so keeps its
// left and top edges on the area's, where its caption and menus are. An empty area changes nothing.
math::Recti fitIntoArea(const math::Recti& area, const math::Recti& frame, math::Vec2i minimumSize);

} // namespace oru::eos
