// Rendering into an image (Part 21.212): a drawing function rendered tile by tile into GPU
// texture targets and returned as an image over those tiles.

#include "assert/Assert.h"
#include "gui/GenericViewport.h"
#include "imaging/Image.h"

namespace oru::gui {

util::SharedPtr<imaging::Image> GenericViewport::renderImage(math::Vec2i, const DrawFunction&,
                                                             const imaging::ImageTileParams&, const GuiTransform&)
{
    if (!hasGL()) {
        ORU_ASSERT(false);
        return {};
    }
    return {};
}

} // namespace oru::gui
