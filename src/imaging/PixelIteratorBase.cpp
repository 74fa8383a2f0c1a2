/*
 * Places a cursor on a tiled image and moves it, mapping logical positions, which may lie outside
 * the image, to pixels of the mirrored image. Placement folds the position, picks the tile, asks
 * the derived class for the row's memory and stores the span of that row in which a plain pointer
 * step stays valid. Horizontal moves step the pointer inside this span; leaving it, or changing
 * rows, means a new placement. The logical position is not updated by pointer steps but worked out
 * from the last placement.
 */
#include "imaging/PixelIteratorBase.h"

#include <algorithm>

#include "assert/Assert.h"

namespace oru::imaging {

namespace {

// Folds v into [0, size) by reflection with the edge repeated; returns the number of reflections
// and whether the last one was at the low border.
std::int32_t fold(std::int64_t& v, std::int64_t size, bool& lastAtMin)
{
    // The size must be positive, since with 0 no value ever leaves the loop. With size 4, -6
    // becomes 5 and then 2: two reflections, the last at the high border.
    std::int32_t count = 0;
    lastAtMin = false;
    while (v < 0 || v >= size) {
        if (v < 0) {
            // The edge pixel is repeated, so -1 maps to 0 and -2 to 1.
            v = -v - 1;
            lastAtMin = true;
        } else {
            v = 2 * size - v - 1;
            lastAtMin = false;
        }
        ++count;
    }
    return count;
}

} // namespace

// A derived class must override this. Placement can run inside the constructor body of
// TileGridIterator because virtual calls there already reach that class's own override, though not
// one in a class derived from it.
std::uint8_t* PixelIteratorBase::rowPointer(std::int32_t)
{
    ORU_ASSERT(false);
    return nullptr;
}

void PixelIteratorBase::setPosition(std::int32_t x, std::int32_t y)
{
    if (!ORU_VERIFY(placeable()))
        return;
    const std::int64_t w = _imageSize.x, h = _imageSize.y;
    std::int64_t px = x, py = y;
    bool xAtMin = false, yAtMin = false;
    const std::int32_t nx = fold(px, w, xAtMin);
    const std::int32_t ny = fold(py, h, yAtMin);
    // Two reflections cancel out, so only an odd count reverses the walking direction.
    _cursor.mirroredX = (nx & 1) != 0;
    _cursor.mirroredXAtMin = xAtMin;
    _cursor.mirroredY = (ny & 1) != 0;
    _cursor.mirroredYAtMin = yAtMin;

    const std::int32_t tw = _tileSize.x, th = _tileSize.y;
    // After folding, both coordinates are non-negative and inside the image, so plain division
    // finds the tile: with tiles 64 wide, column 130 is in tile 2 at local column 2.
    _tile = math::Vec2i(static_cast<std::int32_t>(px / tw), static_cast<std::int32_t>(py / th));
    const std::int64_t tileX0 = static_cast<std::int64_t>(_tile.x) * tw;
    const std::int64_t tileY0 = static_cast<std::int64_t>(_tile.y) * th;
    const std::int64_t lx = px - tileX0;
    _cursor.rowInTile = static_cast<std::int32_t>(py - tileY0);

    // The area mapped to physical columns: with an even number of reflections logical = physical
    // + k, with an odd number logical = k - physical.
    auto physicalSpan = [](bool mirrored, std::int64_t k, std::int32_t lo, std::int32_t hi, std::int64_t& a,
                           std::int64_t& b) {
        if (mirrored) {
            a = k - hi + 1;
            b = k - lo + 1;
        } else {
            a = lo - k;
            b = hi - k;
        }
    };
    // For width 4 and x = 5, px is 2 after one reflection and k is 7. An area of columns 3 to 7
    // then maps to physical 0 to 4, which the image width cuts to 0 to 3, the logical columns 7
    // down to 4.
    const std::int64_t kx = _cursor.mirroredX ? x + px : x - px;
    const std::int64_t ky = _cursor.mirroredY ? y + py : y - py;
    std::int64_t ax, bx, ay, by;
    physicalSpan(_cursor.mirroredX, kx, _subrect.mins.x, _subrect.maxs.x, ax, bx);
    physicalSpan(_cursor.mirroredY, ky, _subrect.mins.y, _subrect.maxs.y, ay, by);
    // The span is the overlap of tile, image and mapped area, so a step over a tile border or a
    // reflection edge falls outside it.
    const std::int64_t rx0 = std::max(tileX0, ax), rx1 = std::min({tileX0 + tw, w, bx});
    const std::int64_t ry0 = std::max(tileY0, ay), ry1 = std::min({tileY0 + th, h, by});
    ORU_ASSERT_MSG(px >= rx0 && px < rx1 && py >= ry0 && py < ry1, tilerect.contains(pos));

    // Must follow the assignment of _tile, which the override in TileGridIterator uses to choose
    // the tile, and precede the use of _rowTileWidth, which that override sets.
    _cursor.rowStart = rowPointer(_cursor.rowInTile);
    const std::int64_t step = static_cast<std::int64_t>(_step);
    // Bounds are kept inside the tile's row so that quick steps never leave its memory.
    std::int64_t rowPixels = std::min<std::int64_t>(tw, w - tileX0);
    if (_rowTileWidth > 0)
        rowPixels = std::min<std::int64_t>(rowPixels, _rowTileWidth);
    const std::int64_t lxSafe = std::clamp<std::int64_t>(lx, 0, std::max<std::int64_t>(rowPixels - 1, 0));
    const std::int64_t beginPx = std::clamp<std::int64_t>(rx0 - tileX0, 0, rowPixels);
    // Using beginPx as the lower limit keeps the span from ending before it begins.
    const std::int64_t endPx = std::clamp<std::int64_t>(rx1 - tileX0, beginPx, rowPixels);
    _cursor.ptr = _cursor.rowStart + step * lxSafe;
    _cursor.begin = _cursor.rowStart + step * beginPx;
    _cursor.end = _cursor.rowStart + step * endPx;
    if (_cursor.mirroredX) {
        // The reflected pixels of this row whose logical positions lie in the area.
        _cursor.mirror_begin = _cursor.begin;
        _cursor.mirror_end = _cursor.end;
    } else {
        _cursor.mirror_begin = nullptr;
        _cursor.mirror_end = nullptr;
    }
    // These two are the reference point for position(): the logical place and the byte offset that
    // belongs to it. They must change together.
    _placed = math::Vec2i(x, y);
    _placedOffset = step * lxSafe;
    ORU_ASSERT(_cursor.begin <= _cursor.ptr && _cursor.ptr < _cursor.end);
}

// Converts the bytes walked since the last placement into pixels, counted backwards when mirrored:
// placed at x = 5 on physical column 2, a pointer now at column 0 has walked -2, which gives x =
// 7. The row needs no such step, as vertical moves place the cursor anew.
math::Vec2i PixelIteratorBase::position() const
{
    if (_step == 0)
        return _placed;
    const std::int64_t walked =
        ((_cursor.ptr - _cursor.rowStart) - _placedOffset) / static_cast<std::int64_t>(_step);
    const std::int64_t x = _placed.x + (_cursor.mirroredX ? -walked : walked);
    return math::Vec2i(static_cast<std::int32_t>(x), _placed.y);
}

// Coordinates count from the area's corner, unlike those of moveToAbsolute. The sums are 64-bit so
// that a large argument cannot wrap into the area, and a refused move leaves the cursor where it
// was.
bool PixelIteratorBase::moveTo(std::int32_t x, std::int32_t y)
{
    const std::int64_t ax = static_cast<std::int64_t>(_subrect.mins.x) + x;
    const std::int64_t ay = static_cast<std::int64_t>(_subrect.mins.y) + y;
    if (ax < _subrect.mins.x || ax >= _subrect.maxs.x || ay < _subrect.mins.y || ay >= _subrect.maxs.y)
        return false;
    if (!placeable())
        return false;
    setPosition(static_cast<std::int32_t>(ax), static_cast<std::int32_t>(ay));
    return true;
}

bool PixelIteratorBase::moveToAbsolute(std::int32_t x, std::int32_t y)
{
    if (!inArea(x, y) || !placeable())
        return false;
    setPosition(x, y);
    return true;
}

bool PixelIteratorBase::moveRightSlow(std::int32_t dx)
{
    // A negative distance is handed to the opposite move. INT32_MIN has no positive counterpart,
    // so it is cut to INT32_MAX.
    if (!ORU_VERIFY(dx >= 0))
        return moveLeft(dx == INT32_MIN ? INT32_MAX : -dx);
    const std::int64_t step = static_cast<std::int64_t>(_step);
    const std::int64_t off = _cursor.ptr - _cursor.rowStart;
    if (!_cursor.mirroredX) {
        // The target is compared as an offset, so no pointer outside the span is ever formed.
        const std::int64_t to = off + dx * step;
        if (to < _cursor.end - _cursor.rowStart) {
            _cursor.ptr = _cursor.rowStart + to;
            return true;
        }
    } else {
        // Mirrored: a step to the right walks the row's memory to the left.
        ORU_ASSERT(_cursor.mirror_begin && _cursor.mirror_end);
        const std::int64_t to = off - dx * step;
        if (to >= _cursor.mirror_begin - _cursor.rowStart && to < _cursor.mirror_end - _cursor.rowStart) {
            _cursor.ptr = _cursor.rowStart + to;
            return true;
        }
    }
    if (!placeable())
        return false;
    // The target is outside the current span, perhaps in the next tile or past a reflection edge,
    // so the move is redone in logical coordinates.
    const math::Vec2i p = position();
    const std::int64_t nx = static_cast<std::int64_t>(p.x) + dx;
    // Testing the upper bound first keeps the cast for inArea within 32 bits.
    if (nx >= _subrect.maxs.x || !inArea(static_cast<std::int32_t>(nx), p.y))
        return false;
    setPosition(static_cast<std::int32_t>(nx), p.y);
    return true;
}

bool PixelIteratorBase::moveLeftSlow(std::int32_t dx)
{
    if (!ORU_VERIFY(dx >= 0))
        return moveRight(dx == INT32_MIN ? INT32_MAX : -dx);
    const std::int64_t step = static_cast<std::int64_t>(_step);
    const std::int64_t off = _cursor.ptr - _cursor.rowStart;
    if (!_cursor.mirroredX) {
        const std::int64_t to = off - dx * step;
        if (to >= _cursor.begin - _cursor.rowStart) {
            _cursor.ptr = _cursor.rowStart + to;
            return true;
        }
    } else {
        ORU_ASSERT(_cursor.mirror_begin && _cursor.mirror_end);
        // Mirrored rows run the other way, so going left raises the address and the upper end of
        // the span can be crossed.
        const std::int64_t to = off + dx * step;
        if (to >= _cursor.mirror_begin - _cursor.rowStart && to < _cursor.mirror_end - _cursor.rowStart) {
            _cursor.ptr = _cursor.rowStart + to;
            return true;
        }
    }
    if (!placeable())
        return false;
    const math::Vec2i p = position();
    const std::int64_t nx = static_cast<std::int64_t>(p.x) - dx;
    // Here the lower bound comes first, for the same reason: nx may be below the 32-bit range.
    if (nx < _subrect.mins.x || !inArea(static_cast<std::int32_t>(nx), p.y))
        return false;
    setPosition(static_cast<std::int32_t>(nx), p.y);
    return true;
}

// There is no pointer shortcut, because the stored span covers a single row. Each successful move
// places the cursor again at the same logical x, which also finds the tile and the vertical
// reflection anew.
bool PixelIteratorBase::moveDown(std::int32_t dy)
{
    if (!ORU_VERIFY(dy >= 0))
        return moveUp(dy == INT32_MIN ? INT32_MAX : -dy);
    if (!placeable())
        return false;
    const math::Vec2i p = position();
    const std::int64_t ny = static_cast<std::int64_t>(p.y) + dy;
    if (ny >= _subrect.maxs.y || !inArea(p.x, static_cast<std::int32_t>(ny)))
        return false;
    setPosition(p.x, static_cast<std::int32_t>(ny));
    return true;
}

bool PixelIteratorBase::moveUp(std::int32_t dy)
{
    if (!ORU_VERIFY(dy >= 0))
        return moveDown(dy == INT32_MIN ? INT32_MAX : -dy);
    if (!placeable())
        return false;
    const math::Vec2i p = position();
    const std::int64_t ny = static_cast<std::int64_t>(p.y) - dy;
    // A target above the area returns false before anything is changed, so the cursor stays usable
    // at its old position.
    if (ny < _subrect.mins.y || !inArea(p.x, static_cast<std::int32_t>(ny)))
        return false;
    setPosition(p.x, static_cast<std::int32_t>(ny));
    return true;
}

} // namespace oru::imaging
