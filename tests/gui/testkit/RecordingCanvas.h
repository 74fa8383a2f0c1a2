#pragma once
// A canvas that draws nothing and records every state change and drawing call as a line of text,
// in order, with rectangles in device coordinates where that helps ("fillRect 10,20,30,40 ...").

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
    void fillRect(const GuiRect& r, const ColorRGBAf& color) override;

    // Adds a line of the test's own (style parts, widgets' paint calls).
    void note(const std::string& line) { ops.push_back(line); }
    // Lines that start with the prefix, in order.
    std::vector<std::string> opsStartingWith(const std::string& prefix) const;
    size_t transformDepth() const { return _stack.size(); }
    size_t clipDepth() const { return _clipStack.size(); }
    size_t colorFactorDepth() const { return _colorFactorStack.size(); }

    static std::string rectText(const GuiRect& r);
    static std::string rectText(const Recti& r);

    std::vector<std::string> ops;

private:
    GuiVec2 _size;
    GuiTransform _transform;
    std::vector<GuiTransform> _stack;
    size_t _knownClipDepth = 0;
};

} // namespace oru::gui::testkit
