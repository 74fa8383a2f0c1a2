#include "imaging/SmallImageAllocator.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "imaging/ImageData.h"
#include "imaging/ImageTile.h"

using namespace oru::imaging;
using oru::imaging::test::AssertRecorder;
using oru::math::Recti;
using oru::math::Vec2i;
namespace util = oru::util;
namespace text = oru::text;

namespace {

util::SharedPtr<ImageData<std::uint8_t, 4>> pixels(int w, int h, std::uint8_t value = 0)
{
    auto d = ImageData<std::uint8_t, 4>::create(w, h);
    for (int y = 0; y < h; ++y)
        std::memset(d->line(y), value, std::size_t(w) * 4);
    return d;
}

struct Placed
{
    Image::Ptr image;
    SmallImageAllocator::Info info;
};

Placed place(SmallImageAllocator& a, int w, int h, std::uint8_t value = 0)
{
    Placed p;
    p.image = a.allocate(pixels(w, h, value), &p.info);
    return p;
}

Vec2i at(const Placed& p)
{
    return p.info.rect.mins;
}

TEST(SmallImageAllocator, PacksShelvesTopToBottom)
{
    SmallImageAllocator alloc(Vec2i(512, 512));
    auto a = place(alloc, 100, 20);
    auto b = place(alloc, 100, 30);
    auto c = place(alloc, 300, 10);
    EXPECT_EQ(at(a), Vec2i(0, 0));
    EXPECT_EQ(at(b), Vec2i(100, 0));
    EXPECT_EQ(at(c), Vec2i(200, 0));
    // 12 pixels are left in the first row; the second row starts under its tallest block.
    auto d = place(alloc, 40, 40);
    EXPECT_EQ(at(d), Vec2i(0, 30));
    auto e = place(alloc, 10, 25);
    EXPECT_EQ(at(e), Vec2i(500, 0));
    // The first row is closed at height 30.
    auto f = place(alloc, 10, 35);
    EXPECT_EQ(at(f), Vec2i(40, 30));
    ASSERT_TRUE(f.image);
    EXPECT_EQ(f.image->size(), Vec2i(10, 35));
    EXPECT_EQ(f.info.image, 1);

    a.image.reset();
    // The freed start of the first row is not reused.
    auto g = place(alloc, 50, 10);
    EXPECT_EQ(at(g), Vec2i(50, 30));
    EXPECT_EQ(alloc.images().size(), 1u);

    // Emptying the last row removes it and every empty row above it.
    b.image.reset();
    c.image.reset();
    e.image.reset();
    d.image.reset();
    f.image.reset();
    g.image.reset();
    auto h = place(alloc, 60, 60);
    EXPECT_EQ(at(h), Vec2i(0, 0));
}

TEST(SmallImageAllocator, RefusesOversizeData)
{
    AssertRecorder asserts;
    SmallImageAllocator alloc(Vec2i(512, 512));
    EXPECT_FALSE(alloc.allocate(pixels(513, 1)));
    EXPECT_EQ(asserts.count(), 1u);
    EXPECT_TRUE(alloc.images().empty());
}

TEST(SmallImageAllocator, NewLargeImagesAndCleanupBehindTheUsedOne)
{
    SmallImageAllocator alloc(Vec2i(64, 64));
    auto a = place(alloc, 64, 64);
    auto b = place(alloc, 64, 64);
    EXPECT_EQ(a.info.image, 1);
    EXPECT_EQ(b.info.image, 2);
    EXPECT_EQ(alloc.images().size(), 2u);
    b.image.reset();
    a.image.reset();
    auto c = place(alloc, 10, 10);
    EXPECT_EQ(c.info.image, 1);
    EXPECT_EQ(alloc.images().size(), 1u);
}

TEST(SmallImageAllocator, CopiesPixelsIntoTheLargeImage)
{
    SmallImageAllocator alloc(Vec2i(32, 32));
    auto a = place(alloc, 4, 4, 11);
    auto b = place(alloc, 3, 2, 77);
    auto whole = alloc.images().at(0);
    auto tile = whole->createTileFromRegion(Recti(0, 0, 32, 32), false, {});
    ASSERT_TRUE(tile);
    auto data = tile->getDataRGBA8();
    EXPECT_EQ(data->pixelAt(3, 3)[0], 11);
    EXPECT_EQ(data->pixelAt(4, 1)[2], 77);
    EXPECT_EQ(data->pixelAt(6, 1)[3], 77);
    EXPECT_EQ(b.image->subrect(), Recti(4, 0, 3, 2));
}

TEST(SmallImageAllocator, ImagesOutliveTheAllocatorSafely)
{
    AssertRecorder asserts;
    Image::Ptr kept;
    {
        SmallImageAllocator alloc(Vec2i(64, 64));
        kept = alloc.allocate(pixels(8, 8, 5));
        ASSERT_TRUE(kept);
    }
    EXPECT_GE(asserts.count("_images.empty()"), 1);
    // The release runs on the large image, which the image still holds.
    kept.reset();
}

TEST(SmallImageAllocator, ImagesInLogTextNeedAFormatter)
{
    SmallImageAllocator alloc(Vec2i(16, 16));
    auto a = place(alloc, 2, 2, 9);
    setImageFormatter(ImageFormatter());
    // No argument is added: the next one takes the place.
    EXPECT_EQ((text::makeStringBufferFormat("[%*]") % a.image % 5).str(), text::FastString("[5]"));
    setImageFormatter([](const util::SharedPtr<ImageData<std::uint8_t, 4>>& d, std::int32_t pf) {
        return text::FastString((std::to_string(d->width()) + "x" + std::to_string(d->height()) + "/" +
                                 std::to_string(pf) + "/" + std::to_string(d->pixelAt(1, 1)[0]))
                                    .c_str());
    });
    EXPECT_EQ((text::makeStringBufferFormat("[%*]") % a.image).str(), text::FastString("[2x2/508033/9]"));
    setImageFormatter(ImageFormatter());
}

} // namespace
