/*
 * Checks how a tiled filter cuts its output tiles into patches, and how those patches relate to
 * the source areas they read. A blur rig compares the rendered pixels with the expected blur, and
 * its tile entries then show the patches that were laid out. A last filter demands its whole
 * source at once, which makes every patch impossible and leads to failed requests. The size limit
 * has a static part, so the tests that depend on it reset it before they build their sources.
 */
#include "BoxBlurTestFilter.h"

#include "filtering/GenericTiledFilter.h"
#include "imaging/AssertRecorder.h"

#include <gtest/gtest.h>

namespace generic_tiled_filter_test {

using namespace oru;
using namespace oru::filtering;
using namespace oru::filtering::cputest;
using math::Recti;
using math::Vec2i;

using GenericBlurRig = BlurRigT<GenericTiledFilter>;

TEST(GenericTiledFilter, IdentityPatchesAreTheSourceTiles)
{
    GenericBlurRig rig(Vec2i(300, 200), 128);
    // With radius 0 a patch needs no margin, so it can match a source tile exactly.
    rig.set("radius", 0);
    rig.expectBlurred(0);
    const auto* entry = rig.source().tileEntry(1, 0);
    ASSERT_TRUE(entry);
    // Output tile (1, 0) is x 256..300: a part of the source tiles (2, 0) and (2, 1).
    ASSERT_EQ(entry->subTiles.size(), 2u);
    // The two patches lie one above the other, since 200 rows need two source tiles of 128. Hence
    // both start at x 256 and are 300 - 256 = 44 wide.
    for (const auto& st : entry->subTiles) {
        EXPECT_EQ(st.info.tilePos, Vec2i(256, 0));
        EXPECT_EQ(st.info.sources[0].tile.mins.x, 256);
        EXPECT_EQ(st.info.dstRect.width(), 44);
    }
}

TEST(GenericTiledFilter, BlurPatchesAndTheirFilledSeamsCoverTheImage)
{
    GenericBlurRig rig(Vec2i(600, 400), 128);
    // No radius is set here, so the expected 1 relies on the filter's starting value.
    rig.expectBlurred(1);
}

TEST(GenericTiledFilter, SourceAreasAreCutToTheMaximalTileSize)
{
    // Seams between source tiles of 64 are long strips; cut so that they read at most 100 x 100.
    GenericTiledFilter::ImageSource::resetMaxSupportedSize();
    GenericBlurRig rig(Vec2i(300, 200), 64);
    // Has to precede expectBlurred, which renders the tiles and so lays out the patches.
    rig.source().setMaxTileSize(Vec2i(100, 100));
    rig.set("radius", 2);
    rig.expectBlurred(2);
    // Output tiles are 256 wide, so a 300 x 200 image has one row of two.
    for (int r = 0; r < 1; ++r)
        for (int c = 0; c < 2; ++c)
            for (const auto& st : rig.source().tileEntry(c, r)->subTiles) {
                EXPECT_LE(st.info.sources[0].tile.width(), 100);
                EXPECT_LE(st.info.sources[0].tile.height(), 100);
            }
}

namespace {

// Reads its source whole, as a filter over textures does: no patch can hold a source larger than
// the largest patch.
class WholeSourceFilter : public BoxBlurFilterT<GenericTiledFilter>
{
public:
    class WholeSource : public BoxBlurFilterT<GenericTiledFilter>::Source
    {
    public:
        using Source::Source;
        Recti getInputRect(const FilterData&, const std::vector<Vec2i>& sizes, int32_t, const Recti&) override
        {
            // The wanted area is ignored: even one output pixel needs the full source.
            return Recti(sizes[0]);
        }
        Recti getOutputRect(const FilterData&, const std::vector<Vec2i>& sizes, int32_t, const Recti& s) override
        {
            // Counterpart of getInputRect: a source area yields output only if it holds the whole
            // image. A 100 x 100 part of a 300 x 200 source therefore gives an empty rect.
            return s.contains(Recti(sizes[0])) ? Recti(sizes[0]) : Recti();
        }
    };
    imaging::Image::Ptr createImageSource(const Filter::ImageList& sources) override
    {
        auto* s = new WholeSource(selfReference(), sources[0]->size(), sources, Vec2i(64, 64), imaging::PfRGB16,
                                  TiledFilter::TaskPerSubTile);
        s->setMaxTileSize(Vec2i(100, 100));
        return imaging::Image::create(s->selfPointer());
    }
};

} // namespace

TEST(GenericTiledFilter, TileThatNoPatchCanCoverFailsItsRequest)
{
    GenericTiledFilter::ImageSource::resetMaxSupportedSize();
    imaging::test::AssertRecorder asserts;
    auto input = makePatternImage(Vec2i(300, 200), 64);
    FilterReference filter = (new WholeSourceFilter)->sharedFromThis();
    auto output = filter->unsafeGet()->createImageSource({input});
    // The request has to come back even though nothing can be rendered; each failed tile shows up
    // as an empty pointer in the grid.
    imaging::ImageTileGrid grid = requestAll(output);
    for (uint64_t r = 0; r < grid.rows(); ++r)
        for (uint64_t c = 0; c < grid.columns(); ++c)
            EXPECT_FALSE(grid(c, r)) << c << "," << r;
    imaging::TileCache::removeSource(output->source().get());
    imaging::TileCache::removeSource(input->source().get());
}

} // namespace generic_tiled_filter_test
