/*
 * Checks how a tile manages several storages of the same pixels, a raw one and a texture one.
 * Reading a kind that is not there makes it from the other and keeps both, whereas asking for a
 * write target drops the other kind, whose pixels would be stale. Discarding is allowed when a
 * remaining storage can restore what is lost. The fake texture's counters and the registries are
 * shared by all tests, so tests reset or undo what they change.
 */
#include "imaging/ImageTile.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "imaging/ImageData.h"
#include "imaging/ImageDataOps.h"
#include "imaging/ImageFormatRegistry.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;
using oru::text::FastString;
using oru::util::SharedPtr;

namespace {

const FastString kRaw(RawStorageTypeName);
const FastString kTexture(TextureStorageTypeName);

// 3 x 2 RGBA8 whose pixel (x, y) has red x and green y.
SharedPtr<ImageData<std::uint8_t, 4>> gradient()
{
    auto d = ImageData<std::uint8_t, 4>::createShared(3, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) {
            std::uint8_t* p = d->pixelAt(x, y);
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = 7, p[3] = 255;
        }
    return d;
}

std::vector<FastString> names(std::initializer_list<const char*> list)
{
    std::vector<FastString> v;
    for (const char* n : list)
        v.emplace_back(n);
    return v;
}

} // namespace

class ImageTileTest : public StorageTest {
};

TEST_F(ImageTileTest, NewTileIsEmptyUntilItsRawStorageIsMade)
{
    ImageTile::Ptr tile = ImageTile::create(Vec2i(5, 4), PfRGBA8);
    EXPECT_FALSE(tile->valid());
    auto raw = tile->getRawImageStorage();
    ASSERT_TRUE(raw);
    EXPECT_TRUE(tile->valid());
    EXPECT_EQ(raw->width(), 5);
    EXPECT_EQ(raw->height(), 4);
    // The storage refers to its tile through a weak pointer, so holding the storage does not keep
    // the tile alive.
    EXPECT_EQ(raw->parent().lock().get(), tile.get());
    EXPECT_EQ(tile->getRawImageStorage().get(), raw.get());
}

TEST_F(ImageTileTest, ReadingRawFromATextureReadsBackAndKeepsBoth)
{
    LogRecorder log;
    ImageTile::Ptr tile = ImageTile::create(Vec2i(4, 4), PfRGBA8);
    ImageStorage::Ptr texture = FakeTextureStorage::make(Vec2i(4, 4), PfRGBA8, tile, 99);
    tile->setDataGeneric(texture);
    // At this point the tile has just the texture filled with 99, so the value read below can come
    // from nowhere but a read-back.
    auto view = tile->getDataRGBA8();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->pixelAt(3, 3)[0], 99);
    // The raw kind is listed first although the texture was set first, so the expected list does
    // not follow the order of insertion.
    EXPECT_EQ(tile->storageTypeNames(), names({RawStorageTypeName, TextureStorageTypeName}));

    // Writing the raw kind leaves it alone; the texture, still held here, is reported.
    tile->getDataTargetRGBA8();
    EXPECT_EQ(tile->storageTypeNames(), names({RawStorageTypeName}));
    EXPECT_EQ(log.count("TextureImageStorage not unique on ImageTile::getDataTargetGeneric()!"), 1);
}

TEST_F(ImageTileTest, AnotherKindIsMadeFromTheRawStorage)
{
    ImageTile::Ptr tile = ImageTile::create(Vec2i(4, 4), PfRGBA8);
    tile->setDataRGBA8(ImageData<std::uint8_t, 4>::createShared(4, 4));
    // The counter is static and may hold counts from earlier tests.
    FakeTextureStorage::createdFromRaw = 0;
    oru::sync::ScopedLock lock(tile->mutex());
    // The caller locks the tile's mutex first and hands the lock in.
    ImageStorage::Ptr texture = tile->getDataGeneric(kTexture, lock, true);
    ASSERT_TRUE(texture);
    EXPECT_EQ(FakeTextureStorage::createdFromRaw, 1);
    EXPECT_TRUE(tile->hasDataGeneric(kRaw, false));
    EXPECT_TRUE(tile->hasDataGeneric(kTexture, false));
    // The second request finds the texture in place and returns the same object, so the count
    // stays at 1.
    EXPECT_EQ(tile->getDataGeneric(kTexture, lock, true).get(), texture.get());
    EXPECT_EQ(FakeTextureStorage::createdFromRaw, 1);
}

TEST_F(ImageTileTest, RedundantDiscardNeedsARestoringStorage)
{
    ImageTile::Ptr only = ImageTile::create(Vec2i(4, 4), PfRGBA8);
    only->setDataGeneric(FakeTextureStorage::make(Vec2i(4, 4), PfRGBA8, only));
    // The texture is the sole storage, and dropping it would lose the pixels.
    EXPECT_FALSE(only->tryDiscardDataGeneric(kTexture));
    EXPECT_TRUE(only->valid());

    ImageTile::Ptr rawOnly = ImageTile::create(Vec2i(4, 4), PfRGBA8);
    rawOnly->getDataTargetRGBA8();
    EXPECT_FALSE(rawOnly->tryDiscardDataGeneric(kRaw));

    ImageTile::Ptr both = ImageTile::create(Vec2i(4, 4), PfRGBA8);
    both->setDataGeneric(FakeTextureStorage::make(Vec2i(4, 4), PfRGBA8, both));
    both->getRawImageStorage();
    // Here the raw storage remains, and a texture can be made from it again.
    EXPECT_TRUE(both->tryDiscardDataGeneric(kTexture));
    EXPECT_EQ(both->storageTypeNames(), names({RawStorageTypeName}));

    // The raw storage goes only when a listed, lossless restore source remains and nobody else holds it.
    both->setDataGeneric(FakeTextureStorage::make(Vec2i(4, 4), PfRGBA8, both));
    both->getRawImageStorage();
    // A texture beside the raw storage is not enough: until the pair is registered as a restore
    // source, the raw pixels count as not restorable.
    EXPECT_FALSE(both->tryDiscardDataGeneric(kRaw));
    ASSERT_TRUE(registerRestoreSource(TextureStorageTypeName, RawStorageTypeName));
    {
        // The extra pointer makes the raw storage shared, which blocks the discard; the block ends
        // its life before the next attempt.
        auto held = both->getRawImageStorage();
        EXPECT_FALSE(both->tryDiscardDataGeneric(kRaw));
    }
    EXPECT_TRUE(both->tryDiscardDataGeneric(kRaw));
    EXPECT_EQ(both->storageTypeNames(), names({TextureStorageTypeName}));
    // The registration is global, and left in place it would change what later tests may discard.
    EXPECT_TRUE(unregisterRestoreSource(TextureStorageTypeName, RawStorageTypeName));

    // Busy tile: no waiting.
    oru::sync::ScopedLock lock(both->mutex());
    // The mutex is already taken, so both try calls give up at once, with false and an empty
    // pointer.
    EXPECT_FALSE(both->tryDiscardDataGeneric(kTexture));
    EXPECT_FALSE(both->tryGetRawImageStorage());
}

TEST_F(ImageTileTest, RegionCopiesMirrorAndRefuseTheTileItself)
{
    AssertRecorder asserts;
    ImageTile::Ptr src = ImageTile::create(Vec2i(3, 2), PfRGBA8);
    src->setDataRGBA8(gradient());

    struct Case { unsigned flags; int x, y; int red, green; };
    // Target (j, k) holds source (HFlip ? 2 - j : j, VFlip ? 1 - k : k).
    for (Case c : {Case{0, 0, 0, 0, 0}, Case{HFlip, 0, 1, 2, 1}, Case{VFlip, 2, 0, 2, 1}, Case{HFlip | VFlip, 0, 0, 2, 1}}) {
        // Each case reads a target pixel that a wrong or missing flip would fill differently. With
        // HFlip, target (0, 1) holds source (2 - 0, 1), so red is 2 and green is 1.
        ImageTile::Ptr dst = ImageTile::create(Vec2i(3, 2), PfRGBA8);
        dst->copyRegionFrom(src, Recti(0, 0, 3, 2), Vec2i(0, 0), c.flags);
        auto v = dst->getDataRGBA8();
        ASSERT_TRUE(v) << c.flags;
        EXPECT_EQ(v->pixelAt(c.x, c.y)[0], c.red) << c.flags;
        EXPECT_EQ(v->pixelAt(c.x, c.y)[1], c.green) << c.flags;
    }

    // From pixel data, into a tile that already holds another format.
    ImageTile::Ptr dst = ImageTile::create(Vec2i(4, 4), PfRGBA8);
    dst->getDataTargetRGB16();
    // The four numbers of this Recti are x, y, width and height, unlike a rect made from two
    // corners. Source columns 1..2 and rows 0..1 land at (2, 2), so target (3, 3) holds source (2,
    // 1).
    dst->copyRegionFrom(gradient(), Recti(1, 0, 2, 2), Vec2i(2, 2), 0);
    auto v = dst->getDataRGBA8();
    EXPECT_EQ(v->pixelAt(3, 3)[0], 2);
    EXPECT_EQ(v->pixelAt(3, 3)[1], 1);
    EXPECT_EQ(asserts.count(), 0u);

    // Copying a tile onto itself is refused with an assert, even where the two regions do not
    // overlap.
    src->copyRegionFrom(src, Recti(0, 0, 1, 1), Vec2i(1, 1), 0);
    EXPECT_EQ(asserts.count("source && source.get() != this"), 1);
}

TEST_F(ImageTileTest, ParamsAndSizeChecks)
{
    AssertRecorder asserts;
    ImageTile::Ptr tile = ImageTile::create(Vec2i(4, 4), PfRGBA8);
    tile->setParams(ImageTile::Params(3, 0, 0));
    EXPECT_EQ(asserts.count("params.isValid()"), 1);
    EXPECT_TRUE(ImageTile::Params(2, 1, 1).isMipmapped());
    EXPECT_FALSE(ImageTile::Params().isMipmapped());

    // The data is 3 wide for a tile 4 wide. The mismatch is reported, yet the data is stored, as
    // the width of 3 read at the end shows.
    tile->setDataRGB8(ImageData<std::uint8_t, 3>::createShared(3, 4));
    EXPECT_EQ(asserts.count("data->width() == width() && data->height() == height()"), 1);

    // Storage of a tile that no longer exists keeps working for its holder.
    auto raw = tile->getRawImageStorage();
    tile.reset();
    EXPECT_EQ(raw->getDataRGB8()->width(), 3);
}

TEST_F(ImageTileTest, NativeAccessorsGoThroughTheRegistry)
{
    AssertRecorder asserts;
    const FastString native("FakeTextureHandle");
    // The registry outlives the test, so a repeated run in one process must not register the name
    // twice.
    if (!getNativeGetterInfo(native))
        registerNativeGetter(native, kTexture, [](const ImageStorage::Ptr& storage, void* out) {
            *static_cast<int*>(out) = storage->width();
        });
    ImageTile::Ptr tile = ImageTile::create(Vec2i(6, 2), PfRGBA8);
    tile->getDataTargetRGBA8();
    int width = 0;
    // The getter is registered for the texture kind, so a texture is first made from the raw
    // storage and then passed to it. The out pointer is untyped: the caller must supply the int
    // that the getter writes.
    tile->getNativeData(native, &width);
    EXPECT_EQ(width, 6);
    EXPECT_EQ(tile->storageTypeNames(), names({RawStorageTypeName, TextureStorageTypeName}));
    tile->getNativeData(FastString("Unknown"), &width);
    EXPECT_EQ(asserts.count("nfi"), 1);
}
