#include "imaging/SimpleImageSource.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "imaging/Image.h"
#include "imaging/ImageData.h"
#include "imaging/ImagePyramid.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;

class SimpleImageSourceTest : public StorageTest {
};

TEST_F(SimpleImageSourceTest, OneTileHoldingTheData)
{
    auto data = ImageData<std::uint8_t, 3>::createShared(640, 480);
    data->pixelAt(639, 479)[1] = 77;
    Image::Ptr image = Image::fromImageData(data);
    EXPECT_EQ(image->size(), Vec2i(640, 480));
    ImageSource::Ptr source = image->source();
    EXPECT_EQ(source->pixelFormat(), PfRGB8);
    EXPECT_EQ(source->tileLayout().tileCount, Vec2i(1, 1));

    source->outdate();
    for (bool fast : {false, true}) {
        ImageTileGrid grid;
        TileVersionGrid versions;
        source->requestTiles(grid, TileIndexSet{Vec2i(0, 0)}, fast, &versions, {});
        ASSERT_TRUE(grid(0, 0));
        EXPECT_EQ(grid(0, 0)->size(), Vec2i(640, 480));
        EXPECT_EQ(grid(0, 0)->getDataRGB8()->pixelAt(639, 479)[1], 77);
        EXPECT_EQ(versions(0, 0), 1u);
    }

    AssertRecorder asserts;
    ImageTileGrid grid;
    source->requestTiles(grid, TileIndexSet{Vec2i(0, 0), Vec2i(1, 0)}, false, nullptr, {});
    EXPECT_EQ(asserts.count("row == 0 && column == 0"), 1);
    EXPECT_EQ(grid.size(), Vec2i(1, 1));
    EXPECT_TRUE(grid(0, 0));
}

TEST_F(SimpleImageSourceTest, SingleChannelFloatTakesRedOrLuminanceOnly)
{
    AssertRecorder asserts;
    auto data = ImageData<float, 1>::createShared(3, 2);
    SimpleImageSource lum(data, PfLum32F);
    EXPECT_TRUE(lum.tile()->valid());
    EXPECT_EQ(asserts.count(), 0u);
    SimpleImageSource wrong(data, PfRGB8);
    EXPECT_EQ(asserts.count("false"), 1);
    EXPECT_FALSE(wrong.tile()->valid());
}

TEST_F(SimpleImageSourceTest, FromTileAndMakeSimpleImageSource)
{
    ImageTile::Ptr tile = ImageTile::create(Vec2i(300, 200), PfRGBA16);
    Image::Ptr image = Image::fromTile(tile);
    EXPECT_EQ(image->subrect(), Recti(0, 0, 300, 200));
    EXPECT_EQ(image->getTile(0, 0, false, nullptr, {}).get(), tile.get());

    auto data = ImageData<std::uint16_t, 4>::createShared(5, 5);
    ImageSource::Ptr copied = makeSimpleImageSource(data);
    EXPECT_EQ(data.refCount(), 1); // the source copied the pixels and kept no reference
    ImageSource::Ptr taken = makeSimpleImageSource(std::move(data));
    EXPECT_FALSE(data);
    EXPECT_EQ(taken->pixelFormat(), PfRGBA16);
    EXPECT_EQ(taken->sharedFromThis().get(), taken.get());
}

namespace {

Image::Ptr imageOfSize(int w, int h)
{
    return Image::fromTile(ImageTile::create(Vec2i(w, h), PfRGBA8));
}

} // namespace

TEST_F(SimpleImageSourceTest, PyramidChecks)
{
    struct Case { std::vector<Vec2i> sizes; const char* failing; };
    const Case cases[] = {
        {{{4, 4}, {2, 2}, {1, 1}}, nullptr},
        {{{3, 3}, {2, 2}, {1, 1}}, nullptr},
        {{{1, 1}}, nullptr},
        {{{4, 4}, {2, 2}, {1, 1}, {1, 1}}, "images[images.size() - 2]->size() != Vec2i(1, 1)"},
        {{{4, 4}, {2, 2}}, "images.back()->size() == Vec2i(1, 1)"},
        {{{4, 4}, {3, 2}, {1, 1}}, "images[i]->size() == size"},
    };
    for (const Case& c : cases) {
        AssertRecorder asserts;
        ImagePyramid::ImageList list;
        for (Vec2i s : c.sizes)
            list.push_back(imageOfSize(s.x, s.y));
        ImagePyramid::Ptr p = ImagePyramid::fromLevels(list);
        EXPECT_EQ(p->levelCount(), static_cast<int>(c.sizes.size()));
        EXPECT_TRUE(p->isPyramid());
        EXPECT_FALSE(p->isSingleImage());
        if (c.failing)
            EXPECT_EQ(asserts.count(), 1u) << c.failing;
        else
            EXPECT_EQ(asserts.count(), 0u) << c.sizes.size();
    }
}

TEST_F(SimpleImageSourceTest, PyramidLevelsAndKinds)
{
    AssertRecorder asserts;
    ImagePyramid::Ptr p = ImagePyramid::fromLevels({imageOfSize(4, 4), imageOfSize(2, 2), imageOfSize(1, 1)});
    EXPECT_EQ(p->getLevel(5)->size(), Vec2i(1, 1));
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(p->getLevel(-1)->size(), Vec2i(1, 1));
    EXPECT_EQ(asserts.count("i >= 0"), 1);
    EXPECT_EQ(p->pixelFormat(), PfRGBA8);

    EXPECT_TRUE(ImagePyramid::fromImage(imageOfSize(1, 1))->isSingleImage());
    EXPECT_FALSE(ImagePyramid::fromLevels({imageOfSize(1, 1)})->isSingleImage());
    ImagePyramid::Ptr list = ImagePyramid::fromImageList({imageOfSize(5, 5), imageOfSize(5, 5)});
    EXPECT_TRUE(list->isImageList());
    EXPECT_EQ(list->getLevel(1)->size(), Vec2i(5, 5));
}
