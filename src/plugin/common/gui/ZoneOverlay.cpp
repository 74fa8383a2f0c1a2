/*
 * Paints the zone hatch over the preview from a hook that the screen-scaled image calls after
 * drawing. The setters change flags and call repaint, which only emits the image's change signals;
 * paintZones reads the flags when the hook next runs. It copies the clipped canvas area into a
 * buffer, lets hatch recolour it, turns it upright and draws it back. A change of image clears the
 * zones and hooks the new preview.
 */
#include "plugin/common/gui/ZoneOverlay.h"

#include "gui/Canvas.h"
#include "gui/CanvasGPU.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "plugin/common/core/ApplicationController.h"
#include "plugin/common/imagehandling/BaseImageHandler.h"
#include "plugin/common/imagehandling/ScreenScaledImage.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace oru::plugin_common {

namespace {

int positiveModulo8(int v)
{
    // The remainder takes the sign of v: -3 gives -3, then 5 after adding 8. The second remainder
    // brings 8 back to 0 for multiples of 8.
    return ((v % 8) + 8) % 8;
}

} // namespace

util::SharedPtr<ScreenScaledImage> ZoneOverlay::screenImage() const
{
    // Each link may be missing: an expired controller, no handler or no scaled image all end in an
    // empty pointer, which the callers test.
    auto controller = _appController.lock();
    const auto handler = controller ? controller->imageHandler.get() : util::SharedPtr<BaseImageHandler>();
    return handler ? handler->getScreenScaledImage() : util::SharedPtr<ScreenScaledImage>();
}

const std::array<ZoneOverlay::Zone, ZoneOverlay::ZoneCount>& ZoneOverlay::zoneTable()
{
    // The ranges are inclusive and join without gaps or overlap from 0 to 1020, the largest R + 2G
    // + B of 8-bit channels (4 x 255). A changed limit must be matched in the neighbouring row.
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

int ZoneOverlay::zoneOf(int brightness)
{
    for (int z = 0; z < ZoneCount; ++z)
        if (brightness >= zoneTable()[size_t(z)].from && brightness <= zoneTable()[size_t(z)].to)
            return z;
    return -1;
}

ZoneOverlay::ZoneOverlay(const util::SharedPtr<ApplicationController>& controller) : _appController(controller)
{
    _enabled = true;
    clearZones();
    if (controller)
        _connections.emplace_back(controller->imageHandler.OnChange.connect([this] { onImageChanged(); }));
    // The signal reports later changes, so an image that is already there has to be hooked by
    // hand.
    onImageChanged();
}

ZoneOverlay::~ZoneOverlay()
{
    // Disconnected first, so that no image change can install the hook again after it is taken off
    // below.
    _connections.clear();
    // The hook is bound to this overlay: the preview must not call it once the overlay is gone.
    if (auto image = screenImage())
        image->setPostDrawHook(ScreenScaledImage::DrawHook());
}

void ZoneOverlay::setZone(int zone)
{
    // Guards the array index; this also covers the -1 that zoneOf gives for a brightness outside
    // the table.
    if (zone < 0 || zone >= ZoneCount)
        return;
    _zones[size_t(zone)] = true;
    repaint();
}

void ZoneOverlay::clearZone(int zone)
{
    if (zone < 0 || zone >= ZoneCount)
        return;
    _zones[size_t(zone)] = false;
    repaint();
}

void ZoneOverlay::setEnabled(bool enabled)
{
    // The chosen zones are left alone, so enabling again brings the same marks back.
    _enabled = enabled;
    repaint();
}

void ZoneOverlay::clearZones()
{
    _zones.fill(false);
    repaint();
}

void ZoneOverlay::repaint()
{
    const auto image = screenImage();
    if (!image)
        return;
    const math::Vec2i size = image->size();
    image->_onChanged.emit();
    image->_onAreaChanged.emit(math::Recti(math::Vec2i(0, 0), size));
}

void ZoneOverlay::onImageChanged()
{
    clearZones();
    if (auto image = screenImage())
        image->setPostDrawHook([this](gui::Canvas* canvas, const std::vector<gui::GuiVec2>& corners,
                                      const gui::GuiTransform& transform) { paintZones(canvas, corners, transform); });
}

void ZoneOverlay::hatch(std::uint8_t* rgba, int width, int height, std::ptrdiff_t stride, int minX, int maxY, int x0,
                        int y0) const
{
    const auto& table = zoneTable();
    for (int i = 0; i < height; ++i) {
        std::uint8_t* row = rgba + std::ptrdiff_t(i) * stride;
        // Rows come bottom-up, so the device row falls as i grows: with maxY 100, row 0 is device
        // row 99. Measuring from the image origin makes the hatch move with the image.
        const int dy = (maxY - 1 - i) - y0;
        for (int j = 0; j < width; ++j) {
            const int dx = (minX + j) - x0;
            int first;
            // Rising lines are tested first, so where both cross, as at dx 4 and dy 4, the pixel
            // goes to the even zones.
            if (positiveModulo8(dx + dy) == 0)
                first = 0; // rising lines: the even zones
            else if (positiveModulo8(dx - dy) == 0)
                first = 1; // falling lines: the odd zones
            else
                continue;
            std::uint8_t* p = row + std::ptrdiff_t(j) * 4;
            // A grey of 100 gives 400, which lies in zone 4 (325 to 448), so it is recoloured on
            // rising lines if that zone is set.
            const int l = int(p[0]) + 2 * int(p[1]) + int(p[2]);
            for (int z = first; z < ZoneCount; z += 2) {
                const Zone& zone = table[size_t(z)];
                if (_zones[size_t(z)] && l >= zone.from && l <= zone.to) {
                    p[0] = zone.r;
                    p[1] = zone.g;
                    p[2] = zone.b;
                    break;
                }
            }
        }
    }
}

void ZoneOverlay::paintZones(gui::Canvas* canvas, const std::vector<gui::GuiVec2>& corners,
                             const gui::GuiTransform& transform)
{
    if (!_enabled || !canvas || corners.empty())
        return;
    // Only the GPU canvas reads its pixels back; the safe-mode canvas shows no hatch rather than
    // drawing back a buffer it never filled.
    if (!dynamic_cast<gui::CanvasGPU*>(canvas))
        return;
    // With no zone set there is nothing to mark, so the read-back is skipped.
    if (std::none_of(_zones.begin(), _zones.end(), [](bool z) { return z; }))
        return;
    const gui::GuiTransform canvasTransform = canvas->transform();
    // The image's first corner goes through the draw transform and then the canvas transform,
    // which gives the device pixels that hatch counts in.
    const gui::GuiVec2 origin = canvasTransform.map(transform.map(corners.front()));
    const int x0 = int(std::floor(origin.x + 0.5));
    const int y0 = int(std::floor(origin.y + 0.5));
    const math::Recti device = canvas->clippingRect();
    const int w = device.maxs.x - device.mins.x;
    const int h = device.maxs.y - device.mins.y;
    if (w <= 0 || h <= 0)
        return;
    auto buffer = gui::RGBA8ImageData::createShared(w, h);
    canvas->readPixels(device, buffer);
    // The read-back is bottom-up: row i is device row maxY - 1 - i.
    hatch(buffer->data(), w, h, std::ptrdiff_t(buffer->stride()), device.mins.x, device.maxs.y, x0, y0);
    // Upright again, so it draws back onto the pixels it was read from.
    std::vector<std::uint8_t> swap(size_t(w) * 4);
    // Swaps rows from the outside in; with 5 rows, 0 and 4 then 1 and 3 change places and row 2
    // stays. This must come after hatch, which expects bottom-up rows.
    for (int i = 0; i < h / 2; ++i) {
        std::uint8_t* a = buffer->line(i);
        std::uint8_t* b = buffer->line(h - 1 - i);
        std::memcpy(swap.data(), a, swap.size());
        std::memcpy(a, b, swap.size());
        std::memcpy(b, swap.data(), swap.size());
    }
    // drawImage works in canvas coordinates, so the device rectangle is mapped back to land on the
    // same pixels.
    const gui::GuiTransform inverse = canvasTransform.inverted();
    const gui::GuiVec2 a = inverse.map(gui::GuiVec2(device.mins.x, device.mins.y));
    const gui::GuiVec2 b = inverse.map(gui::GuiVec2(device.maxs.x, device.maxs.y));
    gui::CornerColors white;
    canvas->drawImage(gui::GuiRect(a, b), white, 0, imaging::Image::fromImageData(buffer), false, 0);
}

} // namespace oru::plugin_common
