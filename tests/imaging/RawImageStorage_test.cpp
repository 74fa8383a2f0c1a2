#include "imaging/RawImageStorage.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <gtest/gtest.h>

#include "AssertRecorder.h"
#include "FakeTextureStorage.h"
#include "imaging/ImageData.h"
#include "imaging/ImageDataOps.h"
#include "imaging/ImageFormatRegistry.h"
#include "imaging/ImageTile.h"

using namespace oru::imaging;
using namespace oru::imaging::test;
using oru::math::Recti;
using oru::math::Vec2i;
using oru::util::SharedPtr;

namespace {

using RawPtr = SharedPtr<RawImageStorage>;

RawPtr makeRaw(int w, int h, const oru::util::WeakPtr<ImageTile>& parent = {})
{
    return oru::util::staticPointerCast<RawImageStorage>((new RawImageStorage(w, h, parent))->selfPointer());
}

// Pixel (x, y) of an RGBA8 fill: (x, y, x + y, 255 - x).
RawPtr makeRGBA8(int w, int h, const oru::util::WeakPtr<ImageTile>& parent = {})
{
    RawPtr raw = makeRaw(w, h, parent);
    auto v = raw->getDataTargetRGBA8();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = v->pixelAt(x, y);
            p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x + y), p[3] = std::uint8_t(255 - x);
        }
    return raw;
}

using Pair = std::pair<PixelFormat, PixelFormat>;
Pair pairOf(const RawPtr& r) { return {r->getCurrentPixelFormat(), r->getCachedPixelFormat()}; }

} // namespace

class RawImageStorageTest : public StorageTest {
};

TEST_F(RawImageStorageTest, FirstWriteAllocatesAndRecordsOneBuffer)
{
    RawPtr raw = makeRaw(4, 3);
    EXPECT_EQ(raw->memoryConsumption(), 0u);
    auto view = raw->getDataTargetRGBA8();
    ASSERT_TRUE(view);
    EXPECT_EQ(view->width(), 4);
    EXPECT_EQ(view->height(), 3);
    EXPECT_EQ(pairOf(raw), Pair(PfRGBA8, PfInvalid));
    EXPECT_EQ(raw->memoryConsumption(), 48u);
    manager().registerMemoryArea(1, 1 << 20); // areas start at 0 and count only later changes
    EXPECT_EQ(manager().entryCount(), 1u);
}

TEST_F(RawImageStorageTest, ReadsConvertOnceAndKeepOneCachedFormat)
{
    manager().registerMemoryArea(1, 1 << 20);
    RawPtr raw = makeRGBA8(4, 3);
    auto f1 = raw->getDataRGB32F();
    EXPECT_EQ(pairOf(raw), Pair(PfRGBA8, PfRGB32F));
    EXPECT_EQ(raw->memoryConsumption(), 4u * 3 * (4 + 12));
    EXPECT_EQ(manager().consumption(1), raw->memoryConsumption());
    EXPECT_FLOAT_EQ(f1->pixelAt(3, 2)[2], 5.0f / 255.0f);
    auto f2 = raw->getDataRGB32F();
    EXPECT_EQ(f1->data(), f2->data()); // converted once

    // A third format replaces the cached one and converts from the current format.
    auto lum = raw->getDataLum8();
    EXPECT_EQ(pairOf(raw), Pair(PfRGBA8, PfLum8));
    EXPECT_EQ(lum->pixelAt(3, 2)[0], 3); // red sample only
    EXPECT_EQ(manager().consumption(1), 4u * 3 * (4 + 1));
    EXPECT_EQ(manager().entryCount(), 2u);
}

TEST_F(RawImageStorageTest, WritesLeaveOnlyTheWrittenFormat)
{
    manager().registerMemoryArea(1, 1 << 20);
    struct Case { const char* name; bool writeCached; bool writeNew; Pair expected; };
    for (Case c : {Case{"cached", true, false, {PfRGB32F, PfInvalid}}, Case{"current", false, false, {PfRGBA8, PfInvalid}},
                   Case{"third", false, true, {PfRGB16, PfInvalid}}}) {
        RawPtr raw = makeRGBA8(4, 3);
        raw->getDataRGB32F();
        if (c.writeCached) {
            auto w = raw->getDataTargetRGB32F();
            EXPECT_FLOAT_EQ(w->pixelAt(1, 2)[0], 1.0f / 255.0f) << c.name; // untouched pixels keep their content
        } else if (c.writeNew) {
            auto w = raw->getDataTargetRGB16();
            EXPECT_EQ(w->pixelAt(1, 2)[1], 2 * 257) << c.name;
        } else {
            raw->getDataTargetRGBA8();
        }
        EXPECT_EQ(pairOf(raw), c.expected) << c.name;
        EXPECT_EQ(manager().consumption(1), raw->memoryConsumption()) << c.name;
        EXPECT_EQ(manager().entryCount(), 1u) << c.name;
    }
    EXPECT_EQ(manager().consumption(1), 0u); // every record left with its storage
    EXPECT_EQ(manager().entryCount(), 0u);
}

TEST_F(RawImageStorageTest, SetDataReplacesSizeAndContent)
{
    RawPtr raw = makeRGBA8(256, 256);
    raw->getDataRGB8();
    auto data = ImageData<std::uint16_t, 3>::createShared(10, 7);
    data->pixelAt(9, 6)[2] = 4242;
    raw->setDataRGB16(data);
    EXPECT_EQ(raw->width(), 10);
    EXPECT_EQ(raw->height(), 7);
    EXPECT_EQ(pairOf(raw), Pair(PfRGB16, PfInvalid));
    auto v = raw->getDataRGB16();
    EXPECT_NE(v->data(), data->data()); // a copy, not the caller's buffer
    EXPECT_EQ(v->pixelAt(9, 6)[2], 4242);
    EXPECT_EQ(raw->readBack(PfRGB16, RawPtr()).get(), raw.get());
}

TEST_F(RawImageStorageTest, ReleaseFormatGivesUpOnlyASpareCopy)
{
    AssertRecorder asserts;
    // A single format is never given away.
    RawPtr single = makeRGBA8(2, 2);
    EXPECT_FALSE(single->releaseFormat(PfRGBA8));
    EXPECT_EQ(pairOf(single), Pair(PfRGBA8, PfInvalid));

    // The cached copy goes.
    RawPtr dual = makeRGBA8(2, 2);
    dual->getDataRGB32F();
    EXPECT_TRUE(dual->releaseFormat(PfRGB32F));
    EXPECT_EQ(pairOf(dual), Pair(PfRGBA8, PfInvalid));

    // The current copy goes only when the tile's own format is the cached one: it is kept.
    ImageTile::Ptr tile = ImageTile::create(Vec2i(2, 2), PfRGB32F);
    RawPtr owned = makeRGBA8(2, 2, tile);
    owned->getDataRGB32F();
    EXPECT_TRUE(owned->releaseFormat(PfRGBA8));
    EXPECT_EQ(pairOf(owned), Pair(PfRGB32F, PfInvalid));
    EXPECT_FLOAT_EQ(owned->getDataRGB32F()->pixelAt(1, 1)[1], 1.0f / 255.0f);

    ImageTile::Ptr other = ImageTile::create(Vec2i(2, 2), PfRGB16);
    RawPtr notTileFormat = makeRGBA8(2, 2, other);
    notTileFormat->getDataRGB32F();
    EXPECT_FALSE(notTileFormat->releaseFormat(PfRGBA8));
    RawPtr deadTile = makeRGBA8(2, 2, ImageTile::create(Vec2i(2, 2), PfRGB32F));
    deadTile->getDataRGB32F();
    EXPECT_FALSE(deadTile->releaseFormat(PfRGBA8));
    EXPECT_EQ(pairOf(deadTile), Pair(PfRGBA8, PfRGB32F));
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(RawImageStorageTest, CopyFromTakesTheSourceFormatAndMirrors)
{
    RawPtr src = makeRGBA8(3, 2);
    RawPtr dst = makeRaw(4, 4);
    dst->getDataTargetRGB8();
    EXPECT_TRUE(dst->copyFrom(src, Recti(0, 0, 3, 2), Vec2i(1, 1), HFlip | VFlip));
    EXPECT_EQ(pairOf(dst), Pair(PfRGBA8, PfInvalid));
    auto v = dst->getDataRGBA8();
    // Target (1 + j, 1 + k) holds source (2 - j, 1 - k).
    EXPECT_EQ(v->pixelAt(1, 1)[0], 2);
    EXPECT_EQ(v->pixelAt(1, 1)[1], 1);
    EXPECT_EQ(v->pixelAt(3, 2)[0], 0);
    EXPECT_EQ(v->pixelAt(3, 2)[1], 0);
}

TEST_F(RawImageStorageTest, CopyFromRejectsOtherKindsSelfAndReportsBounds)
{
    AssertRecorder asserts;
    RawPtr dst = makeRGBA8(4, 4);
    const Pair before = pairOf(dst);
    ImageStorage::Ptr texture = FakeTextureStorage::make(Vec2i(4, 4), PfRGBA8, {});
    EXPECT_FALSE(dst->copyFrom(texture, Recti(0, 0, 2, 2), Vec2i(0, 0), 0));
    EXPECT_EQ(pairOf(dst), before);
    EXPECT_EQ(asserts.count(), 0u);

    // A copy onto itself is refused instead of waiting on its own lock.
    EXPECT_FALSE(dst->copyFrom(dst, Recti(0, 0, 2, 2), Vec2i(2, 2), 0));
    EXPECT_EQ(asserts.count("src.get() != this"), 1);

    RawPtr src = makeRGBA8(3, 3);
    asserts.clear();
    EXPECT_TRUE(dst->copyFrom(src, Recti(1, 1, 3, 3), Vec2i(-1, 2), 0));
    EXPECT_EQ(asserts.count("(srcrect & math::Recti(0, 0, src->width(), src->height())) == srcrect"), 1);
    EXPECT_EQ(asserts.count("dstoffset.x >= 0 && dstoffset.y >= 0"), 1);
    EXPECT_EQ(asserts.count("dstoffset.y + srcrect.height() <= _height"), 1);
}

TEST_F(RawImageStorageTest, HandlerIsRegisteredAndNeverConvertsRawToRaw)
{
    AssertRecorder asserts;
    const ImageFormatInfo* info = getImageFormatInfo(oru::text::FastString(RawStorageTypeName));
    ASSERT_NE(info, nullptr);
    EXPECT_TRUE(info->handler->supportsReadBack());
    EXPECT_TRUE(info->handler->createStorage(Vec2i(2, 2), PfRGBA8, {}, ImageTileParams()).isNull());
    EXPECT_TRUE(info->handler->createFromRawStorage(makeRaw(2, 2), PfRGBA8, {}, ImageTileParams()).isNull());
    EXPECT_EQ(asserts.count("false"), 1);
}

namespace {

// Full scale of a sample type, as the conversions write it.
template <class T> bool isFullScale(T v)
{
    if constexpr (std::is_same_v<T, float>)
        return v == 1.0f;
    else if constexpr (std::is_same_v<T, Half>)
        return v.bits == 0x3C00;
    else
        return v == std::numeric_limits<T>::max();
}

template <std::uint32_t PF> void checkFormatView()
{
    RawPtr raw = makeRaw(3, 2);
    auto src = raw->getDataTargetRGBA8();
    for (int y = 0; y < 2; ++y)
        std::fill(src->line(y), src->line(y) + 12, std::uint8_t(255));
    src.reset();
    auto view = raw->getData<PF>();
    ASSERT_TRUE(view) << PF;
    EXPECT_EQ(view->width(), 3) << PF;
    EXPECT_EQ(view->height(), 2) << PF;
    // Red sits third in memory for BGRA.
    EXPECT_TRUE(isFullScale(view->pixelAt(2, 1)[PF == PfBGRA8 ? 2 : 0])) << PF;
    const std::uint64_t extra = PF == PfRGBA8 ? 0 : 6u * bytesPerPixel(PF);
    EXPECT_EQ(raw->memoryConsumption(), 6u * 4 + extra) << PF;
    EXPECT_EQ(raw->getCachedPixelFormat(), PF == PfRGBA8 ? PfInvalid : static_cast<PixelFormat>(PF)) << PF;
}

} // namespace

TEST_F(RawImageStorageTest, EveryFormatViewIsServedByConversion)
{
#define ORU_CHECK_FORMAT(name, T, C) checkFormatView<Pf##name>();
    ORU_RAW_IMAGE_FORMATS(ORU_CHECK_FORMAT)
#undef ORU_CHECK_FORMAT
}
