/*
 * Checks that pixels survive read-back and copying between textures, both through the frame buffer
 * and through a download of the texture. A computed pattern is uploaded to a target, read back or
 * copied, and compared with its formula or with the result of the other path. TearDown resets the
 * rendering flag, the defect switch and the framebuffer bindings, which are shared state that an
 * aborted test could leave set for the next one.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Texture.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/TextureTargetGL.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using namespace oru::gpu;
using imaging::Half;
using imaging::ImageData;

namespace {

// Channel c of pixel (x, y) of the 8-bit pattern.
int patternValue(int x, int y, int c)
{
    // Each channel depends on the position in its own way, so swapped rows, columns or channels
    // show up. Pixel (4, 2) gives 28, 10, 6 and 251. The first channel wraps at x = 37, where 259
    // becomes 3; the last one stays in range only while x is at most 255.
    const int v[4] = {x * 7 % 256, y * 5 % 256, (x ^ y) & 255, 255 - x};
    return v[c];
}

// Brings a channel value to the 0..1 scale so that one comparison serves four types: 51 in 8 bits
// and 13107 in 16 bits both give 0.2. Half and float already hold the value itself and are only
// widened.
template <class T> double toUnit(T v)
{
    if constexpr (std::is_same_v<T, std::uint8_t>)
        return v / 255.0;
    else if constexpr (std::is_same_v<T, std::uint16_t>)
        return v / 65535.0;
    else if constexpr (std::is_same_v<T, Half>)
        return imaging::halfToFloat(v);
    else
        return v;
}

class TextureCopyTest : public test::LoadedRenderer
{
protected:
    void TearDown() override
    {
        // A test that ends while a target is still rendering would otherwise leave this flag set
        // for later ones.
        TextureTargetGL::renderingFlag() = false;
        if (renderer()) {
            gl().setSystemInfo(Renderer::ReadPixelsDefect, false);
            FramebufferObject::unbind(FBO_Bind_Draw);
            FramebufferObject::unbind(FBO_Bind_Read);
        }
        // The resets above use the renderer, so they come before the base fixture's own clean-up.
        test::LoadedRenderer::TearDown();
    }

    // Fills a new target by uploading to its texture, so no drawing is involved. The source is
    // 8-bit RGBA whatever f is, and size.x must not exceed 256, or the pattern's last channel
    // would turn negative.
    util::SharedPtr<TextureTarget> patternTarget(math::Vec2i size, imaging::PixelFormat f = imaging::PfRGBA8)
    {
        auto t = gl().createTextureTarget(size, f, DrawParameters());
        auto img = ImageData<std::uint8_t, 4>::createShared(size.x, size.y);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                for (int c = 0; c < 4; ++c)
                    img->pixelAt(x, y)[c] = std::uint8_t(patternValue(x, y, c));
        t->texture()->uploadRGBA(img, math::Recti(0, 0, size.x, size.y), math::Vec2i(0, 0));
        return t;
    }

    // Reads `subrect` into an image of `dataSize` and checks every pixel it covers against the pattern.
    template <class T, int C, class Read>
    void checkReadBack(Read read, math::Vec2i dataSize, math::Recti subrect, bool bgra = false)
    {
        auto data = ImageData<T, C>::createShared(dataSize.x, dataSize.y);
        // Zeroes each row over its full stride, so that the untouched pixel looked at in the end
        // has a known value.
        for (int y = 0; y < dataSize.y; ++y)
            std::fill(data->line(y), data->line(y) + data->stride(), T{});
        read(data, subrect);
        // A Half has 11 significant bits, so its steps just below 1 are about 0.0005 and rounding
        // stays under 1e-3. The other types hold v / 255 much closer; 16 bits even hold it
        // exactly, as 65535 = 255 * 257.
        const double tol = std::is_same_v<T, Half> ? 1e-3 : 1e-6;
        for (int y = 0; y < subrect.height(); ++y)
            for (int x = 0; x < subrect.width(); ++x)
                for (int c = 0; c < C; ++c) {
                    // In BGRA data channel 0 is the pattern's channel 2 and the other way round,
                    // while green and alpha keep their places.
                    const int channel = bgra && c < 3 ? 2 - c : c;
                    // The image is filled from its own origin but the pattern is taken at the
                    // rectangle's offset: with xmin = 5, image column 0 must hold pattern column
                    // 5.
                    const double want = patternValue(x + subrect.xmin(), y + subrect.ymin(), channel) / 255.0;
                    const double got = toUnit(data->pixelAt(x, y)[c]);
                    // ASSERT leaves only this helper at the first wrong pixel, which spares a
                    // flood of messages; the calling test goes on with the next format.
                    ASSERT_NEAR(got, want, tol) << "pixel " << x << "," << y << " channel " << c;
                }
        // Outside the sub-rectangle's size nothing is written.
        if (dataSize.x > subrect.width()) {
            // For 40 pixels of data and a rectangle from 7 to 30 this is pixel 23, the first one
            // to the right of the copied row.
            EXPECT_EQ(toUnit(data->pixelAt(subrect.width(), 0)[0]), 0.0);
        }
    }

    // Images with one or three channels are compared with the leading channels of the pattern, so
    // a one-channel read-back has to deliver red and not a mix of the colours.
    void checkAllFormats(TextureTarget& t, math::Vec2i dataSize, math::Recti r)
    {
        checkReadBack<std::uint16_t, 4>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<float, 4>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<Half, 4>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<std::uint8_t, 4>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<std::uint8_t, 4>([&](auto d, auto s) { t.readBackBGRA(d, s); }, dataSize, r, true);
        checkReadBack<std::uint16_t, 3>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<float, 3>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<Half, 3>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<std::uint8_t, 3>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<float, 1>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<Half, 1>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<std::uint16_t, 1>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
        checkReadBack<std::uint8_t, 1>([&](auto d, auto s) { t.readBack(d, s); }, dataSize, r);
    }
};

TEST_F(TextureCopyTest, ReadBackOfASubRectangleInEveryFormatOnBothPaths)
{
    auto t = patternTarget({40, 24});
    for (bool download : {false, true}) {
        SCOPED_TRACE(download ? "download" : "frame buffer");
        // This switch selects the path: readBack downloads the texture when it is set and reads
        // the frame buffer when it is not.
        gl().setSystemInfo(Renderer::ReadPixelsDefect, download);
        checkAllFormats(*t, {40, 24}, math::Recti(0, 0, 40, 24));
        // Larger data than the rectangle, and data of exactly the texture's size with an offset rectangle.
        checkAllFormats(*t, {20, 12}, math::Recti(math::Vec2i(5, 3), math::Vec2i(15, 10)));
        checkAllFormats(*t, {40, 24}, math::Recti(math::Vec2i(7, 2), math::Vec2i(30, 20)));
        // A read-back must not leave its framebuffer bound, or later reads would come from it.
        EXPECT_FALSE(FramebufferObject::getBoundFBO(FBO_Bind_Read));
    }
}

TEST_F(TextureCopyTest, CopiesMatchOnTheGpuAndTheCpuPath)
{
    auto source = patternTarget({32, 16});
    // The maximum corner is exclusive, so this is 16 x 12 pixels. The last one copied, (19, 13),
    // lands at (3 + 15, 1 + 11) = (18, 12).
    const math::Recti srcrect(math::Vec2i(4, 2), math::Vec2i(20, 14));
    const math::Vec2i pos(3, 1);
    auto readAll = [](TextureTarget& t) {
        auto img = ImageData<std::uint8_t, 4>::createShared(t.size().x, t.size().y);
        t.readBack(img, math::Recti(t.size()));
        return img;
    };
    // Compares width * 4 bytes per row instead of the whole buffer, since a row's stride may
    // exceed its pixels. Both images must have the same size.
    auto same = [](const ImageData<std::uint8_t, 4>& a, const ImageData<std::uint8_t, 4>& b) {
        for (int y = 0; y < a.height(); ++y)
            if (std::memcmp(a.line(y), b.line(y), std::size_t(a.width()) * 4) != 0)
                return false;
        return true;
    };
    // Pull with the draw method; pull while rendering takes the CPU method.
    auto gpuPull = gl().createTextureTarget({24, 16}, imaging::PfRGBA8, DrawParameters());
    auto cpuPull = gl().createTextureTarget({24, 16}, imaging::PfRGBA8, DrawParameters());
    // Both targets are cleared, but only gpuPull ends its rendering here. cpuPull stays begun
    // until its copy is done; had it ended as well, both copies would take the same path and
    // comparing them would prove nothing.
    for (auto* t : {&gpuPull, &cpuPull}) {
        auto d = (*t)->beginRender();
        d->setViewport(math::Recti(0, 0, 24, 16));
        d->clear(Vec4f(0, 0, 0, 0));
        if (t == &gpuPull) {
            (*t)->endRender();
        }
    }
    gpuPull->copyFromTexture(source->texture(), srcrect, pos);
    cpuPull->copyFromTexture(source->texture(), srcrect, pos);
    cpuPull->endRender();
    auto a = readAll(*gpuPull), b = readAll(*cpuPull);
    EXPECT_TRUE(same(*a, *b));
    EXPECT_EQ(a->pixelAt(pos.x, pos.y)[0], patternValue(4, 2, 0));
    EXPECT_EQ(a->pixelAt(pos.x + 15, pos.y + 11)[1], patternValue(19, 13, 1));
    // The copy starts at (3, 1), so (0, 0) must still have the alpha of 0 from the clear.
    EXPECT_EQ(a->pixelAt(0, 0)[3], 0);

    // Push with the read method against the CPU copy of the same rectangle.
    auto pushed = gl().createTexture({24, 16}, imaging::PfRGBA8, DrawParameters());
    auto cpuPushed = gl().createTexture({24, 16}, imaging::PfRGBA8, DrawParameters());
    source->copyToTexture(pushed, srcrect, pos);
    ASSERT_TRUE(TextureTargetGL::cpuCopy(static_cast<TextureGL&>(*source->texture()), srcrect,
                                         static_cast<TextureGL&>(*cpuPushed), pos, imaging::PfRGBA8));
    auto c = readAll(*gl().createTextureTarget(pushed)), e = readAll(*gl().createTextureTarget(cpuPushed));
    // Only the copied rectangle is compared, 16 pixels of 4 bytes per row. Neither texture was
    // given any content before the copy, so the rest is undefined.
    for (int y = 0; y < srcrect.height(); ++y)
        EXPECT_EQ(0, std::memcmp(c->pixelAt(pos.x, pos.y + y), e->pixelAt(pos.x, pos.y + y), 16 * 4)) << y;
    EXPECT_EQ(c->pixelAt(pos.x, pos.y)[0], patternValue(4, 2, 0));

    // The renderer's copy between targets ends up the same.
    auto viaRenderer = gl().createTextureTarget({24, 16}, imaging::PfRGBA8, DrawParameters());
    gl().copyTextureTarget(viaRenderer, source, srcrect, pos);
    auto f = readAll(*viaRenderer);
    EXPECT_EQ(0, std::memcmp(f->pixelAt(pos.x, pos.y), a->pixelAt(pos.x, pos.y), 16 * 4));
}

TEST_F(TextureCopyTest, CpuCopyKeepsOneChannelTexturesExact)
{
    for (auto format : {imaging::PfRed8, imaging::PfRed16}) {
        SCOPED_TRACE(format);
        auto src = gl().createTexture({16, 8}, format, DrawParameters());
        auto dst = gl().createTexture({16, 8}, format, DrawParameters());
        // A renderer may hand back a texture of another format, for which exact values can't be
        // expected. The skip leaves the whole test, so a format later in the list is not tried
        // either.
        if (src->pixelFormat() != format)
            GTEST_SKIP() << "no one-channel textures here";
        auto img = ImageData<std::uint16_t, 1>::createShared(16, 8);
        // The values reach 15 * 4000 + 7 * 31 + 1 = 60218 and use the low byte too, so a copy that
        // passes through 8 bits is caught.
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                img->pixelAt(x, y)[0] = std::uint16_t(x * 4000 + y * 31 + 1);
        // An 8-bit texture can return only multiples of 257 unchanged. For x = 15, y = 7 the value
        // is 247 * 257 = 63479, which is stored as 247 and read back as 63479.
        if (format == imaging::PfRed8)
            for (int y = 0; y < 8; ++y)
                for (int x = 0; x < 16; ++x)
                    img->pixelAt(x, y)[0] = std::uint16_t((x * 16 + y) * 257);
        src->uploadRed(img, math::Recti(0, 0, 16, 8), math::Vec2i(0, 0));
        ASSERT_TRUE(TextureTargetGL::cpuCopy(static_cast<TextureGL&>(*src), math::Recti(0, 0, 16, 8),
                                             static_cast<TextureGL&>(*dst), math::Vec2i(0, 0), format));
        auto back = ImageData<std::uint16_t, 1>::createShared(16, 8);
        gl().createTextureTarget(dst)->readBack(back, math::Recti(0, 0, 16, 8));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 16; ++x)
                ASSERT_EQ(back->pixelAt(x, y)[0], img->pixelAt(x, y)[0]) << x << "," << y;
    }
}

TEST_F(TextureCopyTest, CopiesRefuseTexturesOfAnotherKind)
{
    test::AssertionRecorder asserts;
    auto t = patternTarget({8, 8});
    // Source and destination are the same RGBA8 texture; what does not fit is the requested
    // format, PfLum8. The copy has to assert and return false.
    EXPECT_FALSE(TextureTargetGL::cpuCopy(static_cast<TextureGL&>(*t->texture()), math::Recti(0, 0, 2, 2),
                                          static_cast<TextureGL&>(*t->texture()), math::Vec2i(0, 0),
                                          imaging::PfLum8));
    EXPECT_TRUE(asserts.saw("false"));
}

} // namespace
