// Render targets on a renderer without frame-buffer objects: the back-buffer method and the CPU
// fall-backs. The capability bits are read once per process, so this is a program of its own.

#include "gpu/GpuTestSupport.h"

#include "gpu/Drawer.h"
#include "gpu/RenderTarget.h"
#include "gpu/Texture.h"
#include "gpu/gl2/FramebufferObject.h"
#include "gpu/gl2/TextureTargetGL.h"
#include "imaging/ImagingException.h"
#include "support/TestLogWriter.h"

#include <gtest/gtest.h>

using namespace oru;
using namespace oru::gpu;
using imaging::ImageData;

namespace {

// Fixture that switches off frame-buffer objects on a loaded renderer, so that the tests take the
// other code paths even where the driver supports them.
class NoFboTest : public test::LoadedRenderer
{
protected:
    void SetUp() override
    {
        test::LoadedRenderer::SetUp();
        // The renderer must exist first, so this follows the base SetUp. It also has to precede
        // the first use of the bits, which are read once per process.
        gl().setSystemInfo(Renderer::FrameBufferObjectBit | Renderer::FBOReadback, false);
    }
    void TearDown() override
    {
        // The flag is shared by all targets; resetting it keeps a render left open by a failed
        // test from blocking the next one.
        TextureTargetGL::renderingFlag() = false;
        test::LoadedRenderer::TearDown();
    }

    // Fills the texture by direct upload, without rendering. Blue is 77 everywhere, which cannot
    // be mistaken for the pure blue quad drawn later.
    util::SharedPtr<TextureTarget> patternTarget(int w, int h)
    {
        auto t = gl().createTextureTarget(math::Vec2i(w, h), imaging::PfRGBA8, DrawParameters());
        auto img = ImageData<std::uint8_t, 4>::createShared(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                std::uint8_t* p = img->pixelAt(x, y);
                p[0] = std::uint8_t(x * 3), p[1] = std::uint8_t(y * 5), p[2] = 77, p[3] = 255;
            }
        t->texture()->uploadRGBA(img, math::Recti(0, 0, w, h), math::Vec2i(0, 0));
        return t;
    }
    static util::SharedPtr<ImageData<std::uint8_t, 4>> readAll(TextureTarget& t)
    {
        auto img = ImageData<std::uint8_t, 4>::createShared(t.size().x, t.size().y);
        t.readBack(img, math::Recti(t.size()));
        return img;
    }
};

TEST_F(NoFboTest, RenderingThroughTheBackBufferKeepsWhatIsNotDrawnOver)
{
    EXPECT_FALSE(FramebufferObject::bind(gl().createTexture({4, 4}, imaging::PfRGBA8, DrawParameters()),
                                         FBO_Bind_Draw));
    auto t = patternTarget(40, 30);
    // Snapshot taken before the render begins; pixels outside the quad are held against it
    // afterwards.
    auto before = readAll(*t);
    auto d = t->beginRender();
    d->fillQuad({Vec2d(0, 0), Vec2d(0, 10), Vec2d(10, 10), Vec2d(10, 0)}, Vec4f(0, 0, 1, 1), BlendCopy);
    t->endRender();
    auto after = readAll(*t);
    // The caller's y grows downwards: the quad covers the last ten rows of the texture.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            // The texture is 30 rows high, so the quad's y range 0 to 10 lands on rows 20 to 29.
            const bool covered = x < 10 && y >= 20;
            const std::uint8_t* p = after->pixelAt(x, y);
            if (covered)
                ASSERT_TRUE(p[0] == 0 && p[1] == 0 && p[2] == 255) << x << "," << y;
            else
                ASSERT_EQ(0, std::memcmp(p, before->pixelAt(x, y), 4)) << x << "," << y;
        }
}

TEST_F(NoFboTest, CopiesAndReadBacksFallBackToTheCpu)
{
    auto source = patternTarget(32, 16);
    auto dest = gl().createTextureTarget({20, 12}, imaging::PfRGBA8, DrawParameters());
    // Built from two corners, not from a size: (3, 2) to (19, 12) is 16 x 10 pixels. Placed at (2,
    // 1) it ends at (18, 11), inside the 20 x 12 destination.
    const math::Recti srcrect(math::Vec2i(3, 2), math::Vec2i(19, 12));
    gl().copyTextureTarget(dest, source, srcrect, math::Vec2i(2, 1));
    auto src = readAll(*source), got = readAll(*dest);
    for (int y = 0; y < 10; ++y)
        ASSERT_EQ(0, std::memcmp(got->pixelAt(2, 1 + y), src->pixelAt(3, 2 + y), 16 * 4)) << y;

    auto part = ImageData<std::uint8_t, 4>::createShared(5, 4);
    source->readBack(part, math::Recti(math::Vec2i(7, 6), math::Vec2i(12, 10)));
    EXPECT_EQ(0, std::memcmp(part->pixelAt(0, 0), src->pixelAt(7, 6), 4));
    // The far corner proves the size as well as the offset: (7 + 4, 6 + 3) is (11, 9), the last
    // pixel before the exclusive corner (12, 10).
    EXPECT_EQ(0, std::memcmp(part->pixelAt(4, 3), src->pixelAt(11, 9), 4));
}

TEST_F(NoFboTest, MultiTextureTargetsCannotRender)
{
    test::TestLogWriter log;
    auto target = gl().createMultiTextureTarget({gl().createTexture({4, 4}, imaging::PfRGBA8, DrawParameters()),
                                                 gl().createTexture({4, 4}, imaging::PfRGBA8, DrawParameters())});
    // Creating the target still succeeds; the refusal comes only when rendering begins.
    ASSERT_TRUE(target);
    try {
        target->beginRender();
        // Reached only if beginRender() returned normally, which is a failure here.
        FAIL() << "no exception";
    } catch (const imaging::ImagingException& e) {
        EXPECT_EQ(e.code(), 3);
    }
    EXPECT_EQ(log.countContaining("MultiTextureTargetGL::beginRender() FBO not supported!"), 1u);
    // The refused begin must not leave the shared rendering flag set, or later renders would find
    // one already open.
    EXPECT_FALSE(TextureTargetGL::isAnyRendering());
}

} // namespace
