/*
 * Cuts a filter's output image into patches and gives each patch one rectangle per source.
 * createTiling first adds candidates that follow the source tile borders, largest first, then
 * fills the gaps that Coverage still reports until none is left. Both steps go through addPatch,
 * which may shrink or clip a rectangle, so the returned rectangle is the one to mark as covered,
 * not the requested one. getOutputRect and getInputRect translate between source and output
 * coordinates throughout. The supported size is separate, process-wide state, cached under a
 * mutex.
 */
#include "filtering/GenericTiledFilter.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "sync/Mutex.h"

#include <algorithm>
#include <utility>

namespace oru::filtering {

namespace {

// Coverage of a rectangle by the rectangles added to it: cells split at every edge added so far,
// each covered or not.
class Coverage
{
public:
    explicit Coverage(const math::Recti& bounds) : _bounds(bounds), _covered(1, 0) {}

    // Parts of r outside the bounds are ignored, because the index functions clamp to the outer
    // edges; a rectangle wholly outside gives equal indices and marks nothing.
    void addRect(const math::Recti& r)
    {
        if (r.empty())
            return;
        // The lower edge has to be looked up first: each lookup may insert a split, and inserting
        // the larger edge afterwards leaves the smaller index valid. In the reverse order the
        // second split would shift the first result.
        const size_t r0 = rowIndex(r.mins.y), r1 = rowIndex(r.maxs.y);
        const size_t c0 = columnIndex(r.mins.x), c1 = columnIndex(r.maxs.x);
        for (size_t y = r0; y < r1; ++y)
            for (size_t x = c0; x < c1; ++x)
                cell(x, y) = 1;
    }

    bool isFullyOverlapped() const
    {
        return std::all_of(_covered.begin(), _covered.end(), [](char c) { return c != 0; });
    }

    // The first of the maximal uncovered rectangles with the largest area.
    math::Recti largestUncoveredRect() const
    {
        // Stays an empty rectangle at the bounds' corner when nothing is uncovered.
        math::Recti best(_bounds.mins, _bounds.mins);
        int64_t bestArea = 0;
        for (const math::Recti& r : uncoveredRects()) {
            const int64_t a = int64_t(r.width()) * r.height();
            if (a > bestArea) {
                best = r;
                bestArea = a;
            }
        }
        ORU_ASSERT(isFullyOverlapped() || bestArea > 0);
        return best;
    }

    // Sweeps the cell rows downwards, extending open rectangles while their columns stay
    // uncovered. The results can overlap. A run left over from a closed rectangle starts at the
    // current row and does not reach back up: in a 2x2 grid with only the lower right cell
    // covered, the result is the whole top row and the lower left cell.
    std::vector<math::Recti> uncoveredRects() const
    {
        struct Open
        {
            // Half-open ranges of cell indices, not pixels; xAt and yAt convert them at the end.
            size_t c0, c1, r0, r1;
        };
        std::vector<Open> open;
        std::vector<Open> done;
        const size_t cols = columns(), rowCount = rows();
        for (size_t y = 0; y < rowCount; ++y) {
            std::vector<Open> kept;
            for (Open o : open) {
                bool blocked = false;
                for (size_t x = o.c0; x < o.c1 && !blocked; ++x)
                    blocked = cell(x, y) != 0;
                // One covered cell ends the whole rectangle; its r1 still holds the last row it
                // got through.
                if (blocked) {
                    done.push_back(o);
                } else {
                    o.r1 = y + 1;
                    kept.push_back(o);
                }
            }
            open = std::move(kept);
            for (size_t x = 0; x < cols;) {
                if (cell(x, y)) {
                    ++x;
                    continue;
                }
                size_t end = x;
                while (end < cols && !cell(end, y))
                    ++end;
                // A run that lies inside a rectangle still open is already reported by it. A wider
                // run opens a new rectangle beside the narrower one.
                const bool contained = std::any_of(open.begin(), open.end(),
                                                   [&](const Open& o) { return o.c0 <= x && end <= o.c1; });
                if (!contained)
                    open.push_back(Open{x, end, y, y + 1});
                x = end;
            }
        }
        // Rectangles still open here reach the bottom edge of the bounds.
        done.insert(done.end(), open.begin(), open.end());
        std::vector<math::Recti> out;
        for (const Open& o : done)
            out.push_back(math::Recti(math::Vec2i(xAt(o.c0), yAt(o.r0)), math::Vec2i(xAt(o.c1), yAt(o.r1))));
        return out;
    }

private:
    size_t columns() const { return _xs.size() + 1; }
    size_t rows() const { return _ys.size() + 1; }
    char& cell(size_t x, size_t y) { return _covered[x + y * columns()]; }
    char cell(size_t x, size_t y) const { return _covered[x + y * columns()]; }
    // Left edge of column c, with c one past the last column giving the right bound. With bounds
    // 0..100 and _xs = {40}, the indices 0, 1 and 2 give 0, 40 and 100.
    int32_t xAt(size_t c) const { return c == 0 ? _bounds.mins.x : (c > _xs.size() ? _bounds.maxs.x : _xs[c - 1]); }
    int32_t yAt(size_t r) const { return r == 0 ? _bounds.mins.y : (r > _ys.size() ? _bounds.maxs.y : _ys[r - 1]); }

    // Returns the index of the column that starts at x, splitting a column if no edge is there
    // yet. With bounds 0..100 and _xs = {40}, x = 70 gives p = 1, splits 40..100 and returns 2; x
    // = 40 returns 1 without a split.
    size_t columnIndex(int32_t x)
    {
        if (x <= _bounds.mins.x)
            return 0;
        if (x >= _bounds.maxs.x)
            return _xs.size() + 1;
        auto it = std::lower_bound(_xs.begin(), _xs.end(), x);
        const size_t p = size_t(it - _xs.begin());
        if (it != _xs.end() && *it == x)
            return p + 1;
        // Column p is split in two; both halves keep its flags.
        const size_t oldCols = columns();
        std::vector<char> grown;
        grown.reserve((oldCols + 1) * rows());
        for (size_t y = 0; y < rows(); ++y)
            for (size_t c = 0; c < oldCols; ++c) {
                grown.push_back(_covered[c + y * oldCols]);
                if (c == p)
                    grown.push_back(_covered[c + y * oldCols]);
            }
        // The flags are rebuilt with the old column count, so _xs may grow only after that;
        // columns() follows _xs at once.
        _covered = std::move(grown);
        _xs.insert(it, x);
        return p + 1;
    }

    size_t rowIndex(int32_t y)
    {
        if (y <= _bounds.mins.y)
            return 0;
        if (y >= _bounds.maxs.y)
            return _ys.size() + 1;
        auto it = std::lower_bound(_ys.begin(), _ys.end(), y);
        const size_t p = size_t(it - _ys.begin());
        if (it != _ys.end() && *it == y)
            return p + 1;
        const size_t cols = columns();
        _covered.insert(_covered.begin() + ptrdiff_t((p + 1) * cols), _covered.begin() + ptrdiff_t(p * cols),
                        _covered.begin() + ptrdiff_t((p + 1) * cols));
        _ys.insert(it, y);
        return p + 1;
    }

    math::Recti _bounds;
    // Inner split positions, sorted, without duplicates and strictly between the bounds, as the
    // binary searches need.
    std::vector<int32_t> _xs, _ys;
    // Row by row, (_xs.size() + 1) * (_ys.size() + 1) flags; every split has to update this and
    // the edge list together.
    std::vector<char> _covered;
};

// Widened to 64 bits before multiplying, so that large rectangles do not overflow.
int64_t area(const math::Recti& r)
{
    return r.empty() ? 0 : int64_t(r.width()) * r.height();
}

// Guards the three variables below.
sync::Mutex s_sizeMutex;
bool s_sizeKnown = false;
math::Vec2i s_maxSupportedSize(1024, 1024);
util::Function0<math::Vec2i> s_sizeProvider;

} // namespace

// Does not drop a size that is already cached: the new provider is first asked after
// resetMaxSupportedSize.
void GenericTiledFilter::ImageSource::setMaxSupportedSizeProvider(const util::Function0<math::Vec2i>& provider)
{
    sync::ScopedLock lock(s_sizeMutex);
    s_sizeProvider = provider;
}

math::Vec2i GenericTiledFilter::ImageSource::maxSupportedSize()
{
    sync::ScopedLock lock(s_sizeMutex);
    if (!s_sizeKnown) {
        // Runs with the mutex held, so other callers wait for the provider. The 1024x1024 fallback
        // is cached just like a provided size.
        s_maxSupportedSize = s_sizeProvider ? s_sizeProvider() : math::Vec2i(1024, 1024);
        s_sizeKnown = true;
    }
    return s_maxSupportedSize;
}

void GenericTiledFilter::ImageSource::resetMaxSupportedSize()
{
    sync::ScopedLock lock(s_sizeMutex);
    s_sizeKnown = false;
}

GenericTiledFilter::ImageSource::ImageSource(const FilterReference& filter, const math::Vec2i& size,
                                             const Filter::ImageList& sources, const math::Vec2i& tileSize,
                                             imaging::PixelFormat pixelFormat, Mode mode)
    : TiledFilter::ImageSource(filter, size, sources, tileSize, pixelFormat, mode)
{
}

void GenericTiledFilter::ImageSource::createTiling(const FilterData& data, const math::Vec2i& imageSize)
{
    resetTiles(imageSize);
    const int32_t W = imageSize.x, H = imageSize.y;
    Coverage coverage{math::Recti(imageSize)};

    std::vector<math::Recti> candidates;
    alignedCandidates(data, candidates);
    // Stable, so candidates of equal area keep their order and the same input gives the same
    // tiling.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const math::Recti& a, const math::Recti& b) { return area(a) > area(b); });
    for (const math::Recti& c : candidates) {
        // Ends the loop instead of skipping one candidate: the ones after it are no larger, and
        // the gap filling covers what they would have. A 10x20 candidate (200 pixels) that uses
        // 0.4 of some source tile stops here.
        if (area(c) < 256 && sourceTileUsage(data, c) < 0.5f)
            break;
        // Candidates too thin for the GPU are left as gaps, which are widened to 4 pixels below.
        if (!runsOnGpu() || (c.width() >= 4 && c.height() >= 4))
            coverage.addRect(addPatch(data, c));
    }

    while (!coverage.isFullyOverlapped()) {
        math::Recti r = coverage.largestUncoveredRect();
        ORU_ASSERT_MSG(!r.empty(), "!dstrect.empty()");
        if (r.empty())
            break;
        // Kept because r may be widened and moved below, while progress is judged against the
        // original gap.
        const math::Recti uncovered = r;
        if (area(r) < 32)
            ORU_LOG(debug::LogWarning, "GenericTiledFilter::ImageSource::createTiling: very small output patch (%*x%*) - "
                                       "may result in a large number of patches") % r.width() % r.height();
        if (runsOnGpu()) {
            if (r.width() < 4)
                r.maxs.x = r.mins.x + 4;
            if (r.height() < 4)
                r.maxs.y = r.mins.y + 4;
            auto shift = [](math::Recti& rect, int dx, int dy) {
                rect.mins.x += dx, rect.maxs.x += dx, rect.mins.y += dy, rect.maxs.y += dy;
            };
            // Moves the widened rectangle back inside: with W = 100, 98..100 grows to 98..102 and
            // becomes 96..100. The left and top edges are corrected last, so in an image narrower
            // than 4 pixels it starts at 0 and sticks out on the right, where addPatch clips it.
            if (r.maxs.x > W)
                shift(r, W - r.maxs.x, 0);
            if (r.maxs.y > H)
                shift(r, 0, H - r.maxs.y);
            if (r.mins.x < 0)
                shift(r, -r.mins.x, 0);
            if (r.mins.y < 0)
                shift(r, 0, -r.mins.y);
        }
        const math::Recti added = addPatch(data, r);
        ORU_ASSERT_MSG(!added.empty(), "!addedRect.empty()");
        coverage.addRect(added);
        // Input and output rectangles that disagree could add nothing there: never loop on one area.
        if ((added & uncovered).empty())
            coverage.addRect(uncovered);
    }
}

// Collects output rectangles that each need, as far as the two mappings agree, a single tile of
// every used source. Each output rectangle of a tile of the first used source is cut by the tiles
// of the next one, and so on. If rectangles map unchanged, tiles 256 and 200 wide cut 0..256 into
// 0..200 and 200..256.
void GenericTiledFilter::ImageSource::alignedCandidates(const FilterData& data, std::vector<math::Recti>& out)
{
    const std::vector<math::Vec2i> sizes = sourceSizes();
    Filter* filter = filterReference()->unsafeGet();
    size_t first = 0;
    while (first < _sources.size() && !filter->usesSource(data, sizes, int32_t(first)))
        ++first;
    ORU_ASSERT_MSG(first < _sources.size(), "first_source_used < _sources.size()");
    if (first >= _sources.size())
        return;
    std::vector<imaging::TileLayout> layouts;
    for (size_t i = 0; i < _sources.size(); ++i)
        layouts.push_back(regionLayout(i));
    const size_t last = _sources.size() - 1;
    const imaging::TileLayout& lf = layouts[first];
    for (int32_t x = 0; x < lf.tileCount.x; ++x)
        for (int32_t y = 0; y < lf.tileCount.y; ++y) {
            const math::Recti d = getOutputRect(data, sizes, int32_t(first), lf.tileRect(x, y));
            if (d.empty())
                continue;
            std::vector<std::pair<size_t, math::Recti>> work{{first, d}};
            while (!work.empty()) {
                // Copied, not referenced, since pop_back and later insertions would invalidate a
                // reference into work.
                const auto [l, e] = work.back();
                work.pop_back();
                if (l == last) {
                    out.push_back(e);
                    continue;
                }
                const size_t next = l + 1;
                // An unused source does not cut the rectangle; it passes to the next level as it
                // is.
                if (!filter->usesSource(data, sizes, int32_t(next))) {
                    work.emplace_back(next, e);
                    continue;
                }
                const math::Recti s = getInputRect(data, sizes, int32_t(next), e);
                imaging::TileIndexList tiles;
                layouts[next].tilesInRect(s, tiles, true);
                for (const math::Vec2i& t : tiles) {
                    const math::Recti c = getOutputRect(data, sizes, int32_t(next), layouts[next].tileRect(t.x, t.y)) & e;
                    if (!c.empty())
                        work.emplace_back(next, c);
                }
            }
        }
}

// The smallest fraction of a source tile that rect uses, over all touched tiles of the used
// sources; 1 if no source is used. Needing one tile fully and a quarter of its neighbour gives
// 0.25.
float GenericTiledFilter::ImageSource::sourceTileUsage(const FilterData& data, const math::Recti& rect)
{
    const std::vector<math::Vec2i> sizes = sourceSizes();
    Filter* filter = filterReference()->unsafeGet();
    float result = 1.0f;
    for (size_t i = 0; i < _sources.size(); ++i) {
        if (!filter->usesSource(data, sizes, int32_t(i)))
            continue;
        const math::Recti s = getInputRect(data, sizes, int32_t(i), rect);
        const imaging::TileLayout layout = regionLayout(i);
        imaging::TileIndexList tiles;
        // Clipped to the source's region, since the input rectangle may reach past its border.
        layout.tilesInRect(s & math::Recti(sizes[i]), tiles, false);
        ORU_ASSERT(tiles.size() > 0);
        for (const math::Vec2i& t : tiles) {
            const math::Recti tr = layout.tileRect(t.x, t.y);
            const float rel = float(area(s & tr)) / float(area(tr));
            ORU_ASSERT(rel <= 1.0f && rel > 0.0f);
            result = std::min(result, rel);
        }
    }
    return result;
}

// Returns the part of dstrect_ that the new patch really covers, which can be smaller; callers
// have to cover the rest with further patches. An empty result means that nothing was appended.
math::Recti GenericTiledFilter::ImageSource::addPatch(const FilterData& data, const math::Recti& dstrect_)
{
    const math::Vec2i supported = patchSizeLimit();
    ORU_ASSERT_MSG(_maxTileSize.x <= supported.x, "Invalid tile size");
    ORU_ASSERT_MSG(_maxTileSize.y <= supported.y, "Invalid tile size");
    const math::Vec2i maxTile(std::min(_maxTileSize.x, supported.x), std::min(_maxTileSize.y, supported.y));
    ORU_ASSERT(!dstrect_.empty());
    if (dstrect_.empty())
        return dstrect_;

    const std::vector<math::Vec2i> sizes = sourceSizes();
    Filter* filter = filterReference()->unsafeGet();
    math::Recti dstrect = dstrect_;
    std::vector<math::Recti> sourceRects(_sources.size(), math::Recti());

    // Shrinks dstrect until each source's input fits the tile limit. Each source starts from the
    // rectangle the earlier ones have already reduced.
    for (size_t i = 0; i < _sources.size(); ++i) {
        if (!filter->usesSource(data, sizes, int32_t(i)))
            continue;
        const math::Recti r = getInputRect(data, sizes, int32_t(i), dstrect);
        if (r.width() <= maxTile.x && r.height() <= maxTile.y)
            continue;
        const int32_t cw = std::min(r.width(), maxTile.x), ch = std::min(r.height(), maxTile.y);
        const int32_t cx = (r.mins.x + r.maxs.x) / 2, cy = (r.mins.y + r.maxs.y) / 2;
        // Three windows of the allowed size: top left, bottom right and centre. For an input
        // 0..3000 wide and a limit of 1024 they span 0..1024, 1976..3000 and 988..2012. The one
        // with the largest output wins, the earlier one on a tie.
        const math::Recti cand[3] = {
            math::Recti(math::Vec2i(r.mins.x, r.mins.y), math::Vec2i(r.mins.x + cw, r.mins.y + ch)),
            math::Recti(math::Vec2i(r.maxs.x - cw, r.maxs.y - ch), math::Vec2i(r.maxs.x, r.maxs.y)),
            math::Recti(math::Vec2i(cx - cw / 2, cy - ch / 2), math::Vec2i(cx + cw / 2, cy + ch / 2)),
        };
        math::Recti best;
        int64_t bestArea = -1;
        for (const math::Recti& c : cand) {
            const math::Recti d = getOutputRect(data, sizes, int32_t(i), c);
            if (area(d) > bestArea) {
                best = d;
                bestArea = area(d);
            }
        }
        ORU_ASSERT(!(best & dstrect).empty());
        dstrect = dstrect & best;
    }
    ORU_ASSERT(!dstrect.empty());

    // A second pass is needed because a later source may have shrunk dstrect after an earlier one
    // was checked; the input rectangles have to match the final one.
    for (size_t i = 0; i < _sources.size(); ++i) {
        if (!filter->usesSource(data, sizes, int32_t(i)))
            continue;
        const math::Recti r = getInputRect(data, sizes, int32_t(i), dstrect);
        const imaging::TileLayout& T = _sources[i].layout;
        // The tile holding the input's top-left pixel. With origin 0 and tiles 256 wide, an input
        // 300..400 falls in tile 1, and the whole tile 256..512 is taken. An input that crosses a
        // tile border keeps its own rectangle.
        const math::Vec2i t((r.mins.x - T.origin.x) / T.tileSize.x, (r.mins.y - T.origin.y) / T.tileSize.y);
        const math::Recti whole = T.tileRect(t.x, t.y);
        sourceRects[i] = whole.contains(r) ? whole : r;
        ORU_ASSERT(sourceRects[i].width() <= maxTile.x && sourceRects[i].height() <= maxTile.y);
        ORU_ASSERT(!sourceRects[i].empty());
    }

    ORU_ASSERT(!dstrect.empty());
    // Widened GPU rectangles can stick out of a very small image, so the output is clipped before
    // it is stored.
    dstrect = dstrect & math::Recti(_layout.imageSize);
    if (dstrect.empty())
        return dstrect;
    appendSubTiles(data, dstrect, sourceRects);
    return dstrect;
}

} // namespace oru::filtering
