/*
 * Checks how a texture cache hands out, keeps and deletes GL texture names. A helper requests a
 * name, the tests release it, and the free, used and byte counts then show whether it was kept for
 * reuse or deleted. Apart from the last test, which goes through the cache that TextureGL shares,
 * each test builds its own cache, so its counts start at zero.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/gl2/TextureCache.h"
#include "gpu/gl2/TextureGL.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

#include <new>
#include <thread>
#include <vector>

using namespace oru;
using namespace oru::gpu;

using TextureCacheTest = test::LoadedRenderer;

namespace {

const math::Vec2i k8(8, 8);

// The defaults describe an 8 x 8 RGBA8 texture of 256 bytes, the unit behind the byte counts in
// the tests.
std::uint32_t make(TextureCache& cache, math::Vec2i size = k8, bool mipmap = false, bool* created = nullptr,
                   imaging::PixelFormat format = imaging::PfRGBA8)
{
    return cache.CreateTexture(GL_TEXTURE_2D, size, format, mipmap, created);
}

} // namespace

TEST_F(TextureCacheTest, ReleasedTextureIsReusedOldestFirstOnlyForTheSameKind)
{
    TextureCache cache(1u << 30, 100);
    bool created = false;
    const std::uint32_t a = make(cache, k8, false, &created);
    EXPECT_TRUE(created);
    const std::uint32_t b = make(cache);
    cache.ReleaseTexture(a);
    cache.ReleaseTexture(b);
    EXPECT_EQ(make(cache, k8, false, &created), a);
    EXPECT_FALSE(created);
    EXPECT_EQ(make(cache), b);

    cache.ReleaseTexture(a);
    // The free texture a has the right size and format, but the mipmap flag differs, so it must
    // not be handed out. The next two requests vary size and format in the same way.
    const std::uint32_t mip = make(cache, k8, true, &created);
    EXPECT_TRUE(created);
    EXPECT_NE(mip, a);
    const std::uint32_t other = make(cache, math::Vec2i(8, 4), false, &created);
    EXPECT_TRUE(created);
    const std::uint32_t red = make(cache, k8, false, &created, imaging::PfRed8);
    EXPECT_TRUE(created);
    EXPECT_EQ(cache.free_count(), 1u);
    // Free and used textures both count: a and b take 256 each, the mipmapped one 3328 / 10 = 332
    // in integer division, then 128 and 64, which makes 1036.
    EXPECT_EQ(cache.total_bytes(), 2 * 256u + 256u * 13 / 10 + 128u + 64u);
    for (std::uint32_t id : {b, mip, other, red})
        cache.ReleaseTexture(id);
}

TEST_F(TextureCacheTest, EvictsOldestFreeTexturesBeyondTheCountAndTheByteLimit)
{
    TextureCache cache(1u << 30, 100);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 150; ++i)
        ids.push_back(make(cache));
    for (std::uint32_t id : ids)
        cache.ReleaseTexture(id);
    // Releasing does not apply the count limit, creating does. The 4 x 4 request matches none of
    // the 150, so it makes a new texture and the 50 released first are deleted.
    EXPECT_EQ(cache.free_count(), 150u);
    const std::uint32_t fresh = make(cache, math::Vec2i(4, 4));
    EXPECT_EQ(cache.free_count(), 100u);
    // The survivors are the newest: a matching request takes the oldest of them.
    EXPECT_EQ(make(cache), ids[50]);

    TextureCache tight(2 * 256, 100);
    const std::uint32_t x = make(tight), y = make(tight);
    tight.ReleaseTexture(x);
    // x is free but still counts towards the 512 bytes, so 128 more would make 640. Deleting x
    // leaves 384.
    const std::uint32_t z = make(tight, math::Vec2i(8, 4));
    EXPECT_EQ(tight.free_count(), 0u); // x had to go for z to fit
    EXPECT_EQ(tight.total_bytes(), 256u + 128u);
    tight.ReleaseTexture(y);
    tight.ReleaseTexture(z);
    cache.ReleaseTexture(fresh);
}

TEST_F(TextureCacheTest, SwitchedOffCacheDeletesAtRelease)
{
    TextureCache cache(1u << 30, 100);
    // The switch is static and outlives this cache, so it is turned on again at the end. EXPECT,
    // unlike ASSERT, lets a failing test still get there.
    Renderer::enableTextureCache(false);
    const std::uint32_t a = make(cache);
    cache.ReleaseTexture(a);
    EXPECT_EQ(cache.free_count(), 0u);
    EXPECT_EQ(cache.total_bytes(), 0u);
    Renderer::enableTextureCache(true);
}

TEST_F(TextureCacheTest, OversizedRequestFailsBeforeAnyNameIsMade)
{
    TextureCache cache(1u << 30, 100);
    test::TestLogWriter log;
    const int limit = gl().getMaxTextureSize().x;
    EXPECT_THROW(make(cache, math::Vec2i(limit * 2, 4)), std::bad_alloc);
    EXPECT_EQ(log.countContaining("Proxy texture test failed"), 1u);
    EXPECT_EQ(cache.used_count(), 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(TextureCacheTest, FlushAndFreeUnused)
{
    TextureCache cache(1u << 30, 100);
    test::TestLogWriter log;
    debug::setMinimumLogLevel(debug::LogTrace);
    const std::uint32_t kept = make(cache);
    EXPECT_FALSE(cache.FreeUnusedTextures());
    cache.Flush();
    EXPECT_EQ(log.countContaining("Texture cache: free 0, used 1"), 1u);
    cache.ReleaseTexture(kept);
    EXPECT_TRUE(cache.FreeUnusedTextures());
    EXPECT_EQ(cache.total_bytes(), 0u);
}

TEST_F(TextureCacheTest, NewHandlerFreesOnTheGLThreadOnly)
{
    test::TestLogWriter log;
    TextureGLNewHandler handler;
    {
        util::SharedPtr<Texture> t = gl().createTexture(k8, imaging::PfRGBA8, DrawParameters());
    }
    ASSERT_EQ(TextureGL::textureCache()->free_count(), 1u);

    bool threw = false;
    // The exception is caught inside the thread because one that leaves a thread function ends the
    // process. Reading threw only after join avoids a data race.
    std::thread worker([&] {
        try {
            handler.handle();
        } catch (const std::bad_alloc&) {
            threw = true;
        }
    });
    worker.join();
    EXPECT_TRUE(threw);
    EXPECT_EQ(log.countContaining("std::bad_alloc(): Invalid thread!"), 1u);
    EXPECT_EQ(TextureGL::textureCache()->free_count(), 1u);

    EXPECT_NO_THROW(handler.handle());
    EXPECT_EQ(TextureGL::textureCache()->free_count(), 0u);
    // With nothing left to free the handler has to throw, since operator new keeps calling its
    // handler until memory is found or an exception ends the loop.
    EXPECT_THROW(handler.handle(), std::bad_alloc);
    EXPECT_EQ(log.countContaining("std::bad_alloc(): Could not free any more memory!"), 1u);
}
