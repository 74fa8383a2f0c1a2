/*
 * Turns drawing calls into fixed-function OpenGL. The four draw methods take the same path:
 * asCopyWhereOpaque may simplify blending and colours, prepareArrays sets the state and points GL
 * at the caller's arrays, one GL call draws, and finishArrays puts the state back. GL reads the
 * arrays from client memory during the draw, so they need to live only until the method returns.
 * Viewport, projection and clip rectangle are set by their own methods and stay in force from one
 * draw to the next.
 */
#include "gpu/gl2/DrawerGL.h"

#include "assert/Assert.h"
#include "gpu/gl2/ShaderGL.h"
#include "gpu/gl2/TextureGL.h"
#include "gpu/gl2/glw.h"
#include "imaging/PixelFormat.h"

#include <GL/glew.h>

namespace oru::gpu {

namespace {

// Which client arrays this module has enabled; one GL thread, one current context.
bool s_vertexArray = false;
bool s_colorArray = false;
bool s_texCoordArray = false;

// Skips the GL call when the flag already has the wanted value. The flags start false, as the
// arrays do in a new context, and stay right only while other code leaves these three arrays
// alone.
void setClientArray(GLenum array, bool& flag, bool on)
{
    if (flag == on)
        return;
    if (on)
        glEnableClientState(array);
    else
        glDisableClientState(array);
    flag = on;
}

void setBlendColor(const Vec4f& c)
{
    if (GLEW_EXT_blend_color)
        glBlendColorEXT(c.x, c.y, c.z, c.w);
    else if (GLEW_ARB_imaging)
        glBlendColor(c.x, c.y, c.z, c.w);
    else
        ORU_ASSERT(false);
}

} // namespace

unsigned DrawerGL::glMode(int primitive)
{
    switch (primitive) {
    case PrimitivePoints:
        return GL_POINTS;
    case PrimitiveLines:
        return GL_LINES;
    case PrimitiveLineStrip:
        return GL_LINE_STRIP;
    case PrimitiveLineLoop:
        return GL_LINE_LOOP;
    case PrimitivePolygon:
        return GL_POLYGON;
    case PrimitiveTriangles:
        return GL_TRIANGLES;
    case PrimitiveTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case PrimitiveTriangleFan:
        return GL_TRIANGLE_FAN;
    case PrimitiveQuads:
        return GL_QUADS;
    default:
        ORU_ASSERT(0);
        return GL_POINTS;
    }
}

namespace {

// A source-over fill whose source is opaque everywhere (colours of alpha 1, a texture without alpha)
// leaves nothing of the destination: it is drawn as a copy, so the renderer need not read the frame
// back for blending (for a software renderer the larger part of a pixel's cost), and vertices that all
// share one colour give it as the constant colour instead of one to interpolate. Same pixels. Lines
// and points stay blended: smoothing gives their edges partial alpha.
DrawState asCopyWhereOpaque(PrimitiveType primitive, const Vec4f*& colors, int count, const DrawState& state)
{
    const bool fill = primitive == PrimitivePolygon || primitive == PrimitiveTriangles ||
                      primitive == PrimitiveTriangleStrip || primitive == PrimitiveTriangleFan ||
                      primitive == PrimitiveQuads;
    // The alpha a shader puts out cannot be known here, so such a draw keeps its blending.
    if (!fill || state.shaderPtr() || state.blendMode != BlendAlpha)
        return state;
    // Only a three-channel texture counts as having no alpha; with any other channel count the
    // draw stays blended.
    if (const Texture* texture = state.texturePtr();
        texture && RAW_PF_EXTRACT_NUM_CHANNELS(texture->pixelFormat()) != 3)
        return state;
    DrawState copy = state;
    if (colors) {
        if (count <= 0)
            return state;
        bool oneColour = true;
        // One vertex of alpha 0.99 keeps the whole draw as it was. Four vertices of (0.2, 0.4,
        // 0.6, 1) pass and also share one colour; if they differ in colour but all have alpha 1,
        // the draw becomes a copy and keeps its colour array.
        for (int i = 0; i < count; ++i) {
            if (colors[i].w != 1.0f)
                return state;
            oneColour = oneColour && colors[i].x == colors[0].x && colors[i].y == colors[0].y &&
                        colors[i].z == colors[0].z;
        }
        if (oneColour) {
            copy.color = colors[0];
            // This is a reference to the draw method's own pointer, so prepareArrays then sees no
            // colour array and the constant colour applies. The caller's array is not changed.
            colors = nullptr;
        }
    } else if (state.color.w != 1.0f) {
        return state;
    }
    // With a source alpha of 1, source-over comes to src * 1 + dst * 0, which is what BlendCopy
    // computes.
    copy.blendMode = BlendCopy;
    return copy;
}

} // namespace

void DrawerGL::applyBlendMode(int blendMode, const Vec4f& color)
{
    switch (blendMode) {
    case BlendConstantAlpha:
        setBlendColor(color);
        glwBlendFunc(GL_CONSTANT_ALPHA, GL_ONE_MINUS_CONSTANT_ALPHA);
        break;
    case BlendAlpha:
        // Alpha takes the source at full weight, so that coverage adds up: 0.5 over 0.5 gives 0.5
        // + 0.5 * 0.5 = 0.75, where GL_SRC_ALPHA would give 0.5.
        glwBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendPremultiplied:
        glwBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendAlphaInverseColor:
        glwBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendDarken:
        // Colour becomes dst * (1 - src), so 0.25 over 0.8 gives 0.6; the destination's alpha is
        // kept.
        glwBlendFuncSeparate(GL_ZERO, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE);
        break;
    case BlendConstantAlphaAdd:
        setBlendColor(color);
        glwBlendFuncSeparate(GL_CONSTANT_ALPHA, GL_ONE, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case BlendInvert:
        glwBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ZERO);
        break;
    case BlendMultiply:
        glwBlendFunc(GL_DST_COLOR, GL_ZERO);
        break;
    case BlendScreen:
        // Gives src * (1 - dst) + dst, so 0.5 over 0.5 is 0.75 and inputs up to 1 do not overflow.
        glwBlendFunc(GL_ONE_MINUS_DST_COLOR, GL_ONE);
        break;
    case BlendAdd:
        glwBlendFunc(GL_SRC_ALPHA, GL_ONE);
        break;
    case BlendAddColor:
        glwBlendFunc(GL_SRC_COLOR, GL_ONE);
        break;
    default: // BlendNone, BlendCopy and unknown codes
        glwBlendFunc(GL_ONE, GL_ZERO);
        break;
    }
}

void DrawerGL::beginRendering()
{
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // The scissor test limits glClear too, so a clip rectangle left from an earlier render would
    // keep clear from reaching the whole target.
    glwEnableScissorTest(false);
    _isRendering = true;
}

void DrawerGL::endRendering()
{
    _isRendering = false;
}

void DrawerGL::setClipRect(const math::Recti& rect)
{
    glwScissor(rect.xmin(), rect.ymin(), rect.width(), rect.height());
    glwEnableScissorTest(true);
}

void DrawerGL::clear(const Vec4f& color)
{
    glwClearColor(color.x, color.y, color.z, color.w);
    glClear(GL_COLOR_BUFFER_BIT);
}

void DrawerGL::setViewport(const math::Recti& rect)
{
    glwViewport(rect.xmin(), rect.ymin(), rect.width(), rect.height());
}

void DrawerGL::setProjection(float left, float right, float bottom, float top, float near, float far)
{
    // glOrtho multiplies the current matrix, hence the identity first. The matrix mode is left at
    // projection; beginRendering selects the modelview matrix itself.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(left, right, bottom, top, near, far);
}

void DrawerGL::readPixels(const math::Recti& rect, const util::SharedPtr<RGBAImage8>& image)
{
    if (!image)
        return;
    if (!ORU_VERIFY(image->width() >= rect.width() && image->height() >= rect.height()))
        return; // GL would write past the image
    // The pack settings are shared GL state; saving them here lets the pop below restore them for
    // other code.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // GL counts the row length in pixels and RGBA takes 4 bytes each, so a stride of 4160 becomes
    // 1040. An image larger than the rectangle keeps its remaining pixels.
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(image->stride() / 4));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_SKIP_ROWS, 0);
    glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
    glwReadPixels(rect.xmin(), rect.ymin(), rect.width(), rect.height(), GL_RGBA, GL_UNSIGNED_BYTE,
                  image->data());
    glPopClientAttrib();
}

void DrawerGL::applyState(const DrawState& state)
{
    // With a shader the state's own texture is not bound here. Without one, the texture goes to
    // unit 0, and the program and the other units are cleared so that nothing from an earlier
    // shader draw takes part.
    if (state.shaderPtr()) {
        auto* shader = dynamic_cast<ShaderGL*>(state.shaderPtr());
        if (shader)
            shader->bind();
        else
            ::oru::assertionFailed(ORU_ASSERT_TEXT(util::dynamic_ptr_cast<ShaderGL>(s.shader())));
    } else {
        glwUseProgram(0);
        glwUnbindTextures(1, kMaxTexUnits - 1);
        if (state.texturePtr()) {
            auto* texture = dynamic_cast<TextureGL*>(state.texturePtr());
            if (texture)
                texture->bind(0);
            else
                ::oru::assertionFailed(ORU_ASSERT_TEXT(util::dynamic_ptr_cast<TextureGL>(s.texture())));
        } else {
            glwUnbindTexture(0);
        }
    }
    const float color[4] = {state.color.x, state.color.y, state.color.z, state.color.w};
    // The colour serves twice: as the vertex colour when no colour array is enabled, and below as
    // the blend constant of the constant-alpha modes.
    glColor4fv(color);
    applyBlendMode(state.blendMode, state.color);
    glwLineWidth(static_cast<float>(state.lineWidth));
    glwLineStipple(state.stippleFactor, state.stipplePattern);
}

void DrawerGL::prepareArrays(PrimitiveType primitive, const Vec3f* vertices, const Vec4f* colors,
                             const DrawState& state, const float* texCoords, int components)
{
    ORU_ASSERT(_isRendering);
    const bool line =
        primitive == PrimitiveLines || primitive == PrimitiveLineStrip || primitive == PrimitiveLineLoop;
    // Set one way or the other on every draw, so smoothing for a line does not carry over to the
    // next fill.
    if (line && !state.shaderPtr())
        glEnable(GL_LINE_SMOOTH);
    else
        glDisable(GL_LINE_SMOOTH);
    applyState(state);
    setClientArray(GL_VERTEX_ARRAY, s_vertexArray, true);
    // Stride 0 means tightly packed, so Vec3f has to be exactly three floats; the colours and
    // texture coordinates below depend on the same layout.
    glVertexPointer(3, GL_FLOAT, 0, vertices);
    setClientArray(GL_COLOR_ARRAY, s_colorArray, colors != nullptr);
    if (colors)
        glColorPointer(4, GL_FLOAT, 0, colors);
    const bool useTexCoords = texCoords && (state.texturePtr() || state.shaderPtr());
    setClientArray(GL_TEXTURE_COORD_ARRAY, s_texCoordArray, useTexCoords);
    if (useTexCoords)
        glTexCoordPointer(components, GL_FLOAT, 0, texCoords);
}

void DrawerGL::finishArrays()
{
    setClientArray(GL_VERTEX_ARRAY, s_vertexArray, false);
    setClientArray(GL_COLOR_ARRAY, s_colorArray, false);
    setClientArray(GL_TEXTURE_COORD_ARRAY, s_texCoordArray, false);
    // GL leaves the current colour undefined after a draw with a colour array, so the arrays are
    // disabled first and the default state then sets the colour anew, along with program, textures
    // and blending.
    applyState(DrawState());
}

void DrawerGL::drawArrays4(PrimitiveType primitive, int count, const Vec3f* vertices, const Vec4f* texCoords,
                           const Vec4f* colors, const DrawState& state)
{
    const DrawState st = asCopyWhereOpaque(primitive, colors, count, state);
    prepareArrays(primitive, vertices, colors, st, reinterpret_cast<const float*>(texCoords), 4);
    glDrawArrays(glMode(primitive), 0, count);
    finishArrays();
}

void DrawerGL::drawArrays(PrimitiveType primitive, int count, const Vec3f* vertices, const Vec2f* texCoords,
                          const Vec4f* colors, const DrawState& state)
{
    const DrawState st = asCopyWhereOpaque(primitive, colors, count, state);
    prepareArrays(primitive, vertices, colors, st, reinterpret_cast<const float*>(texCoords), 2);
    glDrawArrays(glMode(primitive), 0, count);
    finishArrays();
}

void DrawerGL::drawElements4(PrimitiveType primitive, int indexCount, const std::uint32_t* indices, int vertexCount,
                             const Vec3f* vertices, const Vec4f* texCoords, const Vec4f* colors,
                             const DrawState& state)
{
    // vertexCount serves only this scan; GL is given indexCount. It has to cover the whole array,
    // since a translucent vertex beyond it would go unseen and be drawn as a copy.
    const DrawState st = asCopyWhereOpaque(primitive, colors, vertexCount, state);
    prepareArrays(primitive, vertices, colors, st, reinterpret_cast<const float*>(texCoords), 4);
    glDrawElements(glMode(primitive), indexCount, GL_UNSIGNED_INT, indices);
    finishArrays();
}

void DrawerGL::drawElements(PrimitiveType primitive, int indexCount, const std::uint32_t* indices, int vertexCount,
                            const Vec3f* vertices, const Vec2f* texCoords, const Vec4f* colors,
                            const DrawState& state)
{
    const DrawState st = asCopyWhereOpaque(primitive, colors, vertexCount, state);
    prepareArrays(primitive, vertices, colors, st, reinterpret_cast<const float*>(texCoords), 2);
    glDrawElements(glMode(primitive), indexCount, GL_UNSIGNED_INT, indices);
    finishArrays();
}

} // namespace oru::gpu
