/*
 * Feeds a BatchDrawer with drawing calls and inspects what reaches the recording target behind it.
 * The tests cover how calls of equal state are merged, what forces pending geometry out, how
 * indices are rebased and how two states are compared. The recorded list shows when the batch
 * flushed as well as what it drew, and its order is the painting order that batching has to keep.
 */
#include "RecordingDrawer.h"

#include "gpu/BatchDrawer.h"
#include "gpu/Shader.h"
#include "util/AssertionRecorder.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace oru;
using namespace oru::gpu;

namespace {

// Gives the tests a shader object without a renderer. Only its identity counts here: the setters
// drop their values, and uniformIndex answers -1 for any name.
class NullShader : public Shader
{
public:
    std::string name() const override { return "null"; }
    int uniformIndex(const std::string&) const override { return -1; }
    void setSampler(int, util::SharedPtr<Texture>) override {}
    void setUniform(int, int, int, int, int) override {}
    void setUniform(int, int, int, int) override {}
    void setUniform(int, int, int) override {}
    void setUniform(int, int) override {}
    void setUniform(int, float, float, float, float) override {}
    void setUniform(int, float, float, float) override {}
    void setUniform(int, float, float) override {}
    void setUniform(int, float) override {}
};

class BatchDrawerTest : public ::testing::Test
{
protected:
    BatchDrawerTest() : target(new test::RecordingDrawer) { batch.setDrawer(target); }
    const std::vector<test::DrawCall>& calls() const { return target->calls; }
    // A unit square with its left edge at x, so quads at successive integers touch without
    // overlapping.
    static Quad quad(double x) { return {Vec2d(x, 0), Vec2d(x, 1), Vec2d(x + 1, 1), Vec2d(x + 1, 0)}; }

    // Declared before batch, so it is built first and destroyed last. The test keeps its own
    // reference in order to read the calls that the batch passes on.
    util::SharedPtr<test::RecordingDrawer> target;
    BatchDrawer batch;
};

TEST_F(BatchDrawerTest, EqualQuadsBecomeOneCall)
{
    batch.beginRendering();
    for (int i = 0; i < 3; ++i)
        batch.fillQuad(quad(i), Vec4f(1, 0, 0, 1), BlendAlpha);
    // While the state stays equal nothing may reach the target; the three quads wait for
    // endRendering.
    EXPECT_TRUE(calls().empty());
    batch.endRendering();
    // A count of 1 also shows that the batch keeps endRendering to itself, since the target would
    // have recorded it as a call of its own.
    ASSERT_EQ(calls().size(), 1u);
    EXPECT_EQ(calls()[0].op, "arrays");
    EXPECT_EQ(calls()[0].primitive, PrimitiveQuads);
    ASSERT_EQ(calls()[0].vertices.size(), 12u);
    // Each quad adds 4 vertices, so index 8 is the first corner of the third one, quad(2), at x =
    // 2.
    EXPECT_EQ(calls()[0].vertices[8], Vec3f(2, 0, 0));
}

TEST_F(BatchDrawerTest, FlushTriggersKeepTheOrderOfTheCalls)
{
    const Vec4f red(1, 0, 0, 1), blue(0, 0, 1, 1);
    const Vec3f v[4] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
    const Vec2f t2[4] = {};
    const Vec4f t4[4] = {};
    DrawState shaded(util::SharedPtr<Shader>(new NullShader), {}, red, BlendCopy, 1, 0, 0);

    batch.fillQuad(quad(0), red, BlendCopy);
    batch.fillQuad(quad(1), blue, BlendCopy);         // other colour
    batch.drawArrays(PrimitiveQuads, 4, v, t2, nullptr, DrawState()); // texture coordinates now
    batch.drawArrays4(PrimitiveQuads, 4, v, t4, nullptr, DrawState()); // other batch
    batch.drawArrays(PrimitiveQuads, 4, v, t2, nullptr, DrawState());
    // A clip rectangle must not affect geometry drawn before it, so the pending quad goes out
    // first: calls 4 and 5 are "arrays" and then "setClipRect".
    batch.setClipRect(math::Recti(0, 0, 1, 1));
    batch.drawArrays(PrimitiveQuads, 4, v, t2, nullptr, DrawState());
    // Six calls have arrived by now and one quad is still pending. The shaded call therefore adds
    // two, the pending quad and then itself.
    const std::size_t before = calls().size();
    batch.drawArrays(PrimitiveQuads, 4, v, nullptr, nullptr, shaded); // drawn before add returns
    ASSERT_EQ(calls().size(), before + 2);
    EXPECT_EQ(calls().back().state.shaderPtr(), shaded.shaderPtr());
    // Two equal strips still have to arrive as two calls. Joined into one vertex list, they would
    // gain a segment from the end of the first to the start of the second.
    batch.drawLineStrip({Vec2d(0, 0), Vec2d(1, 1)}, red, BlendCopy, 1, 0, 0);
    batch.drawLineStrip({Vec2d(0, 0), Vec2d(1, 1)}, red, BlendCopy, 1, 0, 0);
    batch.endRendering();

    const char* ops[] = {"arrays", "arrays", "arrays", "arrays4", "arrays", "setClipRect", "arrays", "arrays",
                         "arrays", "arrays"};
    ASSERT_EQ(calls().size(), std::size(ops));
    for (std::size_t i = 0; i < calls().size(); ++i)
        EXPECT_EQ(calls()[i].op, ops[i]) << i;
    EXPECT_EQ(calls()[0].state.color, red);
    EXPECT_EQ(calls()[1].state.color, blue);
    EXPECT_EQ(calls()[8].primitive, PrimitiveLineStrip);
    EXPECT_EQ(calls()[9].vertices.size(), 2u);
}

TEST_F(BatchDrawerTest, IndexedCallsAreRebasedAndSplitFromPlainOnes)
{
    const Vec3f v[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const std::uint32_t idx[6] = {0, 1, 2, 0, 2, 3};
    batch.drawElements(PrimitiveTriangles, 6, idx, 4, v, nullptr, nullptr, DrawState());
    // Indices of the second call move up by the 4 vertices already collected, so 0, 1, 2, 0, 2, 3
    // becomes 4, 5, 6, 4, 6, 7.
    batch.drawElements(PrimitiveTriangles, 6, idx, 4, v, nullptr, nullptr, DrawState());
    // Same primitive and state, but without indices, so it cannot join the indexed batch and the
    // target sees a second call.
    batch.drawArrays(PrimitiveTriangles, 3, v, nullptr, nullptr, DrawState());
    batch.flushAll();
    ASSERT_EQ(calls().size(), 2u);
    EXPECT_EQ(calls()[0].op, "elements");
    EXPECT_EQ(calls()[0].vertices.size(), 8u);
    const std::vector<std::uint32_t> want{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    EXPECT_EQ(calls()[0].indices, want);
    EXPECT_EQ(calls()[1].op, "arrays");
}

TEST_F(BatchDrawerTest, StatesCompareByObjectsAndNaNNeverDiffers)
{
    const float nan = std::nanf("");
    DrawState a, b;
    // NaN is unequal to itself, so a plain comparison would call these two states different and a
    // NaN colour would break up each batch.
    a.color = b.color = Vec4f(nan, 0, 0, 1);
    EXPECT_TRUE(BatchDrawer::sameState(a, b));
    // A real difference still counts: x stays NaN in both while y goes from 0 to 0.5.
    b.color.y = 0.5f;
    EXPECT_FALSE(BatchDrawer::sameState(a, b));
    // Copying a back leaves the stipple factor as the single difference; the same is done again
    // before the shader is changed.
    b = a;
    b.stippleFactor = 2;
    EXPECT_FALSE(BatchDrawer::sameState(a, b));
    b = a;
    b.setShader(util::SharedPtr<Shader>(new NullShader));
    EXPECT_FALSE(BatchDrawer::sameState(a, b));
}

TEST_F(BatchDrawerTest, BeginningWithLeftoversReports)
{
    test::AssertionRecorder asserts;
    // Drawn before beginRendering, so the quad is still pending when rendering begins.
    batch.fillQuad(quad(0), Vec4f(1, 1, 1, 1), BlendCopy);
    batch.beginRendering();
    // The recorder is asked for the text of the failed condition, so these strings have to follow
    // the wording of the assertions in BatchDrawer, member names included.
    EXPECT_TRUE(asserts.saw("_tex2dBatch._flushed && _tex4dBatch._flushed"));
    EXPECT_TRUE(asserts.saw("_tex2dBatch._points.empty() && _tex4dBatch._points.empty()"));
    batch.endRendering();
    EXPECT_EQ(calls().size(), 1u); // the leftover is still drawn
}

} // namespace
