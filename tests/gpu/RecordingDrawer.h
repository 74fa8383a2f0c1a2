/*
 * Stores the calls it receives in a public vector, in order of arrival, instead of drawing. The
 * four vertex-array entries go through record, which copies the caller's arrays, so a test can
 * compare them after the caller's buffers are gone. The other overridden operations leave only
 * their name and drop their arguments.
 */
#pragma once
// A drawer that records the vertex-array calls it receives, for tests of what reaches a target.

#include "gpu/Drawer.h"

#include <string>
#include <vector>

namespace oru::test {

struct DrawCall
{
    DrawCall() = default;
    // Not explicit, so that push_back({"clear"}) can build an entry from a name alone. The
    // primitive then stays -1, which marks an operation without geometry.
    DrawCall(std::string op_, int primitive_ = -1) : op(std::move(op_)), primitive(primitive_) {}
    std::string op; // "arrays", "arrays4", "elements", "elements4", or a forwarded operation's name
    int primitive = -1;
    std::vector<gpu::Vec3f> vertices;
    // Empty when the call had no texture coordinates; colors and indices follow the same rule.
    std::vector<gpu::Vec4f> texCoords; // 2-component ones widened with z = 0, w = 1
    std::vector<gpu::Vec4f> colors;
    std::vector<std::uint32_t> indices;
    gpu::DrawState state;
};

class RecordingDrawer : public gpu::Drawer
{
public:
    std::vector<DrawCall> calls;

    // Leaves an entry of its own, so a test can tell whether a drawer in front of this one
    // forwards the end of rendering.
    void endRendering() override { calls.push_back({"endRendering"}); }
    void setClipRect(const math::Recti&) override { calls.push_back({"setClipRect"}); }
    void clear(const gpu::Vec4f&) override { calls.push_back({"clear"}); }
    void setViewport(const math::Recti&) override { calls.push_back({"setViewport"}); }
    void setProjection(float, float, float, float, float, float) override { calls.push_back({"setProjection"}); }
    void drawArrays4(gpu::PrimitiveType p, int count, const gpu::Vec3f* v, const gpu::Vec4f* tc,
                     const gpu::Vec4f* c, const gpu::DrawState& s) override
    {
        record("arrays4", p, 0, nullptr, count, v, tc, nullptr, c, s);
    }
    void drawArrays(gpu::PrimitiveType p, int count, const gpu::Vec3f* v, const gpu::Vec2f* tc,
                    const gpu::Vec4f* c, const gpu::DrawState& s) override
    {
        record("arrays", p, 0, nullptr, count, v, nullptr, tc, c, s);
    }
    void drawElements4(gpu::PrimitiveType p, int n, const std::uint32_t* idx, int count, const gpu::Vec3f* v,
                       const gpu::Vec4f* tc, const gpu::Vec4f* c, const gpu::DrawState& s) override
    {
        record("elements4", p, n, idx, count, v, tc, nullptr, c, s);
    }
    void drawElements(gpu::PrimitiveType p, int n, const std::uint32_t* idx, int count, const gpu::Vec3f* v,
                      const gpu::Vec2f* tc, const gpu::Vec4f* c, const gpu::DrawState& s) override
    {
        record("elements", p, n, idx, count, v, nullptr, tc, c, s);
    }

private:
    // v must point to count vertices, while the other arrays may be null. Callers pass at most one
    // of tc4 and tc2; with both, the two sets would end up one after the other in texCoords.
    void record(const char* op, int p, int n, const std::uint32_t* idx, int count, const gpu::Vec3f* v,
                const gpu::Vec4f* tc4, const gpu::Vec2f* tc2, const gpu::Vec4f* c, const gpu::DrawState& s)
    {
        DrawCall call(op, p);
        call.vertices.assign(v, v + count);
        for (int i = 0; tc4 && i < count; ++i)
            call.texCoords.push_back(tc4[i]);
        // Widening lets both kinds share one vector type: (0.5, 0.25) is stored as (0.5, 0.25, 0,
        // 1), the same as a projective coordinate with q = 1.
        for (int i = 0; tc2 && i < count; ++i)
            call.texCoords.push_back(gpu::Vec4f(tc2[i].x, tc2[i].y, 0, 1));
        if (c)
            call.colors.assign(c, c + count);
        // There are n indices, a number independent of the vertex count. They are kept as
        // received, so a test can see how they were rebased.
        if (idx)
            call.indices.assign(idx, idx + n);
        call.state = s;
        calls.push_back(call);
    }
};

} // namespace oru::test
