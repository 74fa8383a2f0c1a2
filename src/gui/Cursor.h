#pragma once
// A mouse cursor as the widgets choose it: by a small id, with the hot spot and picture of every
// id the program draws itself (PNG files in the resource folder's "cursors"). The window binding
// derives the native cursor; the base answers as a cursor without a picture, which is what
// headless viewports hand out.

#include "math/Vec.h"
#include "text/FastString.h"
#include "util/SharedPtr.h"

#include <cstdint>

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class GenericViewport;

enum CursorType : std::uint32_t
{
    CursorPointer = 0,
    CursorNone = 1,
    CursorWait = 2,
    CursorAppStarting = 3,
    CursorHand = 4,
    CursorHandGrab = 5,
    CursorLinkHand = 6,
    CursorMove = 7,
    CursorMoveAll = 8,
    CursorControlPoint = 9,
    CursorResizeNwSe = 10,
    CursorResizeNeSw = 11,
    CursorLineHorizontal = 12,
    CursorLineVertical = 13,
    CursorCropTlBr = 14,
    CursorCropTrBl = 15,
    CursorCropTopBottom = 16,
    CursorCropLeftRight = 17,
    CursorZoomIn = 18,
    CursorZoomOut = 19,
    CursorPipette = 20,
    CursorDuplicate = 21,
    CursorPin = 22,
    CursorCrosshair = 23,
    CursorText = 24,
    CursorRotateTlBl = 25,
    CursorRotateTrBr = 26,
    CursorRotateBlBr = 27,
    CursorRotateTlTr = 28,
    CursorRotateTl = 29,
    CursorRotateBl = 30,
    CursorRotateTr = 31,
    CursorRotateBr = 32,
    CursorTypeCount = 33,
};

class Cursor
{
public:
    using HotSpot = math::Vec2i;

    Cursor() = default;
    // Remembers the id a viewport's cache made it for.
    explicit Cursor(std::uint32_t id) : _id(id) {}
    virtual ~Cursor();

    std::uint32_t id() const { return _id; }

    // The hot spot of a standard id; an id without one asserts and gives (0, 0).
    virtual HotSpot hotSpot(std::uint32_t id) const;
    virtual bool loadFile(const text::FastString& path, HotSpot hotSpot);
    // The id's picture from the resource folder's "cursors"; ids without a picture assert and fail.
    virtual bool loadStandard(std::uint32_t id, const text::FastString& resourceFolder);
    virtual bool loadImage(const util::SharedPtr<imaging::Image>& image, HotSpot hotSpot);
    // Shows the cursor over the viewport's window.
    virtual void apply(GenericViewport* viewport);
    virtual HotSpot currentHotSpot() const;

    // The picture file of a standard id in "cursors"; null for ids without one.
    static const char* standardFileName(std::uint32_t id);
    // Whether the id has a hot spot in the table (every id with a picture has).
    static bool hasStandardHotSpot(std::uint32_t id);

private:
    std::uint32_t _id = 0;
};

} // namespace oru::gui
