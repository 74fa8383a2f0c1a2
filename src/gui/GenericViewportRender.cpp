// Rendering into an image: a drawing function rendered tile by tile into GPU
// texture targets and returned as an image over those tiles, which stay in GPU memory.

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gpu/DrawParameters.h"
#include "gpu/RenderTarget.h"
#include "gpu/Renderer.h"
#include "gpu/TextureImageStorage.h"
#include "gui/CanvasGPU.h"
#include "gui/GenericViewport.h"
#include "imaging/Image.h"
#include "imaging/ImageSource.h"
#include "imaging/ImageTile.h"
#include "imaging/TileLayout.h"
#include "imaging/TilingImageSource.h"

#include <algorithm>

namespace oru::gui {

util::SharedPtr<imaging::Image> GenericViewport::renderImage(math::Vec2i size, const DrawFunction& draw,
                                                             const imaging::ImageTileParams& params,
                                                             const GuiTransform& transform)
{
    if (!hasGL()) {
        ORU_ASSERT(false);
        return {};
    }
    // 2. The GPU tile size, reduced to what the window can show.
    math::Vec2i tileSize = imaging::ImageSource::gpuTileSize();
    const math::Vec2i visible = largestVisibleSize();
    tileSize.x = std::min(tileSize.x, visible.x);
    tileSize.y = std::min(tileSize.y, visible.y);
    // A size that is zero on one axis only would reach the tile layout, which divides by it: any
    // non-positive component fails like both being zero.
    if (tileSize.x <= 0 || tileSize.y <= 0) {
        ORU_ASSERT_MSG(false, "It is impossible to render the image!");
        return {};
    }
    if (size.x <= 0 || size.y <= 0)
        return {};
    const util::SharedPtr<gpu::Renderer> renderer = gpu::renderer();
    if (!ORU_VERIFY(renderer))
        return {};

    // 3. The layout.
    const imaging::TileLayout layout(size, tileSize, math::Vec2i(0, 0), size);
    const math::Vec2i count = layout.tileCount;
    if (count.x > 20 || count.y > 20)
        ORU_LOG(debug::LogWarning,
                "renderImage using high tilecount: tilecount: (%*, %*), maxRenderSize: (%*, %*)") %
            count.x % count.y % tileSize.x % tileSize.y;

    // 4. The grid and the scratch area of the window.
    imaging::ImageTileGrid grid;
    grid.resize(std::uint64_t(count.x), std::uint64_t(count.y));
    GuiRect scratch;
    bool haveScratch = false;
    const gpu::DrawParameters drawParams(std::int32_t(params.mipmap), std::int32_t(params.min),
                                         std::int32_t(params.mag));

    // 5. Each tile, row by row.
    for (std::int32_t row = 0; row < count.y; ++row) {
        for (std::int32_t col = 0; col < count.x; ++col) {
            const math::Recti full = layout.tileRect(col, row);
            const math::Recti r(math::Vec2i(std::max(full.xmin(), 0), std::max(full.ymin(), 0)),
                                math::Vec2i(std::min(full.xmax(), size.x), std::min(full.ymax(), size.y)));
            const math::Vec2i rs(r.width(), r.height());
            util::SharedPtr<gpu::TextureTarget> target = renderer->createTextureTarget(rs, imaging::PfRGBA8, drawParams);
            if (!target)
                return {};
            if (!target->isOffscreen()) {
                math::Recti region;
                bool adjusted = false;
                if (!findVisibleRect(r, region, adjusted)) {
                    ORU_ASSERT_MSG(false, "Could not find region for back buffer rendering!");
                    return {};
                }
                if (adjusted) {
                    const GuiRect g(GuiVec2(region.xmin(), region.ymin()), GuiVec2(region.xmax(), region.ymax()));
                    if (!haveScratch) {
                        scratch = g;
                        haveScratch = true;
                    } else {
                        scratch = GuiRect(GuiVec2(std::min(scratch.xmin(), g.xmin()), std::min(scratch.ymin(), g.ymin())),
                                          GuiVec2(std::max(scratch.xmax(), g.xmax()), std::max(scratch.ymax(), g.ymax())));
                    }
                    target->setOrigin(math::Vec2i(region.xmin(), this->size().y - region.ymax()));
                }
            }
            CanvasGPU canvas;
            canvas.beginRender(target);
            const GuiVec2 sc = transform.scale();
            const double m = (sc.x + sc.y) / 2.0;
            if (m != 0.0 && m != canvas.resolutionScale())
                canvas.setResolutionScale(m);
            // Shifting before the caller's transform would misplace every tile but the first as soon
            // as the transform scales. The tile's corner is an image-pixel position, so the shift comes
            // after the transform.
            GuiTransform t = transform;
            t.translate(GuiVec2(-double(r.xmin()), -double(r.ymin())));
            canvas.pushTransform(t);
            canvas.useTextureOrientation();
            const int savedBlend = canvas.blendMode();
            canvas.setBlendMode(1);
            canvas.drawImageAntialiased({}, GuiRect(GuiVec2(0, 0), GuiVec2(size.x, size.y)), false,
                                        CornerColors(ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f)), 15);
            canvas.setBlendMode(savedBlend);
            if (!draw.empty())
                draw(canvas);
            canvas.popTransform();
            canvas.endRender();

            const imaging::ImageTile::Ptr tile = imaging::ImageTile::create(target->size(), imaging::PfRGBA8, params);
            tile->setNativeData(text::FastString(gpu::NativeTextureTargetTypeName), &target);
            grid(std::uint64_t(col), std::uint64_t(row)) = tile;
            for (const text::FastString& kind : tile->storageTypeNames()) {
                sync::ScopedLock lock(tile->mutex());
                if (imaging::ImageStorage::Ptr s = tile->getDataGeneric(kind, lock, false))
                    s->refresh();
            }
        }
    }
    // 6. What the tiles overwrote of the window.
    if (haveScratch && !scratch.empty())
        update(scratch);
    // 7. The image over the tiles.
    ORU_ASSERT(params.isValid());
    const imaging::ImageSource::Ptr source = imaging::TilingImageSource::create(size, tileSize, grid, imaging::PfRGBA8);
    if (!source)
        return {};
    return imaging::Image::create(source);
}

} // namespace oru::gui
