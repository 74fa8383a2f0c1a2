/*
 * Averages pixels patch by patch and compares the finished tiles with the same mean taken straight
 * from the test pattern. BlurRigT builds the pattern image, wraps it in the filter's Source and
 * requests the output. Source grows an output rectangle by the radius to say what must be fetched,
 * and makes the tasks; a Task then reads the fetched area tile. Of the code here only the
 * reference mirrors coordinates, so the area tile must arrive with its border already filled.
 */
#pragma once
// A box-blur tiled filter over RGB16 and its direct reference with mirrored edges, for the tests
// of both tilings.

#include "CPUFilterTestSupport.h"

#include "filtering/TiledFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace oru::filtering::cputest {

using imaging::ImageTile;
using math::Recti;
using math::Vec2i;


// A (2r+1) x (2r+1) box mean, r from the parameter "radius", computed patch by patch by a tiled
// filter of either tiling.
template <class Base> class BoxBlurFilterT : public Base
{
public:
    using SubItem = TiledFilter::SubItem;
    using TaskInfo = TiledFilter::TaskInfo;
    class Task : public TiledFilter::Task
    {
    public:
        Task(FilterImageSource* s, const TaskInfo& info, bool tileForm) : TiledFilter::Task(s, info), _tileForm(tileForm) {}
        // Whole-tile form: sources[k] holds the inputs of patch k, whose geometry is info(k). With
        // _tileForm off the call goes to the base class, which lets a test reach the default
        // implementation.
        void compute(const ImageTile::Ptr& dst, const std::vector<std::vector<ImageTile::Ptr>>& sources,
                     const FilterData& data) override
        {
            if (!_tileForm)
                return TiledFilter::Task::compute(dst, sources, data);
            for (size_t k = 0; k < sources.size(); ++k)
                computeItem(info(k), dst, sources[k], data);
        }
        void compute(const ImageTile::Ptr& dst, const std::vector<ImageTile::Ptr>& sources, const FilterData& data) override
        {
            computeItem(info(), dst, sources, data);
        }

    private:
        bool _tileForm;
        // dstRect is in pixels of the output tile; adding tilePos gives image coordinates, and
        // subtracting area.mins gives the position in the area tile. With r = 1 and an area
        // starting at x = 255, pixel p.x = 256 reads columns 0 to 2. Nothing is bounds-checked, so
        // the area must extend r pixels past the patch on every side.
        void computeItem(const SubItem& item, const ImageTile::Ptr& dst, const std::vector<ImageTile::Ptr>& sources,
                         const FilterData& data)
        {
            const int r = int(data.parameterValues("radius")[0]);
            auto in = sources[0]->getDataRGB16();
            auto out = dst->getDataTargetRGB16();
            const Recti& area = item.sources[0].tile;
            // Half of n is added later to round to nearest: with r = 1, n is 9, so a sum of 13
            // gives 17 / 9 = 1 and 14 gives 18 / 9 = 2. For r = 4 the sum is at most 81 * 65535 =
            // 5308335, well within int.
            const int n = (2 * r + 1) * (2 * r + 1);
            for (int y = item.dstRect.mins.y; y < item.dstRect.maxs.y; ++y)
                for (int x = item.dstRect.mins.x; x < item.dstRect.maxs.x; ++x) {
                    // Output pixel p in image coordinates; its neighbourhood in the area tile.
                    const Vec2i p = Vec2i(x, y) + item.tilePos;
                    for (int c = 0; c < 3; ++c) {
                        int sum = 0;
                        for (int dy = -r; dy <= r; ++dy)
                            for (int dx = -r; dx <= r; ++dx)
                                sum += in->line(p.y + dy - area.mins.y)[(p.x + dx - area.mins.x) * 3 + c];
                        out->line(y)[x * 3 + c] = uint16_t((sum + n / 2) / n);
                    }
                }
        }
    };

    class Source : public Base::ImageSource
    {
    public:
        using Base::ImageSource::ImageSource;
        Vec2i border(const FilterData& data)
        {
            const int r = int(data.parameterValues("radius")[0]);
            return Vec2i(r, r);
        }
        // With r = 2, output 0..128 needs source -2..130. The result may reach outside the image,
        // which is where mirrored edges come in.
        Recti getInputRect(const FilterData& data, const std::vector<Vec2i>&, int32_t, const Recti& d) override
        {
            const Vec2i b = border(data);
            return Recti(d.mins - b, d.maxs + b);
        }
        // Inverse of getInputRect: the output that a source area can fully supply, so -2..130
        // gives back 0..128.
        Recti getOutputRect(const FilterData& data, const std::vector<Vec2i>&, int32_t, const Recti& s) override
        {
            const Vec2i b = border(data);
            return Recti(s.mins + b, s.maxs - b);
        }
        // The task keeps the value tileForm has now; a later change does not reach tasks already
        // made.
        FilterTask::Ptr createTask(const FilterTaskInfo& info) override
        {
            ++tasksMade;
            return FilterTask::Ptr(new Task(this, static_cast<const TaskInfo&>(info), tileForm));
        }
        int tasksMade = 0;
        bool tileForm = true;
    };

    // The radius runs from 0 to 4 and starts at 1. The second parameter has the same range but is
    // read by neither the rectangles nor the blur.
    explicit BoxBlurFilterT(TiledFilter::Mode mode = TiledFilter::TaskPerSubTile) : Base(0, true), _mode(mode)
    {
        this->addSource("inputImage");
        const float lo[1] = {0}, hi[1] = {4}, def[1] = {1};
        this->addParameter("radius", 1, def, lo, hi);
        this->addParameter("unused", 1, def, lo, hi);
    }

    imaging::Image::Ptr createImageSource(const Filter::ImageList& sources) override
    {
        std::vector<Vec2i> sizes;
        for (const auto& s : sources)
            sizes.push_back(s->size());
        auto* s = new Source(this->selfReference(), this->resultSize(sizes), sources, this->maxTileSize(sizes),
                             imaging::PfRGB16, _mode);
        return imaging::Image::create(s->selfPointer());
    }

private:
    TiledFilter::Mode _mode;
};

// Reflects with the edge pixel repeated: for size 10, -1 gives 0, -2 gives 1, 10 gives 9 and 11
// gives 8. It folds once, so p must lie within -size..2 * size - 1.
inline int mirrorAt(int p, int size)
{
    if (p < 0)
        p = -p - 1;
    if (p >= size)
        p = 2 * size - 1 - p;
    return p;
}

// Rounds exactly as computeItem does, so results can be compared for equality.
inline uint16_t referenceBox(int x, int y, int c, int r, Vec2i size)
{
    const int n = (2 * r + 1) * (2 * r + 1);
    int sum = 0;
    for (int dy = -r; dy <= r; ++dy)
        for (int dx = -r; dx <= r; ++dx)
            sum += patternValue(mirrorAt(x + dx, size.x), mirrorAt(y + dy, size.y), c);
    return uint16_t((sum + n / 2) / n);
}

template <class Base> struct BlurRigT
{
    using BoxBlurFilter = BoxBlurFilterT<Base>;
    explicit BlurRigT(Vec2i size_, int inputTile, TiledFilter::Mode mode = TiledFilter::TaskPerSubTile)
        : size(size_), filter((new BoxBlurFilter(mode))->sharedFromThis())
    {
        input = makePatternImage(size, inputTile);
        output = filter->unsafeGet()->createImageSource({input});
    }
    // Cached tiles are filed under the raw address of their source, so they are dropped while both
    // sources still exist.
    ~BlurRigT()
    {
        imaging::TileCache::removeSource(output->source().get());
        imaging::TileCache::removeSource(input->source().get());
    }
    typename BoxBlurFilter::Source& source() { return static_cast<typename BoxBlurFilter::Source&>(*output->source()); }
    void set(const char* name, float v)
    {
        util::SharedPtr<Filter> locked = filter->lock();
        locked->setParameter(name, v);
    }
    // r is not read from the filter; the caller passes the radius that is set. A failed ASSERT
    // ends this helper, not the calling test.
    void expectBlurred(int r)
    {
        imaging::ImageTileGrid grid = requestAll(output);
        const imaging::TileLayout layout = output->source()->tileLayout();
        for (int row = 0; row < layout.tileCount.y; ++row)
            for (int col = 0; col < layout.tileCount.x; ++col) {
                const ImageTile::Ptr& tile = grid(uint64_t(col), uint64_t(row));
                ASSERT_TRUE(tile);
                const Recti rect = layout.tileRect(col, row);
                ASSERT_EQ(tile->size(), Vec2i(rect.width(), rect.height()));
                auto data = tile->getDataRGB16();
                for (int y = 0; y < rect.height(); ++y)
                    for (int x = 0; x < rect.width(); ++x)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(data->line(y)[x * 3 + c], referenceBox(rect.mins.x + x, rect.mins.y + y, c, r, size))
                                << "pixel " << rect.mins.x + x << "," << rect.mins.y + y << " r " << r;
            }
    }

    Vec2i size;
    FilterReference filter;
    imaging::Image::Ptr input;
    imaging::Image::Ptr output;
};

} // namespace oru::filtering::cputest
