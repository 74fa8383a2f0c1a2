/*
 * Drives texture-backed image storages through the handler registered under
 * TextureStorageTypeName, on the renderer that the base fixture loads. Known pixels go from a raw
 * storage into a texture, may be copied between textures, and come back through readBack for a
 * byte comparison. Threads matter throughout: a worker's read-back is served while the GL thread
 * pumps the JobDispatcher, a storage released elsewhere waits in TextureStorageCollector, and
 * creating or copying off the GL thread is refused. The memory areas belong to a shared manager,
 * so consumption is compared with an earlier reading, not with a fixed number.
 */
#include "GpuTestSupport.h"

#include "gpu/RenderTarget.h"
#include "gpu/Texture.h"
#include "gpu/TextureImageStorage.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/TextureGL.h"
#include "imaging/ImageDataOps.h"
#include "imaging/ImageFormatRegistry.h"
#include "imaging/ImageStorageManager.h"
#include "imaging/RawImageStorage.h"
#include "thread/JobDispatcher.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace oru;
using namespace oru::gpu;
using imaging::ImageStorage;
using imaging::RawImageStorage;

namespace {

class TextureStorageTest : public test::LoadedRenderer
{
protected:
    void SetUp() override
    {
        // The manager is shared between tests, so an area is registered only when it is absent.
        // The sizes come to 1 GiB for area 1 and 512 MiB for area 2.
        auto* m = imaging::ImageStorageManager::instance();
        if (!m->hasMemoryArea(1))
            m->registerMemoryArea(1, 1ull << 30);
        if (!m->hasMemoryArea(2))
            m->registerMemoryArea(2, 512ull << 20);
        test::LoadedRenderer::SetUp();
    }
    void TearDown() override
    {
        // Unbinding needs a renderer, so it is skipped when there is none, and it has to come
        // before the base class tears the renderer down.
        if (renderer()) {
            FramebufferObject::unbind(FBO_Bind_Draw);
            FramebufferObject::unbind(FBO_Bind_Read);
        }
        test::LoadedRenderer::TearDown();
    }

    // Looks the handler up by name on each call and dereferences the result directly, so the
    // texture format must already be registered.
    static imaging::ImageStorageHandler* handler()
    {
        return imaging::getImageFormatInfo(text::FastString(imaging::TextureStorageTypeName))->handler;
    }

    // RGB16 pixels (x * 97 + c, y * 131 + c, (x ^ y) * 61 + c).
    static util::SharedPtr<RawImageStorage> rawRGB16(int w, int h)
    {
        auto raw = util::staticPointerCast<RawImageStorage>((new RawImageStorage(w, h, {}))->selfPointer());
        auto view = raw->getDataTargetRGB16();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint16_t* p = view->pixelAt(x, y);
                // Pixel (3, 2) becomes 291, 263, 63. Green passes 16 bits from y = 501 on, where
                // 65632 wraps to 96; that does no harm because the expected rows are read from
                // this same storage.
                p[0] = std::uint16_t(x * 97), p[1] = std::uint16_t(y * 131 + 1), p[2] = std::uint16_t((x ^ y) * 61 + 2);
            }
        return raw;
    }

    // Red and green hold the position itself, so below 256 pixels a side no two pixels are equal
    // and a shifted or mirrored copy shows up at once.
    static util::SharedPtr<RawImageStorage> rawRGBA8(int w, int h)
    {
        auto raw = util::staticPointerCast<RawImageStorage>((new RawImageStorage(w, h, {}))->selfPointer());
        auto view = raw->getDataTargetRGBA8();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = view->pixelAt(x, y);
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x + y), p[3] = 255;
            }
        return raw;
    }
};

TEST_F(TextureStorageTest, RawRGB16ReadBackFromAWorkerWhileTheGLThreadPumpsJobs)
{
    // This thread plays the GL thread. The dispatcher is a local that the storage class reaches
    // through a static setter, so it has to outlive the worker.
    thread::JobDispatcher dispatcher;
    dispatcher.setGLThread();
    TextureImageStorage::setJobDispatcher(&dispatcher);
    auto raw = rawRGB16(512, 512);
    ImageStorage::Ptr storage = handler()->createFromRawStorage(raw, imaging::PfRGB16, {}, {});
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->width(), 512);
    EXPECT_GT(storage->memoryConsumption(), 0u);

    std::atomic<bool> done{false};
    util::SharedPtr<RawImageStorage> back;
    std::thread worker([&] {
        // The result is stored before the flag is raised, so once the loop below sees the flag the
        // read-back has finished.
        back = storage->readBack(imaging::PfRGB16, {});
        done = true;
    });
    // Joining straight away would stop this thread from running the jobs that the worker's
    // read-back waits for, so it pumps until the flag is set.
    while (!done) {
        dispatcher.processGLJobs(0);
        std::this_thread::yield();
    }
    worker.join();
    // Detach the dispatcher before it goes out of scope, and only after the join, when the worker
    // can no longer post to it.
    TextureImageStorage::setJobDispatcher(nullptr);
    ASSERT_TRUE(back);
    auto want = raw->getDataRGB16();
    auto got = back->getDataRGB16();
    ASSERT_EQ(got->width(), 512);
    // Rows are compared one at a time, 512 * 3 channels * 2 bytes = 3072 bytes each, so nothing is
    // assumed about how lines follow each other in memory.
    for (int y = 0; y < 512; ++y)
        ASSERT_EQ(0, std::memcmp(got->line(y), want->line(y), 512 * 3 * 2)) << "row " << y;
}

TEST_F(TextureStorageTest, StoragesDroppedOffTheGLThreadWaitForTheCollection)
{
    ImageStorage::Ptr storage = handler()->createStorage({16, 16}, imaging::PfRGBA8, {}, {});
    ASSERT_TRUE(storage);
    auto* m = imaging::ImageStorageManager::instance();
    const std::uint64_t before = m->consumption(2);
    EXPECT_GT(before, 0u);
    // The lambda drops the only reference, so the storage dies on a thread without the GL context
    // and its texture has to be queued. The count of 1 below also relies on an empty queue at the
    // start.
    std::thread([&] { storage.reset(); }).join();
    EXPECT_EQ(TextureStorageCollector::entryCount(), 1u);
    EXPECT_LT(m->consumption(2), before); // its bytes left at hand-over
    TextureStorageCollector::collect();
    EXPECT_EQ(TextureStorageCollector::entryCount(), 0u);

    // Dropped on the GL thread: gone before the hand-over returns.
    storage = handler()->createStorage({16, 16}, imaging::PfRGBA8, {}, {});
    storage.reset();
    EXPECT_EQ(TextureStorageCollector::entryCount(), 0u);

    // Off the GL thread nothing is made.
    ImageStorage::Ptr off;
    std::thread([&] { off = handler()->createStorage({16, 16}, imaging::PfRGBA8, {}, {}); }).join();
    EXPECT_FALSE(off);
}

// Flag 2 mirrors in x, 4 in y, and 6 in both. Mirroring happens inside the copied rectangle, not
// across the whole storage.
TEST_F(TextureStorageTest, CopiesFromRawAndTextureStoragesMirrorByFlags)
{
    auto raw = rawRGBA8(8, 4);
    const math::Recti all(0, 0, 8, 4);
    for (unsigned flags : {0u, 2u, 4u, 6u}) {
        SCOPED_TRACE(flags);
        // From a raw storage, then from that texture storage into a third one.
        ImageStorage::Ptr a = handler()->createStorage({8, 4}, imaging::PfRGBA8, {}, {});
        ASSERT_TRUE(a->copyFrom(raw, all, {0, 0}, flags));
        ImageStorage::Ptr b = handler()->createStorage({10, 6}, imaging::PfRGBA8, {}, {});
        // The intersection is the full 8 x 4 source; placed at (2, 2) it fills columns 2 to 9 and
        // rows 2 to 5 of the 10 x 6 storage.
        ASSERT_TRUE(b->copyFrom(raw, math::Recti(0, 0, 10, 6) & math::Recti(0, 0, 8, 4), {2, 2}, 0));
        // This second copy covers columns 1 to 4 and rows 1 to 2, partly over the first one.
        ASSERT_TRUE(b->copyFrom(a, math::Recti(0, 0, 4, 2), {1, 1}, flags));
        auto av = a->readBack(imaging::PfRGBA8, {})->getDataRGBA8();
        auto bv = b->readBack(imaging::PfRGBA8, {})->getDataRGBA8();
        auto src = raw->getDataRGBA8();
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                // With flags 6, pixel (0, 0) must hold source pixel (7, 3).
                const int sx = flags & 2 ? 7 - x : x, sy = flags & 4 ? 3 - y : y;
                ASSERT_EQ(0, std::memcmp(av->pixelAt(x, y), src->pixelAt(sx, sy), 4)) << x << "," << y;
            }
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x) {
                // The mirror axis is that of the 4 x 2 rectangle. With flags 2, x = 0 reads column
                // 3 of the first texture, which is itself mirrored and holds raw column 4.
                const int sx = flags & 2 ? 3 - x : x, sy = flags & 4 ? 1 - y : y;
                ASSERT_EQ(0, std::memcmp(bv->pixelAt(1 + x, 1 + y), av->pixelAt(sx, sy), 4)) << x << "," << y;
            }
        // Outside the destination rectangle the earlier pixels stay.
        EXPECT_EQ(0, std::memcmp(bv->pixelAt(9, 5), src->pixelAt(7, 3), 4));
        // Column 5 lies just right of the second copy, so it still shows raw pixel (5 - 2, 2 - 2)
        // from the first.
        EXPECT_EQ(0, std::memcmp(bv->pixelAt(5, 2), src->pixelAt(3, 0), 4));
    }
}

TEST_F(TextureStorageTest, CopyRefusesWorkersAndUnknownSources)
{
    ImageStorage::Ptr a = handler()->createStorage({8, 4}, imaging::PfRGBA8, {}, {});
    auto raw = rawRGBA8(8, 4);
    // Starts as true so that the false below can only have come from copyFrom.
    bool answer = true;
    std::thread([&] { answer = a->copyFrom(raw, math::Recti(0, 0, 8, 4), {0, 0}, 0); }).join();
    EXPECT_FALSE(answer);

    // A storage that is neither raw nor texture-backed. Its size and format match the destination,
    // so a mismatch there cannot explain the refusal.
    struct Other : ImageStorage
    {
        Other() : ImageStorage({}) {}
        imaging::PixelFormat getCurrentPixelFormat() const override { return imaging::PfRGBA8; }
        std::int32_t width() const override { return 8; }
        std::int32_t height() const override { return 4; }
        std::uint64_t memoryConsumption() const override { return 0; }
        const char* storageTypeName() const override { return "Other"; }
    };
    ImageStorage::Ptr other(new Other);
    EXPECT_FALSE(a->copyFrom(other, math::Recti(0, 0, 8, 4), {0, 0}, 0));
}

TEST_F(TextureStorageTest, MipmappedParametersReplaceTheTargetAndReRegisterTheBytes)
{
    auto raw = rawRGBA8(16, 16);
    ImageStorage::Ptr s = handler()->createFromRawStorage(raw, imaging::PfRGBA8, {}, {});
    auto* t = static_cast<TextureImageStorage*>(s.get());
    auto oldTarget = t->target();
    const std::uint64_t plain = s->memoryConsumption();
    s->setParams(imaging::ImageTileParams(1, 1, 1));
    EXPECT_NE(t->target(), oldTarget);
    EXPECT_TRUE(t->target()->getDrawParameters().isMipmapped());
    // The mip levels are charged as three tenths extra in integer arithmetic: 1024 bytes would
    // become 13312 / 10 = 1331.
    EXPECT_EQ(s->memoryConsumption(), plain * 13 / 10);
    // Replacing the target must carry the pixels over, so one is compared with the raw source.
    auto back = s->readBack(imaging::PfRGBA8, {})->getDataRGBA8();
    EXPECT_EQ(0, std::memcmp(back->pixelAt(5, 9), raw->getDataRGBA8()->pixelAt(5, 9), 4));

    // New pixels, then an explicit refresh: the smallest level follows the new contents.
    auto white = rawRGBA8(16, 16);
    auto wv = white->getDataTargetRGBA8();
    for (int y = 0; y < 16; ++y)
        std::fill(wv->line(y), wv->line(y) + 16 * 4, std::uint8_t(255));
    ASSERT_TRUE(s->copyFrom(white, math::Recti(0, 0, 16, 16), {0, 0}, 0));
    s->refresh();
    auto* gl = static_cast<TextureGL*>(t->texture().get());
    gl->bind(0);
    std::uint8_t top[4] = {};
    // Level 4 of a 16 x 16 texture is a single pixel (16, 8, 4, 2, 1), so four bytes are enough.
    // Levels left over from the old pattern would give a red near 7, the mean of 0 to 15.
    glGetTexImage(GL_TEXTURE_2D, 4, GL_RGBA, GL_UNSIGNED_BYTE, top);
    glwBindTexture(0, GL_TEXTURE_2D, 0);
    EXPECT_EQ(top[0], 255);
}

TEST_F(TextureStorageTest, RegistrationHappensOncePerRegistry)
{
    EXPECT_TRUE(imaging::isImageFormatRegistered(text::FastString(imaging::TextureStorageTypeName)));
    EXPECT_TRUE(TextureStorageCollector::exists());
    // The recorder must exist before the call: registering a second time trips the collector's
    // single-instance assertion, which is the expected outcome here.
    test::AssertionRecorder asserts;
    registerTextureImageFormat();
    EXPECT_TRUE(asserts.saw("!_instance"));
}

} // namespace
