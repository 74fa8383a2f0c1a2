#pragma once
// Marks on the displayed preview the pixels whose brightness (R + 2G + B) falls into selected tonal
// zones 0 (black) to 10 (white), with a diagonal hatch of the zone's colour: the even zones on the
// rising lines, the odd ones on the falling lines, 8 pixels apart, anchored to the image. It runs
// as the post-draw hook of the screen-scaled preview: read back, recolour, draw back.

#include "gui/GuiGeometry.h"
#include "gui/GuiTransform.h"
#include "util/SharedPtr.h"
#include "util/Signal.h"

#include <array>
#include <cstdint>
#include <vector>

namespace oru::gui {
class Canvas;
}

namespace oru::plugin_common {

class ApplicationController;
class ScreenScaledImage;

class ZoneOverlay
{
public:
    static constexpr int ZoneCount = 11;

    struct Zone
    {
        int from;
        int to;
        std::uint8_t r, g, b;
    };
    static const std::array<Zone, ZoneCount>& zoneTable();
    // The zone of a brightness 0..1020, -1 outside.
    static int zoneOf(int brightness);

    // Hooks into the preview of the controller's image; keeps the controller only weakly.
    explicit ZoneOverlay(const util::SharedPtr<ApplicationController>& controller);
    ~ZoneOverlay();
    ZoneOverlay(const ZoneOverlay&) = delete;
    ZoneOverlay& operator=(const ZoneOverlay&) = delete;

    void setZone(int zone);
    void clearZone(int zone);
    void setEnabled(bool enabled);
    bool isEnabled() const { return _enabled; }
    bool zone(int zone) const { return zone >= 0 && zone < ZoneCount && _zones[zone]; }
    void clearZones();
    void repaint();
    void onImageChanged();
    void paintZones(gui::Canvas* canvas, const std::vector<gui::GuiVec2>& corners, const gui::GuiTransform& transform);

    // The recolouring of one read-back buffer: RGBA8 rows bottom-up, row i being device row
    // (maxY - 1 - i); (x0, y0) is the image origin in device pixels.
    void hatch(std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride, int minX, int maxY, int x0,
               int y0) const;

private:
    util::SharedPtr<ScreenScaledImage> screenImage() const;

    util::WeakPtr<ApplicationController> _appController;
    std::array<bool, ZoneCount> _zones{};
    bool _enabled = true;
    std::vector<util::ScopedConnection> _connections;
};

} // namespace oru::plugin_common
