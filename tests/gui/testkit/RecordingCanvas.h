#pragma once
// A canvas that draws nothing and records every state change and drawing call as a line of text,
// in order, with rectangles in device coordinates where that helps ("fillRect 10,20,30,40 ..."),
// and keeps the geometry of every polygon primitive for checks that need numbers.

#include "gui/Canvas.h"

#include <string>
#include <vector>

namespace oru::gui::testkit {

class RecordingCanvas : public Canvas
{
public:
    explicit RecordingCanvas(GuiVec2 size = GuiVec2(1000, 1000));

    GuiVec2 size() const override { return _size; }
    void pushTransform(const GuiTransform& t) override;
    void popTransform() override;
    GuiTransform transform() const override { return _transform; }
    void clear(const ColorRGBAf& color) override;
    void setClipRect(const Recti& r) override;
    void fillRect(const GuiRect& r, const CornerColors& colors) override;
    void drawTriangles(const std::vector<int>& indices, const CanvasPoints& points,
                       const ColorRGBAf& color) override;
    void drawTile(const util::SharedPtr<imaging::ImageTile>& tile, const GuiRect& source, const GuiRect& target,
                  const CornerColors& colors, int filter) override;
    void drawPolygonOutline(const CanvasPoints& points, const LineStyle& style) override;
    void drawLine(const GuiVec2& from, const GuiVec2& to, const LineStyle& style) override;
    void drawTexturedPolygon(const CanvasPoints& points, const util::SharedPtr<imaging::Image>& image,
                             const GuiTransform& imageTransform, bool fastFallback,
                             const CanvasColors& pointColors) override;
    void doFillConvexPolygon(const CanvasPoints& points, const ColorRGBAf& color) override;

    // Adds a line of the test's own (style parts, widgets' paint calls).
    void note(const std::string& line) { ops.push_back(line); }
    // Lines that start with the prefix, in order.
    std::vector<std::string> opsStartingWith(const std::string& prefix) const;
    size_t transformDepth() const { return _stack.size(); }
    size_t clipDepth() const { return _clipStack.size(); }
    size_t colorFactorDepth() const { return _colorFactorStack.size(); }

    static std::string rectText(const GuiRect& r);
    static std::string rectText(const Recti& r);
    static std::string colorText(const ColorRGBAf& c);
    // "x,y x,y ..." of the points, mapped through the current transform.
    std::string pointsText(const CanvasPoints& points) const;

    // Every primitive's points and colours as drawn, for geometric checks.
    struct Shape
    {
        std::string kind; // "triangles", "texturedPolygon", "convexPolygon", "outline", "line"
        CanvasPoints points; // device coordinates
        CanvasColors colors; // per point, or one
        std::vector<int> indices;
        util::SharedPtr<imaging::Image> image;
        GuiTransform imageTransform;
    };
    std::vector<Shape> shapes;

    std::vector<std::string> ops;

private:
    GuiVec2 _size;
    GuiTransform _transform;
    std::vector<GuiTransform> _stack;
    size_t _knownClipDepth = 0;
};

} // namespace oru::gui::testkit
