#pragma once
// The OpenGL canvas: renders into a render target through the renderer's drawer. Geometry is mapped
// through the current transform on the CPU, so the drawer sees device pixels; clipping is the drawer's
// scissor; a batch drawer joins consecutive compatible primitives (glyph runs, tiles of one texture,
// colour quads) into single draw calls.

#include "gui/Canvas.h"

#include <vector>

namespace oru::gpu {
class BatchDrawer;
class Drawer;
class RenderTarget;
class Texture;
class DrawState;
} // namespace oru::gpu

namespace oru::gui {

class CanvasGPU : public Canvas
{
public:
    CanvasGPU();
    ~CanvasGPU() override;

    // Starts a frame on the target: its drawer, viewport, the whole target as clip, alpha blending.
    void beginRender(const util::SharedPtr<gpu::RenderTarget>& target);
    // Flushes and hands the target back (a window's framebuffer presents the frame).
    void endRender();
    // For a texture read back as an image with its first row at the top: y grows upward in texture
    // rows, so the projection and scissor are no longer flipped.
    void useTextureOrientation();
    // What was drawn into the target survives until the next frame.
    virtual bool keepsContents() const;

    void reset() override;
    GuiVec2 size() const override;
    TilePreparer tilePreparer() const override { return &uploadTileTexture; }
    // The tile's texture, made on the GL thread while a context is current; otherwise nothing.
    static void uploadTileTexture(const util::SharedPtr<imaging::ImageTile>& tile);
    void pushTransform(const GuiTransform& t) override;
    void popTransform() override;
    GuiTransform transform() const override;
    void clear(const ColorRGBAf& color) override;
    void setClipRect(const Recti& r) override;
    void setBlendMode(int mode) override;
    // Rows arrive as the drawer reads them, the lowest row of the target first (texture orientation
    // makes that the top row).
    void readPixels(const Recti& rect, const util::SharedPtr<RGBA8ImageData>& target) override;
    void drawTriangles(const std::vector<int>& indices, const CanvasPoints& points, const ColorRGBAf& color) override;
    void drawRect(const GuiRect& rect, const LineStyle& style) override;
    void drawTile(const util::SharedPtr<imaging::ImageTile>& tile, const GuiRect& source, const GuiRect& target,
                  const CornerColors& colors, int filter) override;
    void drawPolygonOutline(const CanvasPoints& points, const LineStyle& style) override;
    void drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style) override;
    void drawPolyline(const CanvasPoints& points, const LineStyle& style) override;
    void fillRect(const GuiRect& rect, const CornerColors& colors) override;
    void drawTexturedPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                             const GuiTransform& imageTransform, bool fastFallback,
                             const CanvasColors& pointColors) override;
    void doFillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color) override;

    const util::SharedPtr<gpu::RenderTarget>& target() const { return _target; }

private:
    void applyScissor(const Recti& r);
    gpu::DrawState makeDrawState(const util::SharedPtr<gpu::Texture>& texture, const ColorRGBAf& color) const;
    // Draws points of a piece with texture coordinates: p's texel is
    // inverse(imageTransform)(p - m) x imageSize - origin.
    void drawTexturedPiece(const CanvasPoints& points, const CanvasColors& colors,
                           const util::SharedPtr<gpu::Texture>& texture, const GuiTransform& inverseImage,
                           const GuiVec2& m, const GuiVec2& imageSize, const GuiVec2& origin);
    double lineWidth(const LineStyle& style) const { return style.width * resolutionScale(); }

    util::SharedPtr<gpu::RenderTarget> _target;
    util::SharedPtr<gpu::Drawer> _targetDrawer;
    util::SharedPtr<gpu::BatchDrawer> _batchDrawer;
    util::SharedPtr<gpu::Drawer> _drawer;
    GuiTransform _transform;
    std::vector<GuiTransform> _transformStack;
    int _height = 1;
    int _width = 1;
    bool _textureOrientation = false;
};

} // namespace oru::gui
