/*
 * Draws into texture, window and multi-texture targets on a loaded renderer and checks the pixels,
 * the framebuffer cache and the GL state left behind. The tests lean on static state: one
 * rendering flag for all targets, one framebuffer cache, and one tracked binding each for drawing
 * and reading. A pixel test runs in a fixed order: beginRender() hands out the drawer, then come
 * viewport, clear, draw calls and readPixels(), and endRender() closes the render before the next
 * target may begin. Misuse shows up either as an ImagingException or as a reported assertion, and
 * the tests tell the two apart.
 */
#include "gpu/GpuTestSupport.h"

#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Shader.h"
#include "gpu/Texture.h"
#include "gpu/gl2/DrawerGL.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/MultiTextureTargetGL.h"
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/TextureTargetGL.h"
#include "imaging/ImagingException.h"
#include "support/TestLogWriter.h"
#include "util/AssertionRecorder.h"

#include <GL/glew.h>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace render_target_gl_test {

namespace test = oru::test;
using namespace oru;
using namespace oru::gpu;
using imaging::ImageData;

namespace {

class RenderTargetTest : public test::LoadedRenderer
{
protected:
    // The rendering flag and the unbind switch are static, so a test that stops between
    // beginRender() and endRender() would make the next test's beginRender() throw. The base
    // teardown comes last because the unbinding belongs to the loaded renderer; it is skipped when
    // there is none.
    void TearDown() override
    {
        TextureTargetGL::renderingFlag() = false;
        if (renderer()) {
            FramebufferObject::unbind(FBO_Bind_Draw);
            FramebufferObject::unbind(FBO_Bind_Read);
        }
        TextureTargetGL::setUnbindFBOAfterRender(false);
        test::LoadedRenderer::TearDown();
    }

    util::SharedPtr<Texture> texture(math::Vec2i size, imaging::PixelFormat f = imaging::PfRGBA8)
    {
        return gl().createTexture(size, f, DrawParameters());
    }

    // Pixel (x, y) holds (x, y, x ^ y, 255 - x).
    static util::SharedPtr<ImageData<std::uint8_t, 4>> pattern(int w, int h)
    {
        auto img = ImageData<std::uint8_t, 4>::createShared(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = img->pixelAt(x, y);
                p[0] = std::uint8_t(x), p[1] = std::uint8_t(y), p[2] = std::uint8_t(x ^ y), p[3] = std::uint8_t(255 - x);
            }
        return img;
    }

    util::SharedPtr<TextureTarget> patternTarget(int w, int h)
    {
        auto t = gl().createTextureTarget(math::Vec2i(w, h), imaging::PfRGBA8, DrawParameters());
        t->texture()->uploadRGBA(pattern(w, h), math::Recti(0, 0, w, h), math::Vec2i(0, 0));
        return t;
    }

    // Callers give only the fragment body. The version line is a string of its own in front, since
    // GLSL wants #version before any other code. The vertex stage passes texture coordinate 0 on
    // and uses the fixed-function matrices, so vertices can be given in the drawer's coordinates.
    util::SharedPtr<Shader> shaderFromSource(const std::string& fragment)
    {
        return gl().createShaderFromSources(
            {"#version 110\n", fragment},
            {"#version 110\n", "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_Position = ftransform(); }"});
    }

    // Red goes into the lowest byte and alpha into the highest, whatever the byte order of the
    // machine. Opaque blue is therefore 0xFFFF0000 and opaque red 0xFF0000FF.
    static std::uint32_t pixel(const ImageData<std::uint8_t, 4>& img, int x, int y)
    {
        const std::uint8_t* p = img.pixelAt(x, y);
        return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
    }
    static std::uint32_t expected(int x, int y)
    {
        return std::uint32_t(x) | std::uint32_t(y) << 8 | std::uint32_t(x ^ y) << 16 | std::uint32_t(255 - x) << 24;
    }
};

// ---- frame-buffer objects

TEST_F(RenderTargetTest, FramebufferObjectsAreSharedByKey)
{
    // a and b agree in size and format, while c differs from them in format alone.
    auto a = texture({64, 32}), b = texture({64, 32}), c = texture({64, 32}, imaging::PfRGBA16F);
    auto fa = FramebufferObject::bind(a, FBO_Bind_Draw);
    ASSERT_TRUE(fa);
    EXPECT_EQ(fa->getAttachment(0), a);
    // b has the same key as a, so the same object comes back with b in slot 0 in place of a.
    auto fb = FramebufferObject::bind(b, FBO_Bind_Draw);
    EXPECT_EQ(fa, fb);
    EXPECT_EQ(fb->getAttachment(0), b);
    auto fc = FramebufferObject::bind(c, FBO_Bind_Draw);
    EXPECT_NE(fc, fa);
    // The binding point is part of the key too: the same texture bound for reading gets another
    // object.
    auto fr = FramebufferObject::bind(a, FBO_Bind_Read);
    EXPECT_NE(fr, fa);
    EXPECT_EQ(FramebufferObject::getBoundFBO(FBO_Bind_Read), fr);
    // Binding for reading has not displaced the draw binding, which still holds the last object
    // bound there.
    EXPECT_EQ(FramebufferObject::getBoundFBO(FBO_Bind_Draw), fc);
    fr->detach(0);
    fc->detach(0);
    fa->detach(0);
}

TEST_F(RenderTargetTest, FullCacheRecyclesTheLeastRecentNameButNeverABoundObject)
{
    // Entries left over from earlier work would count towards the limit and would be older than
    // the bound object, so the test starts from an empty cache.
    FramebufferObject::clearCache();
    auto bound = texture({4, 4});
    auto boundFbo = FramebufferObject::bind(bound, FBO_Bind_Draw); // the oldest entry
    std::vector<util::SharedPtr<FramebufferObject>> made{boundFbo};
    // The loop adds fourteen sizes, 9x8 to 22x8, to the 4x4 object. With distinct keys none of
    // them is a cache hit, and the cache ends up exactly full at fifteen.
    for (int i = 1; i < FramebufferObject::kCacheSize; ++i)
        made.push_back(FramebufferObject::get({8 + i, 8}, imaging::PfRGBA8, FBO_Bind_Draw, 1));
    EXPECT_EQ(FramebufferObject::cacheSize(), 15u);
    // A set drops duplicates, so fifteen entries mean that no two objects share a GL name.
    std::set<std::uint32_t> names;
    for (auto& f : made)
        names.insert(f->fbo());
    EXPECT_EQ(names.size(), 15u);

    // The bound one is touched first, so the second oldest gives its name away.
    const std::uint32_t recycled = made[1]->fbo();
    auto fresh = FramebufferObject::get({100, 100}, imaging::PfRGBA8, FBO_Bind_Draw, 1);
    EXPECT_EQ(fresh->fbo(), recycled);
    // The object that lost its name is still held by the test and answers 0 from now on.
    EXPECT_EQ(made[1]->fbo(), 0u);
    EXPECT_EQ(FramebufferObject::cacheSize(), 15u);
    EXPECT_NE(boundFbo->fbo(), 0u);
    // A lookup with the size, format and binding point of the bound texture, and one attachment,
    // finds the object that bind() made: both ways of asking use the same key.
    EXPECT_EQ(FramebufferObject::get({4, 4}, imaging::PfRGBA8, FBO_Bind_Draw, 1), boundFbo);

    FramebufferObject::clearCache();
    auto again = FramebufferObject::get({100, 100}, imaging::PfRGBA8, FBO_Bind_Draw, 1);
    // fresh is still held, so the new object cannot have been placed at its address and the
    // pointers differ for the right reason.
    EXPECT_NE(again, fresh);
    EXPECT_NE(again->fbo(), 0u);
    boundFbo->detach(0);
}

TEST_F(RenderTargetTest, AttachOfNothingDetachesAndEmptySlotsCostNoCall)
{
    auto t = texture({16, 16});
    auto fbo = FramebufferObject::bind(t, FBO_Bind_Draw);
    // A null texture empties the slot, just as detach() would.
    fbo->attach(nullptr, 0);
    EXPECT_FALSE(fbo->getAttachment(0));
    // Starting from -1 keeps a failed query, which writes nothing, from passing as the expected 0.
    GLint name = -1;
    // This asks GL itself, not the object's own record. The query goes to the framebuffer bound
    // for drawing, so fbo must still be bound here; name 0 means that nothing is attached.
    glGetFramebufferAttachmentParameterivEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT,
                                             GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT, &name);
    EXPECT_EQ(name, 0);
    test::AssertionRecorder asserts;
    // The slot is already empty, and a second detach must pass without a report.
    fbo->detach(0);
    EXPECT_EQ(asserts.count(), 0u);
}

TEST_F(RenderTargetTest, PauseEmptiesTheFramebufferCacheButKeepsTheBindings)
{
    auto t = texture({16, 16});
    auto fbo = FramebufferObject::bind(t, FBO_Bind_Draw);
    fbo->detach(0);
    EXPECT_GT(FramebufferObject::cacheSize(), 0u);
    ASSERT_TRUE(gl().pause());
    EXPECT_EQ(FramebufferObject::cacheSize(), 0u);
    // Cache and binding are separate: the entry is gone, yet the tracked binding still gives the
    // same object.
    EXPECT_EQ(FramebufferObject::getBoundFBO(FBO_Bind_Draw), fbo);
    ASSERT_TRUE(gl().resume());

    // A renderer loaded again starts without the bindings of the old context.
    t.reset(); // textures must not outlive their renderer
    fbo.reset();
    unloadRenderer();
    ASSERT_TRUE(loadRenderer(GLContextType()));
    EXPECT_FALSE(FramebufferObject::getBoundFBO(FBO_Bind_Draw));
    EXPECT_EQ(FramebufferObject::cacheSize(), 0u);
}

// ---- render targets

TEST_F(RenderTargetTest, OneRenderAtATimeAcrossAllTargets)
{
    test::AssertionRecorder asserts;
    test::TestLogWriter log;
    auto window = gl().createFramebufferTarget();
    auto a = gl().createTextureTarget({8, 8}, imaging::PfRGBA8, DrawParameters());
    window->beginRender();
    // The exception is caught by hand because its code and text are checked as well as its type.
    try {
        a->beginRender();
        FAIL() << "no exception";
    } catch (const imaging::ImagingException& e) {
        EXPECT_EQ(e.code(), 3);
        EXPECT_STREQ(e.what(), "TextureTargetGL::beginRender() call during another render operation!");
    }
    // The refused begin must not end the render of the window: the flag stays set until the
    // window's own endRender().
    EXPECT_TRUE(TextureTargetGL::isAnyRendering());
    EXPECT_EQ(log.countContaining("call during another render operation"), 1u);
    window->endRender();
    EXPECT_FALSE(TextureTargetGL::isAnyRendering());

    ASSERT_TRUE(a->beginRender());
    // A nested begin on the same target is refused in the same way and leaves the running render
    // as it was.
    EXPECT_THROW(a->beginRender(), imaging::ImagingException);
    EXPECT_TRUE(static_cast<TextureTargetGL&>(*a).isRendering());
    a->endRender();
    EXPECT_FALSE(TextureTargetGL::isAnyRendering());
    // Earlier reports are dropped so that the one looked for below can only come from the
    // unmatched endRender().
    asserts.clear();
    a->endRender(); // unmatched: only reported
    EXPECT_TRUE(asserts.saw("s_rendering && _isRendering"));
}

TEST_F(RenderTargetTest, OnlyTextureTargetsFollowTheOffscreenBit)
{
    auto t = gl().createTextureTarget({4, 4}, imaging::PfRGBA8, DrawParameters());
    auto window = gl().createFramebufferTarget();
    for (bool on : {true, false}) {
        // The bit changes after both targets were made, so a texture target has to look it up on
        // each call and not remember it from its creation.
        gl().setSystemInfo(Renderer::OffscreenRenderSupport, on);
        EXPECT_EQ(t->isOffscreen(), on);
        EXPECT_FALSE(window->isOffscreen());
    }
}

TEST_F(RenderTargetTest, ResizeKeepsOrReplacesTheTexture)
{
    // This target starts without a texture, and its first resize creates one in the RGBA8 format.
    TextureTargetGL bare;
    bare.resize({10, 6});
    ASSERT_TRUE(bare.texture());
    EXPECT_EQ(bare.texture()->pixelFormat(), imaging::PfRGBA8);
    // Format and filters are picked to differ from the RGBA8 of the bare target, so a resize that
    // fell back to defaults would be noticed.
    auto t = gl().createTextureTarget({8, 8}, imaging::PfRGBA16F, DrawParameters(MM_OFF, IM_NEAREST, IM_NEAREST));
    // Holding the old texture keeps its address taken and its properties readable after it has
    // been replaced.
    auto first = t->texture();
    t->resize({8, 8});
    EXPECT_EQ(t->texture(), first);
    // A change in width alone is enough to replace the texture, whereas the same size above kept
    // it.
    t->resize({9, 8});
    EXPECT_NE(t->texture(), first);
    EXPECT_EQ(t->size(), math::Vec2i(9, 8));
    // The comparison is with the old texture and not with PfRGBA16F, because the renderer may have
    // chosen another format for the request.
    EXPECT_EQ(t->texture()->pixelFormat(), first->pixelFormat());
    EXPECT_TRUE(t->getDrawParameters() == first->getDrawParameters());
}

TEST_F(RenderTargetTest, DrawAttachmentStaysOrGoesAfterRenderBySwitch)
{
    auto t = gl().createTextureTarget({8, 8}, imaging::PfRGBA8, DrawParameters());
    t->beginRender();
    t->endRender();
    auto fbo = FramebufferObject::getBoundFBO(FBO_Bind_Draw);
    ASSERT_TRUE(fbo);
    // With the switch off the object stays bound, but slot 0 is emptied so that the texture is no
    // longer attached.
    EXPECT_FALSE(fbo->getAttachment(0));

    TextureTargetGL::setUnbindFBOAfterRender(true);
    t->beginRender();
    t->endRender();
    EXPECT_FALSE(FramebufferObject::getBoundFBO(FBO_Bind_Draw));
}

TEST_F(RenderTargetTest, DrawerClearsAndReadsPixelsIntoAWiderImage)
{
    auto t = gl().createTextureTarget({16, 8}, imaging::PfRGBA8, DrawParameters());
    auto d = t->beginRender();
    d->setViewport(math::Recti(0, 0, 16, 8));
    d->clear(Vec4f(1, 0, 0, 1));
    // The quad covers x from 0 to 8 only, which leaves the right half in the red of the clear.
    d->fillQuad({Vec2d(0, 0), Vec2d(0, 8), Vec2d(8, 8), Vec2d(8, 0)}, Vec4f(0, 0, 1, 1), BlendCopy);
    // Row stride of 32 pixels: the right half of each row must stay untouched.
    auto image = ImageData<std::uint8_t, 4>::createOnBuffer(16, 8, new std::uint8_t[32 * 8 * 4], 32 * 4, true);
    // The fill value marks all 128 bytes of each row, padding included, so a write past pixel 15
    // can be seen.
    for (int y = 0; y < 8; ++y)
        std::fill(image->line(y), image->line(y) + 32 * 4, std::uint8_t(7));
    d->readPixels(math::Recti(0, 0, 16, 8), image);
    t->endRender();
    for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(pixel(*image, 3, y), 0xFFFF0000u) << y;  // blue
        EXPECT_EQ(pixel(*image, 12, y), 0xFF0000FFu) << y; // red
        // Byte 64 is the first one after the pixels and byte 127 the last of the row, so both ends
        // of the padding are checked.
        EXPECT_EQ(image->line(y)[16 * 4], 7);
        EXPECT_EQ(image->line(y)[32 * 4 - 1], 7);
    }
}

TEST_F(RenderTargetTest, BlendModesOfTheDrawer)
{
    // Modes that do not blend write red as 255 whatever the alpha; mode 13 is expected to behave
    // like them. The blending ones scale it: 0.25 * 255 = 63.75 gives 64, and 0.5 * 255 = 127.5
    // gives 128.
    struct Case
    {
        int mode;
        float alpha;
        std::uint8_t red; // over a black target, drawing red with the given alpha
    } cases[] = {{BlendNone, 0.25f, 255}, {BlendCopy, 0.25f, 255}, {13, 0.25f, 255}, {BlendConstantAlpha, 0.25f, 64},
                 {BlendAlpha, 0.5f, 128}, {BlendAdd, 0.5f, 128}};
    auto t = gl().createTextureTarget({4, 4}, imaging::PfRGBA8, DrawParameters());
    auto image = ImageData<std::uint8_t, 4>::createShared(4, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto d = t->beginRender();
        d->setViewport(math::Recti(0, 0, 4, 4));
        // On black the target adds nothing to the red channel, so the value read is the source's
        // share alone.
        d->clear(Vec4f(0, 0, 0, 0));
        d->fillQuad({Vec2d(0, 0), Vec2d(0, 4), Vec2d(4, 4), Vec2d(4, 0)}, Vec4f(1, 0, 0, c.alpha), c.mode);
        d->readPixels(math::Recti(0, 0, 4, 4), image);
        t->endRender();
        // One step either way allows for rounding, as 127.5 may end up as 127 or 128.
        EXPECT_NEAR(image->pixelAt(1, 1)[0], c.red, 1);
    }
    // After any draw call blending is off again.
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(RenderTargetTest, SourceOverGivesTheBlendedPixelsWhetherTheSourceIsOpaqueOrNot)
{
    // Opaque sources are drawn as copies; whatever shows through must still blend, and vertex colours
    // that differ must still be interpolated.
    auto rgb = texture({2, 2}, imaging::PfRGB8);
    auto rgbPixels = ImageData<std::uint8_t, 3>::createShared(2, 2);
    // The fill runs over 2 * 2 * 3 = 12 bytes in one go, which counts on the two rows lying back
    // to back.
    std::fill(rgbPixels->pixelAt(0, 0), rgbPixels->pixelAt(0, 0) + 2 * 2 * 3, std::uint8_t(200));
    rgb->uploadRGB(rgbPixels);
    auto rgba = texture({2, 2}, imaging::PfRGBA8);
    auto rgbaPixels = ImageData<std::uint8_t, 4>::createShared(2, 2);
    for (int i = 0; i < 4; ++i) {
        std::uint8_t* p = rgbaPixels->pixelAt(i % 2, i / 2);
        p[0] = 200, p[1] = 200, p[2] = 200, p[3] = 128;
    }
    rgba->uploadRGBA(rgbaPixels);

    const Vec4f red(1, 0, 0, 1), green(0, 1, 0, 1), halfRed(1, 0, 0, 0.5f), grey(0.3f, 0.3f, 0.3f, 1);
    // Channel k of pixel (x, y) of the read image.
    using Pixels = ImageData<std::uint8_t, 4>;
    const auto at = [](const Pixels& img, int x, int y, int k) { return int(img.pixelAt(x, y)[k]); };
    // Each case sets either a texture or vertex colours and brings its own check, since some
    // expect exact pixels and others only a gradient.
    struct Case
    {
        const char* what;
        util::SharedPtr<Texture> tex;
        std::vector<Vec4f> colours; // per vertex; empty: the state's colour, white
        std::function<void(const Pixels&)> check;
    } cases[] = {
        {"opaque colour", {}, {red, red, red, red},
         [&](const Pixels& img) { EXPECT_EQ(pixel(img, 3, 4), 0xFF0000FFu); }},
        {"opaque grey", {}, {grey, grey, grey, grey},
         [&](const Pixels& img) {
             // 0.3 * 255 is 76.5, so both 76 and 77 pass. Blue must equal red: any of the blue
             // background shining through would raise it.
             EXPECT_NEAR(at(img, 3, 4, 0), 0.3 * 255, 1.0);
             EXPECT_EQ(at(img, 3, 4, 2), at(img, 3, 4, 0));
             EXPECT_EQ(at(img, 3, 4, 3), 255);
         }},
        {"one translucent corner", {}, {halfRed, red, red, red},
         [&](const Pixels& img) {
             // Blue shows through, most at that corner (rows are read from the bottom).
             EXPECT_GT(at(img, 0, 7, 2), 100);
             EXPECT_LT(at(img, 7, 0, 2), 16);
         }},
        {"two colours", {}, {red, red, green, green},
         [&](const Pixels& img) {
             // The first two vertices lie at x = 0 and the last two at x = 8. The centre of column
             // 1 is at 1.5 / 8, which leaves about 81 percent red; column 6 mirrors that with
             // green. A copy that took one colour for the whole quad would fail here.
             EXPECT_GT(at(img, 1, 4, 0), 128);
             EXPECT_GT(at(img, 6, 4, 1), 128);
             EXPECT_LT(at(img, 6, 4, 0), 128);
         }},
        {"opaque texture", rgb, {}, [&](const Pixels& img) { EXPECT_EQ(pixel(img, 3, 4), 0xFFC8C8C8u); }},
        {"texture with alpha", rgba, {},
         [&](const Pixels& img) {
             // 200 at alpha 128 over blue.
             EXPECT_NEAR(at(img, 3, 4, 0), 100, 2);
             EXPECT_NEAR(at(img, 3, 4, 2), 227, 2);
         }},
    };
    auto t = gl().createTextureTarget({8, 8}, imaging::PfRGBA8, DrawParameters());
    auto image = Pixels::createShared(8, 8);
    // The corners run around the square, as a triangle fan needs, and uv follows the same order.
    const Vec3f quad[4] = {{0, 0, 0}, {0, 8, 0}, {8, 8, 0}, {8, 0, 0}};
    const Vec2f uv[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto d = t->beginRender();
        d->setViewport(math::Recti(0, 0, 8, 8));
        // Blue is the background because the sources are red, green or grey: blue beyond the
        // source's own share must come from below.
        d->clear(Vec4f(0, 0, 1, 1));
        d->drawArrays(PrimitiveTriangleFan, 4, quad, c.tex ? uv : nullptr,
                      c.colours.empty() ? nullptr : c.colours.data(),
                      DrawState({}, c.tex, Vec4f(1, 1, 1, 1), BlendAlpha, 1, 0, 0));
        d->readPixels(math::Recti(0, 0, 8, 8), image);
        t->endRender();
        c.check(*image);
    }
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(RenderTargetTest, LinesAreSmoothedOnlyWithoutAShader)
{
    auto t = gl().createTextureTarget({4, 4}, imaging::PfRGBA8, DrawParameters());
    auto d = t->beginRender();
    auto shader = shaderFromSource("void main() { gl_FragColor = vec4(1.0); }");
    ASSERT_TRUE(shader);
    // The smoothing switch stays as the last call left it.
    d->drawLine(Vec2d(0, 0), Vec2d(4, 4), Vec4f(1, 1, 1, 1), BlendCopy, 1, 0, 0);
    EXPECT_TRUE(glIsEnabled(GL_LINE_SMOOTH));
    // No vertices are passed, so nothing is drawn, but the call still sets the smoothing switch
    // for its shader.
    d->drawArrays(PrimitiveLines, 0, nullptr, nullptr, nullptr, DrawState(shader, {}, Vec4f(1, 1, 1, 1), 1, 1, 0, 0));
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    // The line turns smoothing on again, so that the check after the triangles sees them turn it
    // off.
    d->drawLine(Vec2d(0, 0), Vec2d(4, 4), Vec4f(1, 1, 1, 1), BlendCopy, 1, 0, 0);
    d->fillTriangleFan({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}}, Vec4f(1, 1, 1, 1), BlendCopy);
    EXPECT_FALSE(glIsEnabled(GL_LINE_SMOOTH));
    t->endRender();
    gl().clearShaderCache();
}

TEST_F(RenderTargetTest, MultiTextureTargetWritesEveryOutput)
{
    auto a = texture({8, 4}), b = texture({8, 4});
    auto target = gl().createMultiTextureTarget({a, b});
    ASSERT_TRUE(target);
    EXPECT_TRUE(target->isOffscreen());
    test::AssertionRecorder asserts;
    target->resize({2, 2});
    // The size is that of the textures; the resize to 2x2 has no effect on it.
    EXPECT_EQ(target->size(), math::Vec2i(8, 4));
    // The outputs get different colours, so swapped attachments or one output written twice would
    // show up in the read-back.
    auto shader = shaderFromSource(
        "void main() { gl_FragData[0] = vec4(1.0, 0.0, 0.0, 1.0); gl_FragData[1] = vec4(0.0, 1.0, 0.0, 1.0); }");
    ASSERT_TRUE(shader);
    auto d = target->beginRender();
    EXPECT_THROW(target->beginRender(), imaging::ImagingException);
    d->setViewport(math::Recti(0, 0, 8, 4));
    const Vec3f v[4] = {{0, 0, 0}, {0, 4, 0}, {8, 4, 0}, {8, 0, 0}};
    d->drawQuad(v, nullptr, DrawState(shader, {}, Vec4f(1, 1, 1, 1), BlendCopy, 1, 0, 0));
    target->endRender();
    // The unbind switch is off here, so a draw object is still bound and can be asked; its second
    // slot must be empty as well.
    EXPECT_FALSE(FramebufferObject::getBoundFBO(FBO_Bind_Draw)->getAttachment(1));
    // Each texture is wrapped in a target of its own to read it back separately.
    auto ra = gl().createTextureTarget(a), rb = gl().createTextureTarget(b);
    auto image = ImageData<std::uint8_t, 4>::createShared(8, 4);
    ra->readBack(image, math::Recti(0, 0, 8, 4));
    EXPECT_EQ(pixel(*image, 5, 2), 0xFF0000FFu);
    rb->readBack(image, math::Recti(0, 0, 8, 4));
    EXPECT_EQ(pixel(*image, 5, 2), 0xFF00FF00u);
    gl().clearShaderCache();


    asserts.clear();
    // A single texture breaks the rule of at least two, which is reported and not thrown.
    MultiTextureTargetGL one({a});
    EXPECT_TRUE(asserts.saw("_targets.size() > 1"));
    asserts.clear();
    // The first two textures are both 8x4. The 4x4 and the 2x2 one differ from that and are
    // reported once each, hence two reports.
    MultiTextureTargetGL uneven({a, b, texture({4, 4}), texture({2, 2})});
    EXPECT_EQ(asserts.countOf("\"MultiTextureTargetGL: all targets should be of same size!\""), 2u);
}

} // namespace

} // namespace render_target_gl_test
