#pragma once
// The style sheet read from "style.xml" and the files it includes: fonts, widget metrics, templates,
// parts with states and drawers, icons and colours, and the PNG images they name. Everything is
// loaded (fonts made, images decoded) by the constructor; afterwards the style is read-only.

#include "gui/Style.h"
#include "gui/StyleDrawer.h"
#include "xml/XmlDocument.h"

#include <map>
#include <vector>

namespace oru::gui {

using XmlNode = xml::XmlDocument::NodeIterator;
using ColorPtr = util::SharedPtr<ColorRGBAf>;
using ImagePtr = util::SharedPtr<imaging::Image>;
using DrawerPtr = util::SharedPtr<Drawer>;

class XmlStyle;

// Builds a drawer from its element; folder (with a trailing "/") resolves relative image names.
using DrawerParser = DrawerPtr (*)(const XmlNode& element, const text::FastString& folder, XmlStyle& style);

struct StyleFont
{
    text::FastString family;
    int size = 0;
    unsigned flags = 0;
    int leadingOffset = 0;
    util::SharedPtr<Font> font;
};

struct WidgetStyle
{
    text::FastString name;
    std::map<text::FastString, double> metrics;
    std::map<text::FastString, text::FastString> strings;
    std::map<text::FastString, Margins> margins;
};

struct StyleTemplate
{
    text::FastString folder;
    XmlNode element;
};

struct StyleState
{
    ColorPtr tint;
    std::vector<DrawerPtr> drawers;
};

struct StylePart
{
    text::FastString name;
    std::map<text::FastString, StyleState> states;
};

class XmlStyle : public Style
{
public:
    // Loads the style file and everything it includes; throws StyleException on any failure.
    explicit XmlStyle(const text::FastString& path);
    ~XmlStyle() override;

    static void setLanguage(const text::FastString& languageCode);
    static const text::FastString& language();
    static void setDrawRetinaError(bool on);
    static bool drawRetinaError();

    void drawPart(Canvas& canvas, const GuiRect& rect, const text::FastString& part, const text::FastString& state,
                  const text::FastString& text) override;
    GuiVec2 partSize(const text::FastString& part, const GuiVec2& available,
                     const text::FastString& text) const override;
    double metric(const text::FastString& widget, const text::FastString& key, double defaultValue) const override;
    Margins margins(const text::FastString& widget, const text::FastString& key,
                    const Margins& defaultValue) const override;
    text::FastString string(const text::FastString& widget, const text::FastString& key) const override;
    util::SharedPtr<Font> font(const text::FastString& name) const override;
    ImagePtr icon(const text::FastString& name) const override;
    math::Vec2i iconSize(const text::FastString& name) const override;
    void drawIcon(Canvas& canvas, const GuiVec2& position, const text::FastString& name) override;
    ColorRGBAf color(const text::FastString& name) const override;
    void setResolutionScale(double scale) override;
    double resolutionScale() const { return _resolutionScale; }

    StyleNameList widgetNames() const override;
    StyleNameList fontNames() const override;
    StyleNameList partNames() const override;
    StyleNameList imageNames() const override;
    StyleNameList iconNames() const override;
    StyleNameList colorNames() const override;

    // The icon's variant for the factor (exact, else factor 1); null and a warning when undefined.
    ImagePtr iconForScale(const text::FastString& name, double factor) const;
    // Every variant of the icon; empty when it is not defined (yet).
    ResourceMap<ImagePtr> iconVariants(const text::FastString& name) const;

    // The region subrect (xmin;ymin;xmax;ymax) of a PNG file, decoded once per path; all zeros give null.
    ImagePtr loadImage(const text::FastString& path, const math::Recti& subrect);
    // The shared object of a colour defined so far, else a new object of the literal r;g;b;a.
    ColorPtr resolveColor(const text::FastString& text) const;
    static bool hasAction(const XmlNode& element, const text::FastString& value);

    // Value syntax of the style files.
    static GuiRect parseRect(const text::FastString& text);
    static Margins parseMargins(const text::FastString& text);
    static ColorRGBAf parseColorValue(const text::FastString& text);
    // Truncated toward zero, clamped to the range of int.
    static int toPixel(double v);
    static math::Recti toPixelRect(const GuiRect& r);

private:
    void parseFile(const text::FastString& path);
    void parseFont(const XmlNode& element);
    void parseFontDefinition(const XmlNode& element, StyleFont font, const text::FastString& name);
    void parseWidget(const XmlNode& element);
    void parseTemplate(const XmlNode& element, const text::FastString& folder);
    void parsePart(const XmlNode& element, const text::FastString& folder);
    void parseStateContent(const XmlNode& element, const text::FastString& folder, const StylePart& part,
                           StyleState& state);
    void parseIcon(const XmlNode& element, const text::FastString& folder);
    void parseColor(const XmlNode& element);
    void parseInclude(const XmlNode& element, const text::FastString& folder);

    std::map<text::FastString, DrawerParser> _drawerParsers;
    std::map<text::FastString, WidgetStyle> _widgets;
    std::map<text::FastString, StyleTemplate> _templates;
    std::map<text::FastString, StylePart> _parts;
    std::map<text::FastString, ImagePtr> _images;
    std::map<text::FastString, ResourceMap<ImagePtr>> _icons;
    std::map<text::FastString, ColorPtr> _colors;
    double _resolutionScale = 1.0;
    std::map<text::FastString, StyleFont> _fonts;

    // Files being read and templates being expanded, outermost first: a cycle would never end.
    std::vector<text::FastString> _fileStack;
    std::vector<text::FastString> _templateStack;
};

} // namespace oru::gui
