/*
 * Exercises the storage kind that keeps its pixels in a native bitmap, both through a tile that
 * hands the bitmap out and through the handler found in the format registry. Each test starts with
 * a fresh storage manager, so the fixture registers the kind again before the test body runs and
 * drops the registry afterwards. Pixels travel from a tile's raw storage into a BGRA bitmap and
 * back to RGBA, and memory is checked through the manager's figure for area 1.
 */
#include "imaging/GdiImageStorage.h"

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "imaging/ImageData.h"
#include "imaging/ImageFormatRegistry.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/ImageTile.h"
#include "imaging/RawImageStorage.h"
#include "support/TestLogWriter.h"

using namespace oru::imaging;
using oru::imaging::test::AssertRecorder;
using oru::math::Vec2i;
namespace text = oru::text;

namespace {

class GdiImageStorageTest : public oru::imaging::test::StorageTest
{
protected:
    void SetUp() override
    {
        // The base class replaces the storage manager, so it runs first: an area or kind
        // registered earlier would belong to the manager it releases.
        StorageTest::SetUp();
        if (!manager().hasMemoryArea(1))
            manager().registerMemoryArea(1, std::uint64_t(1) << 40);
        registerGdiImageStorage();
    }
    // The kinds go with the storage manager, as at the application's end: the next test's manager
    // hears of this kind only from a registration made afresh.
    void TearDown() override
    {
        // Workers finish and the manager goes before the registry that holds the handlers is
        // released.
        StorageTest::TearDown();
        releaseImageFormatRegistry();
    }

    // Neighbouring channels differ by 50, so a swapped channel shows. Sums wrap modulo 256; pixel
    // (5, 9) starts at 35 + 27 = 62 and holds 62, 112, 162, 212.
    static ImageTile::Ptr patternTile(int w, int h)
    {
        auto tile = ImageTile::create(Vec2i(w, h), PfRGBA8);
        auto data = tile->getDataTargetRGBA8();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    data->pixelAt(x, y)[c] = std::uint8_t(x * 7 + y * 3 + c * 50);
        return tile;
    }

    // The lookup is dereferenced unchecked, so this may be called only after SetUp has registered
    // the kind.
    static ImageStorageHandler& handler()
    {
        return *getImageFormatInfo(text::FastString(GdiStorageTypeName))->handler;
    }
};

TEST_F(GdiImageStorageTest, TileHandsOutABgraBitmapAndReadsItBack)
{
    auto tile = patternTile(256, 256);
    tile->getDataBGRA8(); // the raw storage's own BGRA copy is not the bitmap's
    const auto before = manager().consumption(1);
    NativeBitmap* bitmap = nullptr;
    tile->getNativeData(text::FastString(NativeBitmapTypeName), &bitmap);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->width(), 256);
    EXPECT_EQ(bitmap->height(), 256);
    // The bitmap is BGRA, so the RGBA pixel 62, 112, 162, 212 must appear here as 162, 112, 62,
    // 212.
    const std::uint8_t* p = bitmap->pixel(5, 9);
    const std::uint8_t r = 5 * 7 + 9 * 3;
    EXPECT_EQ(p[0], std::uint8_t(r + 100)); // blue
    EXPECT_EQ(p[1], std::uint8_t(r + 50));
    EXPECT_EQ(p[2], r);
    EXPECT_EQ(p[3], std::uint8_t(r + 150));
    // One bitmap of 256 * 256 pixels at 4 bytes each.
    EXPECT_EQ(manager().consumption(1) - before, 262144u);

    // The second half bypasses the tile's native getter and drives the handler directly, so both
    // conversions, RGBA to BGRA and back, must cancel out.
    auto raw = tile->getOrCreateRawImageStorage();
    auto gdi = handler().createFromRawStorage(raw, PfBGRA8, tile, ImageTileParams());
    ASSERT_TRUE(gdi);
    EXPECT_EQ(gdi->memoryConsumption(), 262144u);
    auto back = gdi->readBack(PfRGBA8, {});
    ASSERT_TRUE(back);
    auto a = back->getDataRGBA8();
    auto b = tile->getDataRGBA8();
    for (int y = 0; y < 256; ++y)
        ASSERT_EQ(0, std::memcmp(a->line(y), b->line(y), 256 * 4));
}

TEST_F(GdiImageStorageTest, EmptyStorageAndLockFailure)
{
    auto tile = patternTile(4, 4);
    auto empty = handler().createStorage(Vec2i(4, 4), PfRGBA8, tile, ImageTileParams());
    ASSERT_TRUE(empty);
    // The requested 4 x 4 size is not kept: without a bitmap the storage reports zero, and reading
    // back yields an empty pointer.
    EXPECT_EQ(empty->width(), 0);
    EXPECT_EQ(empty->height(), 0);
    EXPECT_FALSE(empty->readBack(PfRGBA8, {}));

    auto gdi = handler().createFromRawStorage(tile->getOrCreateRawImageStorage(), PfBGRA8, tile, ImageTileParams());
    auto* storage = dynamic_cast<GdiImageStorage*>(gdi.get());
    ASSERT_TRUE(storage && storage->bitmap());
    NativeBitmap::LockedData held;
    // While the test holds this lock, the storage cannot take its own, which forces the failure
    // path in readBack().
    ASSERT_EQ(storage->bitmap()->lockBits(NativeBitmap::LockRead, &held), NativeBitmap::Ok);
    oru::test::TestLogWriter log;
    EXPECT_FALSE(gdi->readBack(PfRGBA8, {}));
    EXPECT_EQ(log.countContaining("GdiBitmapStorage::readBack() failed locking the bitmap data! (status = 4)"), 1u);
    storage->bitmap()->unlockBits(&held);
    // The same storage reads back once the lock is released, so the failed attempt left nothing
    // behind.
    EXPECT_TRUE(gdi->readBack(PfRGBA8, {}));
}

TEST_F(GdiImageStorageTest, RegistersOnceAndRefusesANullBitmap)
{
    AssertRecorder asserts;
    // SetUp has registered the kind already, so these are repeats and must raise no assertion.
    registerGdiImageStorage();
    registerGdiImageStorage();
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_TRUE(isImageFormatRegistered(text::FastString(GdiStorageTypeName)));
    ASSERT_TRUE(getNativeGetterInfo(text::FastString(NativeBitmapTypeName)));
    ASSERT_TRUE(getNativeSetterInfo(text::FastString(NativeBitmapTypeName)));

    GdiImageStorage storage{oru::util::WeakPtr<ImageTile>()};
    storage.setBitmap(nullptr);
    EXPECT_EQ(asserts.count("bitmap"), 1);
    EXPECT_EQ(storage.bitmap(), nullptr);
    // The refused null does not spoil the storage: a real bitmap is still accepted, and 3 * 2
    // pixels of 4 bytes make 24.
    storage.setBitmap(new NativeBitmap(3, 2));
    EXPECT_EQ(storage.width(), 3);
    EXPECT_EQ(storage.memoryConsumption(), 24u);
}

} // namespace
