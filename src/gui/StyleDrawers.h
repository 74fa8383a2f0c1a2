#pragma once
// The five drawers a style state is made of: frame images (xrect), text, coloured rectangles,
// icons and tiled patterns, each with the parser of its element in the style files.

#include "gui/StyleDrawer.h"
#include "gui/XRect.h"
#include "gui/XmlStyle.h"

#include <array>

namespace oru::gui {

struct XRectVariant
{
    XRect xrect;
    // Left, top, right, bottom: moved inward; negative values draw outside the part's rectangle.
    std::array<int, 4> offsets{};
};

class XRectDrawer : public Drawer
{
public:
    static DrawerPtr parse(const XmlNode& element, const text::FastString& folder, XmlStyle& style);
    void draw(Canvas& canvas, const DrawParams& params) const override;

    ResourceMap<XRectVariant> _xrectMap;
    // Read from the files but not drawn with: the state's tint colours the frame.
    ResourceMap<ColorPtr> _colorMap;
};

class TextDrawer : public Drawer
{
public:
    explicit TextDrawer(const Style& style) : _style(style) {}
    static DrawerPtr parse(const XmlNode& element, const text::FastString& folder, XmlStyle& style);
    void draw(Canvas& canvas, const DrawParams& params) const override;
    GuiVec2 sizeHint(const GuiVec2& available, const text::FastString& text) const override;

    // Not owned: the style owns its drawers.
    const Style& _style;
    text::FastString _fontName;
    ColorPtr _color;
    Margins _margin;
    int _flags = 0;
    int _wrapMode = 0;
};

class ColorDrawer : public Drawer
{
public:
    static DrawerPtr parse(const XmlNode& element, const text::FastString& folder, XmlStyle& style);
    void draw(Canvas& canvas, const DrawParams& params) const override;

    ColorPtr _color;
    double _cornerRadius = 0.0;
    int _outline = 0;
    Margins _margin;
};

class IconDrawer : public Drawer
{
public:
    static DrawerPtr parse(const XmlNode& element, const text::FastString& folder, XmlStyle& style);
    void draw(Canvas& canvas, const DrawParams& params) const override;
    GuiVec2 sizeHint(const GuiVec2& available, const text::FastString& text) const override;

    math::Vec2i _offset;
    int _position = 0;
    ResourceMap<ImagePtr> _iconMap;
    // Read from the files but not drawn with.
    ColorPtr _color;
};

class PatternDrawer : public Drawer
{
public:
    static DrawerPtr parse(const XmlNode& element, const text::FastString& folder, XmlStyle& style);
    void draw(Canvas& canvas, const DrawParams& params) const override;

    ResourceMap<ImagePtr> _patternMap;
};

// The wrap mode of its name ("WrapNone" 0 ... "WrapWordEllipsis" 7), -1 for an unknown name.
int wrapModeFromName(const text::FastString& name);

} // namespace oru::gui
