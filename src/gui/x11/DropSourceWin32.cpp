/*
 * Decides how a drag started here goes on and keeps its cursor in step with the drop effect. The
 * drag loop's input goes through queryContinueDrag(), which reads no state, while giveFeedback()
 * remembers the last effect and composes a new cursor picture when another one arrives. That
 * picture is the drag image with the arrow over it, rendered through the viewport and then loaded
 * into the borrowed cursor.
 */
#include "gui/x11/DropSourceWin32.h"

#include "gui/Canvas.h"
#include "gui/GenericViewport.h"
#include "gui/GuiTransform.h"
#include "gui/IExchangeContext.h"
#include "gui/Style.h"
#include "gui/x11/CursorWin32.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTileParams.h"

namespace oru::gui {

namespace {

// A plain arrow: white with a dark outline, 12 by 19 pixels.
const char* const kArrow[] = {
    "X           ", "XX          ", "X.X         ", "X..X        ", "X...X       ", "X....X      ",
    "X.....X     ", "X......X    ", "X.......X   ", "X........X  ", "X.........X ", "X......XXXXX",
    "X...X..X    ", "X..XX..X    ", "X.X  X..X   ", "XX   X..X   ", "X     X..X  ", "      X..X  ",
    "       XX   ",
};

} // namespace

DropSourceWin32::DropSourceWin32(GenericViewport* viewport, CursorWin32* dragCursor,
                                 util::SharedPtr<imaging::Image> dragImage)
    : _viewport(viewport), _cursor(dragCursor), _image(std::move(dragImage))
{
}

DragStep DropSourceWin32::queryContinueDrag(bool escapePressed, std::uint32_t keyState) const
{
    // Tested before the button, so an Escape that comes together with the release still cancels.
    if (escapePressed)
        return DragStep::Cancel;
    if (keyState & DragKeyLeftButton)
        return DragStep::Continue;
    return DragStep::Drop;
}

util::SharedPtr<imaging::Image> DropSourceWin32::arrowImage()
{
    // The height follows the table, but the width is fixed: every row must hold 12 characters.
    const int w = 12, h = int(sizeof kArrow / sizeof kArrow[0]);
    auto data = imaging::ImageData<std::uint8_t, 4>::create(w, h);
    std::uint8_t* p = data->data();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 4) {
            const char c = kArrow[y][x];
            // A dot becomes opaque white, an X opaque black, and a space black with alpha 0, which
            // leaves the drag image visible there.
            const std::uint8_t v = c == '.' ? 255 : 0;
            p[0] = p[1] = p[2] = v;
            p[3] = c == ' ' ? 0 : 255;
        }
    return imaging::Image::fromImageData(data);
}

void DropSourceWin32::giveFeedback(std::uint32_t effect)
{
    if (effect == _lastEffect)
        return;
    // Stored before the cursor test, so that lastEffect() is right without a drag cursor too.
    _lastEffect = effect;
    if (!_cursor)
        return;
    const math::Vec2i hot = arrowHotSpot();
    util::SharedPtr<imaging::Image> picture;
    if (_viewport && _image) {
        const util::SharedPtr<imaging::Image> arrow = arrowImage();
        const math::Vec2i size = _image->size();
        GenericViewport* vp = _viewport;
        const util::SharedPtr<imaging::Image> image = _image;
        picture = _viewport->renderImage(
            size,
            [&](Canvas& canvas) {
                const int saved = canvas.blendMode();
                canvas.setBlendMode(1);
                canvas.drawImageTiles(image, GuiRect(0, 0, size.x, size.y), true, CornerColors(ColorRGBAf(1, 1, 1, 1)), 0);
                canvas.setBlendMode(3);
                canvas.drawImageTiles(arrow, GuiRect(0, 0, arrow->size().x, arrow->size().y), true,
                                      CornerColors(ColorRGBAf(1, 1, 1, 1)), 0);
                // An exact comparison, not a bit test: a mask of copy and move (3) gets no badge.
                // With the hot spot at (1, 1) the badge is drawn at (9, 13).
                if (effect == DROPEFFECT_COPY && vp->style())
                    vp->style()->drawIcon(canvas, GuiVec2(hot.x + 8, hot.y + 12), "windows-cursor-plus");
                canvas.setBlendMode(saved);
            },
            imaging::ImageTileParams(), GuiTransform());
    }
    ++_redraws;
    // Without a GL window there is no picture to compose: the drag image alone stays the cursor.
    if (picture)
        _cursor->loadImage(picture, Cursor::HotSpot{hot.x, hot.y});
    if (_viewport)
        _viewport->applyCursor(_cursor);
}

} // namespace oru::gui
