#include "plugin/common/gui/ZoneOverlay.h"

namespace oru::plugin_common {

const std::array<ZoneOverlay::Zone, ZoneOverlay::ZoneCount>& ZoneOverlay::zoneTable()
{
    static const std::array<Zone, ZoneCount> table{{
        {0, 24, 237, 210, 8},
        {25, 80, 237, 199, 17},
        {81, 204, 237, 126, 17},
        {205, 324, 237, 90, 17},
        {325, 448, 237, 53, 17},
        {449, 572, 237, 17, 17},
        {573, 692, 197, 14, 14},
        {693, 816, 158, 11, 47},
        {817, 940, 118, 8, 81},
        {941, 996, 44, 8, 118},
        {997, 1020, 11, 11, 158},
    }};
    return table;
}
int ZoneOverlay::zoneOf(int) { return -1; }
ZoneOverlay::ZoneOverlay() {}
ZoneOverlay::~ZoneOverlay() { _connections.clear(); }
void ZoneOverlay::setZone(int) {}
void ZoneOverlay::clearZone(int) {}
void ZoneOverlay::setEnabled(bool enabled) { _enabled = enabled; }
void ZoneOverlay::clearZones() { _zones.fill(false); }
void ZoneOverlay::repaint() {}
void ZoneOverlay::onImageChanged() {}
void ZoneOverlay::paintZones(gui::Canvas*, const std::vector<gui::GuiVec2>&, const gui::GuiTransform&) {}
void ZoneOverlay::hatch(std::uint8_t*, int, int, std::ptrdiff_t, int, int, int, int) const {}

} // namespace oru::plugin_common
