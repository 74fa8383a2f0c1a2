#pragma once
// Cursor state shared by the typed pixel iterators: a byte pointer into the current row of the
// current tile, moved in whole pixels. The area it walks may reach beyond the image; positions out
// there are mirrored back into the image with the edge pixel repeated. A move along the current
// tile row is a pointer step; everything else goes through setPosition, which asks the derived
// iterator for the row through rowPointer.

#include <cstdint>

#include "math/Rect.h"
#include "math/Vec.h"

namespace oru::imaging {

class PixelIteratorBase
{
public:
    struct Cursor
    {
        std::uint8_t* rowStart = nullptr;
        std::uint8_t* ptr = nullptr;
        // First pixel and one past the last pixel of the row that lie in the tile and in the area.
        std::uint8_t* begin = nullptr;
        std::uint8_t* end = nullptr;
        std::int32_t rowInTile = 0;
        bool mirroredX = false;
        bool mirroredXAtMin = false;
        // The stretch a horizontally mirrored cursor may walk by pointer steps; null unless mirrored.
        std::uint8_t* mirror_begin = nullptr;
        std::uint8_t* mirror_end = nullptr;
        bool mirroredY = false;
        bool mirroredYAtMin = false;
    };

    PixelIteratorBase() = default;
    PixelIteratorBase(const PixelIteratorBase&) = default;
    PixelIteratorBase& operator=(const PixelIteratorBase&) = default;
    virtual ~PixelIteratorBase() = default;

    // Places the cursor on a position in image coordinates (mirrored into the image).
    void setPosition(std::int32_t x, std::int32_t y);

    // Moves return whether the target lies in the area; when it does not, the cursor stays.
    bool moveTo(std::int32_t x, std::int32_t y); // relative to the area's minimum corner
    bool moveToPoint(const math::Vec2i& p) { return moveTo(p.x, p.y); }
    bool moveToAbsolute(std::int32_t x, std::int32_t y);
    // The common case, a step along the row inside the current tile, is inline.
    bool moveRight(std::int32_t dx)
    {
        if (__builtin_expect(dx >= 0 && !_cursor.mirroredX, 1)) {
            const std::int64_t to = (_cursor.ptr - _cursor.rowStart) + dx * static_cast<std::int64_t>(_step);
            if (to < _cursor.end - _cursor.rowStart) {
                _cursor.ptr = _cursor.rowStart + to;
                return true;
            }
        }
        return moveRightSlow(dx);
    }
    bool moveLeft(std::int32_t dx)
    {
        if (__builtin_expect(dx >= 0 && !_cursor.mirroredX, 1)) {
            const std::int64_t to = (_cursor.ptr - _cursor.rowStart) - dx * static_cast<std::int64_t>(_step);
            if (to >= _cursor.begin - _cursor.rowStart) {
                _cursor.ptr = _cursor.rowStart + to;
                return true;
            }
        }
        return moveLeftSlow(dx);
    }
    bool moveDown(std::int32_t dy);
    bool moveUp(std::int32_t dy);
    bool moveX(std::int32_t d) { return d < 0 ? moveLeft(-d) : moveRight(d); }
    bool moveY(std::int32_t d) { return d < 0 ? moveUp(-d) : moveDown(d); }
    bool move(std::int32_t dx, std::int32_t dy)
    {
        const bool okx = moveX(dx);
        const bool oky = moveY(dy);
        return okx && oky;
    }

    // Pixels, the current one included, that quick steps of `stride` pixels to the right reach
    // without leaving the current tile row or the area. Kernels use it to walk runs by pointer.
    std::int64_t quickRun(std::int32_t stride) const
    {
        const std::int64_t step = static_cast<std::int64_t>(_step);
        if (!_cursor.ptr || step == 0 || stride <= 0)
            return 0;
        if (!_cursor.mirroredX) {
            const std::int64_t ahead = (_cursor.end - _cursor.ptr) / step; // current included
            return ahead > 0 ? (ahead - 1) / stride + 1 : 0;
        }
        if (_cursor.ptr < _cursor.mirror_begin || _cursor.ptr >= _cursor.mirror_end)
            return 0;
        return ((_cursor.ptr - _cursor.mirror_begin) / step) / stride + 1;
    }
    // Memory direction of a step to the right: -1 while mirrored.
    int memoryDirection() const { return _cursor.mirroredX ? -1 : 1; }
    // A step of `pixels` that quickRun allows.
    void quickAdvance(std::int64_t pixels)
    {
        _cursor.ptr += memoryDirection() * pixels * static_cast<std::int64_t>(_step);
    }

    // The logical position, undoing the last reflection of each axis.
    math::Vec2i position() const;

    bool validState() const { return _validState; }
    const math::Vec2i& imageSize() const { return _imageSize; }
    const math::Vec2i& tileSize() const { return _tileSize; }
    const math::Recti& subrect() const { return _subrect; }
    const math::Vec2i& tile() const { return _tile; }
    std::uint64_t step() const { return _step; }
    const Cursor& cursor() const { return _cursor; }

protected:
    bool moveRightSlow(std::int32_t dx);
    bool moveLeftSlow(std::int32_t dx);

    // Address of row ln of the tile at _tile; sets _validState.
    virtual std::uint8_t* rowPointer(std::int32_t ln);

    bool inArea(std::int32_t x, std::int32_t y) const
    {
        return x >= _subrect.mins.x && x < _subrect.maxs.x && y >= _subrect.mins.y && y < _subrect.maxs.y;
    }
    bool placeable() const { return _imageSize.x > 0 && _imageSize.y > 0 && _tileSize.x > 0 && _tileSize.y > 0; }

    math::Vec2i _tile;
    Cursor _cursor;
    bool _validState = true;
    math::Vec2i _imageSize;
    math::Vec2i _tileSize;
    math::Recti _subrect;
    std::uint64_t _step = 0;
    // Width of the tile that rowPointer last chose; a quick step never runs past it.
    std::int32_t _rowTileWidth = 0;

private:
    // Logical position of the last placement and the byte offset of ptr in its row then; quick
    // steps move ptr only, so the logical position follows from the distance walked since.
    math::Vec2i _placed;
    std::int64_t _placedOffset = 0;
};

} // namespace oru::imaging
