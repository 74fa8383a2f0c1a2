/*
 * Turns elements of the style files into drawers and draws them. Each parse walks the attributes
 * of its element, throws StyleException for one it does not know, and fills a drawer that draw and
 * sizeHint then only read. Frames, icons and patterns may come in several densities, kept in maps
 * keyed by factor, from which draw picks one through selectForScale. An exact match is drawn in
 * device pixels inside a DevicePixelFrame, the factor 1 picture in canvas units. A map therefore
 * needs a factor 1 entry, or drawing at a scale without a variant of its own throws.
 */
#include "gui/StyleDrawers.h"
#include "gui/ImageVariantAttributes.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/Canvas.h"
#include "gui/Font.h"
#include "gui/TextLayout.h"
#include "imaging/Image.h"
#include "text/Parse.h"

#include <cmath>

namespace oru::gui {

using text::FastString;

namespace {

const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

// The colour of an element that names none; each call makes a new object, so drawers do not share
// it.
ColorPtr opaqueBlack() { return ColorPtr(new ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f)); }

// Multiplies alpha too: a half transparent colour (0.5) under a half transparent tint (0.5) ends
// at 0.25. A white tint changes nothing.
ColorRGBAf times(const ColorRGBAf& a, const ColorRGBAf& b)
{
    return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a);
}

CornerColors allCorners(const ColorRGBAf& c) { return CornerColors{c, c, c, c}; }

// The rectangle is only a carrier for four numbers here: its min corner holds left and top, its
// max corner right and bottom.
Margins marginsOfRect(const GuiRect& r) { return Margins{r.xmin(), r.ymin(), r.xmax(), r.ymax()}; }

// Margins 4, 2, 6, 3 (left, top, right, bottom) turn (0, 0)-(100, 40) into (4, 2)-(94, 37).
// Negative margins enlarge the rectangle.
GuiRect inset(const GuiRect& r, const Margins& m)
{
    return GuiRect(GuiVec2(r.xmin() + m.left, r.ymin() + m.top), GuiVec2(r.xmax() - m.right, r.ymax() - m.bottom));
}

// Same order as marginsOfRect: left, top, right, bottom.
std::array<int, 4> intsOfRect(const GuiRect& r)
{
    return {XmlStyle::toPixel(r.xmin()), XmlStyle::toPixel(r.ymin()), XmlStyle::toPixel(r.xmax()),
            XmlStyle::toPixel(r.ymax())};
}

// Each child element is one variant; an element without children is its own only variant.
template <class F> void forEachVariant(const XmlNode& element, F&& f)
{
    XmlNode child = element.firstChild();
    // A default-constructed node marks the end of the children. Once there is a child, the element
    // itself is not passed to f, so attributes on it count only where a parser reads them
    // separately, as the icon parser does with the name.
    if (child == XmlNode()) {
        f(element);
        return;
    }
    for (; child != XmlNode(); ++child)
        f(child);
}

// An unknown word yields 0 and so adds no flag, whereas an unknown wrap mode makes the text parser
// throw.
int alignmentWord(const FastString& word)
{
    if (word == "left")
        return AlignLeft;
    if (word == "right")
        return AlignRight;
    if (word == "center")
        return AlignHCenter;
    if (word == "top")
        return AlignTop;
    if (word == "bottom")
        return AlignBottom;
    if (word == "middle")
        return AlignVCenter;
    return 0;
}

} // namespace

int wrapModeFromName(const FastString& name)
{
    // The position in this table is the mode number that goes on to drawText and layoutText, so
    // the order must not change, and the loop bound below must match the number of names.
    static const char* const names[] = {"WrapNone",          "WrapChar",          "WrapWord",
                                        "WrapFrontEllipsis", "WrapBackEllipsis",  "WrapCenterEllipsis",
                                        "WrapPathEllipsis",  "WrapWordEllipsis"};
    for (int i = 0; i < 8; ++i)
        if (name == names[i])
            return i;
    return -1;
}

// --- xrect -----------------------------------------------------------------------------------------

DrawerPtr XRectDrawer::parse(const XmlNode& element, const FastString& folder, XmlStyle& style)
{
    util::SharedPtr<XRectDrawer> drawer(new XRectDrawer());
    forEachVariant(element, [&](const XmlNode& v) {
        FastString path;
        bool hasImg = false;
        double factor = 1.0;
        math::Recti subrect;
        std::array<int, 4> border{};
        bool hasBorder = false;
        std::array<int, 4> offsets{};
        ColorPtr color = opaqueBlack();
        for (xml::AttributeIterator a = v.firstAttribute(); a.valid(); ++a) {
            const FastString key = a.name();
            if (key == "img") {
                path = folder + a.value();
                hasImg = true;
            } else if (key == "factor") {
                factor = text::toDouble(a.value(), 0);
            } else if (key == "subrect") {
                subrect = XmlStyle::toPixelRect(XmlStyle::parseRect(a.value()));
            } else if (key == "border") {
                border = intsOfRect(XmlStyle::parseRect(a.value()));
                hasBorder = true;
            } else if (key == "offsets") {
                offsets = intsOfRect(XmlStyle::parseRect(a.value()));
            } else if (key == "color") {
                color = style.resolveColor(a.value());
            } else {
                throw StyleException("Invalid attribute in xrect.");
            }
        }
        if (!hasImg && subrect == math::Recti())
            throw StyleException("Invalid xrect format.");
        // The first variant of a factor wins. The return leaves only the lambda, so the remaining
        // variants are still read.
        if (drawer->_xrectMap.count(factor))
            return;
        const ImagePtr region = style.loadImage(path, subrect);
        const double w = subrect.width(), h = subrect.height();
        const GuiRect outer(GuiVec2(0.0, 0.0), GuiVec2(w, h));
        // Border holds distances from the four edges: 4, 5, 6, 7 in a 30 x 20 picture leaves the
        // inner rectangle (4, 5)-(24, 13). Without a border the inner rectangle equals the outer
        // one.
        const GuiRect inner = hasBorder ? GuiRect(GuiVec2(border[0], border[1]), GuiVec2(w - border[2], h - border[3]))
                                        : outer;
        XRectVariant variant;
        if (region)
            variant.xrect = XRect(region, outer, inner, true);
        variant.offsets = offsets;
        // Stored even when no picture was loaded, so that selectForScale still finds the factor;
        // the frame is then a default XRect.
        drawer->_xrectMap[factor] = variant;
        drawer->_colorMap[factor] = color;
    });
    return drawer;
}

void XRectDrawer::draw(Canvas& canvas, const DrawParams& params) const
{
    const ScaleChoice<XRectVariant> choice = selectForScale(_xrectMap, canvas.resolutionScale());
    const std::array<int, 4>& o = choice.resource->offsets;
    const GuiRect& p = params.rect;
    // Offsets are in canvas units and must be applied before the frame maps the corners. A left
    // edge at 10 with offset 3 gives 13, which an exact variant at scale 2 draws at device pixel
    // 26.
    GuiVec2 mins(p.xmin() + o[0], p.ymin() + o[1]);
    GuiVec2 maxs(p.xmax() - o[2], p.ymax() - o[3]);
    canvas.pushColorFactor(params.tint);
    {
        // This block ends before the tint is popped, because the highlight may have pushed a
        // colour factor on top of it and the factors have to come off in reverse order.
        DevicePixelFrame frame(canvas, choice.exact);
        mins = frame.map(mins);
        maxs = frame.map(maxs);
        // Asks for factor 2 whatever the current scale, so a gap shows up on a standard display as
        // well.
        RetinaErrorHighlight highlight(canvas, !_xrectMap.count(2.0));
        choice.resource->xrect.draw(canvas, GuiRect(mins, maxs), 1.0, false);
    }
    canvas.popColorFactor();
}

// --- text ------------------------------------------------------------------------------------------

DrawerPtr TextDrawer::parse(const XmlNode& element, const FastString&, XmlStyle& style)
{
    // The drawer keeps a reference to the style and looks its font up by name on each use. The
    // style must therefore outlive the drawer, and the font need not exist yet while this element
    // is parsed.
    util::SharedPtr<TextDrawer> drawer(new TextDrawer(style));
    drawer->_color = opaqueBlack();
    FastString flags;
    for (xml::AttributeIterator a = element.firstAttribute(); a.valid(); ++a) {
        const FastString key = a.name();
        if (key == "font") {
            drawer->_fontName = a.value();
        } else if (key == "flags") {
            flags = a.value();
        } else if (key == "color") {
            drawer->_color = style.resolveColor(a.value());
        } else if (key == "margin") {
            drawer->_margin = marginsOfRect(XmlStyle::parseRect(a.value()));
        } else if (key == "wrapmode") {
            drawer->_wrapMode = wrapModeFromName(a.value());
            if (drawer->_wrapMode < 0)
                throw StyleException("Unknown text wrap mode: " + a.value().toStdString());
        } else {
            throw StyleException("Unknown attribute in 'text': " + key.toStdString());
        }
    }
    // The font is the one attribute that text cannot do without; an empty value counts as missing.
    if (drawer->_fontName.empty())
        throw StyleException("No font identifier given.");
    // The words combine, so "right;middle" gives AlignRight together with AlignVCenter.
    for (const FastString& word : text::split(flags, ";"))
        drawer->_flags |= alignmentWord(word);
    return drawer;
}

void TextDrawer::draw(Canvas& canvas, const DrawParams& params) const
{
    if (params.text.empty())
        return;
    const util::SharedPtr<Font> font = _style.font(_fontName);
    // A font the style does not define draws nothing.
    if (!font)
        return;
    TextStyle style;
    style.font = font;
    // The tint goes straight into the text colour, so no colour factor is pushed here.
    style.color = times(*_color, params.tint);
    style.alignment = unsigned(_flags);
    canvas.drawText(inset(params.rect, _margin), params.text, style, _wrapMode);
}

GuiVec2 TextDrawer::sizeHint(const GuiVec2& available, const FastString& text) const
{
    const util::SharedPtr<Font> font = _style.font(_fontName);
    if (!font)
        return GuiVec2(0.0, 0.0);
    const TextStyle style(font, *_color, unsigned(_flags));
    std::vector<TextLine> lines;
    // Lays the text out from the origin within the available size, using the same flags and wrap
    // mode as draw, so the line breaks follow the available width.
    layoutText(GuiRect(GuiVec2(0.0, 0.0), available), text, style, _wrapMode, lines);
    if (lines.empty())
        return GuiVec2(0.0, 0.0);
    double width = 0.0;
    for (const TextLine& line : lines)
        width = std::max(width, line.first.width());
    // The widest line sets the width; the height runs from the top of the first line to the bottom
    // of the last. Both are rounded up so that no fraction is lost: 41.2 becomes 42.
    return GuiVec2(std::ceil(width), std::ceil(lines.back().first.ymax() - lines.front().first.ymin()));
}

// --- colorrect -------------------------------------------------------------------------------------

DrawerPtr ColorDrawer::parse(const XmlNode& element, const FastString&, XmlStyle& style)
{
    util::SharedPtr<ColorDrawer> drawer(new ColorDrawer());
    drawer->_color = opaqueBlack();
    for (xml::AttributeIterator a = element.firstAttribute(); a.valid(); ++a) {
        const FastString key = a.name();
        if (key == "color")
            drawer->_color = style.resolveColor(a.value());
        else if (key == "cornerradius")
            drawer->_cornerRadius = a.toDouble();
        else if (key == "outline")
            drawer->_outline = a.toInt();
        else if (key == "margin")
            drawer->_margin = marginsOfRect(XmlStyle::parseRect(a.value()));
        else
            throw StyleException("Invalid attribute in 'ColorRect': " + key.toStdString());
    }
    return drawer;
}

void ColorDrawer::draw(Canvas& canvas, const DrawParams& params) const
{
    const GuiRect r = inset(params.rect, _margin);
    const ColorRGBAf c = times(*_color, params.tint);
    // A non-zero outline is the line width and replaces the fill: outline 2 with radius 0 draws a
    // plain frame 2 wide, outline 0 with radius 5 a filled rounded rectangle.
    if (_outline != 0) {
        LineStyle line;
        line.color = c;
        line.width = double(_outline);
        if (_cornerRadius > 0.0)
            canvas.drawRoundedRect(r, _cornerRadius, line);
        else
            canvas.drawRect(r, line);
    } else if (_cornerRadius > 0.0) {
        canvas.doFillRoundedRect(r, _cornerRadius, c);
    } else {
        canvas.fillRect(r, allCorners(c));
    }
}

// --- icon ------------------------------------------------------------------------------------------

DrawerPtr IconDrawer::parse(const XmlNode& element, const FastString& folder, XmlStyle& style)
{
    util::SharedPtr<IconDrawer> drawer(new IconDrawer());
    drawer->_color = opaqueBlack();
    FastString name;
    const xml::AttributeIterator nameAttr = element.attribute("name");
    if (nameAttr.valid())
        name = nameAttr.value();
    // Pictures the style already holds under this name take precedence. The variants below are
    // then read only for their other attributes, such as position and offset.
    drawer->_iconMap = style.iconVariants(name);
    const bool fromStyle = !drawer->_iconMap.empty();

    forEachVariant(element, [&](const XmlNode& v) {
        FastString variantName = name;
        ImageVariantAttributes variant;
        for (xml::AttributeIterator a = v.firstAttribute(); a.valid(); ++a) {
            const FastString key = a.name();
            // The shared picture attributes are offered first; whatever take does not accept is
            // checked against the icon's own.
            if (variant.take(key, a.value())) {
                continue;
            } else if (key == "name") {
                variantName = a.value();
            } else if (key == "pos") {
                const std::list<FastString> items = text::split(a.value(), ";");
                if (items.size() != 4)
                    throw StyleException("invalid pos format");
                auto it = items.begin();
                const FastString h = *it++;
                const FastString vert = *it++;
                // The two low bits hold the horizontal choice, the next two the vertical one.
                // "right;bottom;5;3" gives 2 + 8 = 10 and the offset (5, 3). An unknown word adds
                // no bits, and draw treats zero like center.
                drawer->_position |= h == "left" ? 1 : h == "right" ? 2 : h == "center" ? 3 : 0;
                drawer->_position |= vert == "top" ? 4 : vert == "bottom" ? 8 : vert == "center" ? 12 : 0;
                // Read in a statement of its own because the order in which arguments are
                // evaluated is not fixed, and x has to be taken from the list before y.
                const int x = text::toInt(*it++);
                drawer->_offset = math::Vec2i(x, text::toInt(*it));
            } else if (key == "color") {
                drawer->_color = style.resolveColor(a.value());
            } else {
                throw StyleException("Invalid attribute in icon." + key.toStdString());
            }
        }
        // Comes after the attribute loop, so position and offset take effect even when the picture
        // is not needed. For a repeated factor the first picture stays.
        if (fromStyle || drawer->_iconMap.count(variant.factor))
            return;
        ImagePtr image;
        // The style's icon for this factor is tried first, and a picture file is loaded only if
        // there is none. The variant must then name an image or a subrect.
        if (!variantName.empty())
            image = style.iconForScale(variantName, variant.factor);
        if (!image) {
            if (!variant.hasImg && variant.subrect == math::Recti())
                throw StyleException("Invalid icon format for icon: " + variantName.toStdString());
            image = style.loadImage(folder + variant.img, variant.subrect);
        }
        drawer->_iconMap[variant.factor] = image;
    });
    return drawer;
}

void IconDrawer::draw(Canvas& canvas, const DrawParams& params) const
{
    const ScaleChoice<ImagePtr> choice = selectForScale(_iconMap, canvas.resolutionScale());
    const ImagePtr& image = *choice.resource;
    // An entry may hold a null picture, which draws nothing. Leaving here, before the tint is
    // pushed, keeps the colour stack balanced.
    if (!image)
        return;
    const math::Vec2i size = image->size();
    const GuiRect& r = params.rect;
    canvas.pushColorFactor(params.tint);
    DevicePixelFrame frame(canvas, choice.exact);
    // Dividing by s turns picture pixels into canvas units: 32 pixels of an exact picture at scale
    // 2 cover 16 units. For a factor 1 fallback s is (1, 1).
    const GuiVec2 s = frame.scale();

    double ax = 0.0, ay = 0.0;
    int signX = 1, signY = 1;
    switch (_position & 3) {
    case 1:
        break;
    case 2:
        // In a rectangle 100.5 wide, those 16 units leave 100 - 16 = 84 to the left of the icon.
        // The sign flips so that a positive offset moves the icon inward from the right edge.
        ax = std::trunc(std::trunc(r.width()) - size.x / s.x);
        signX = -1;
        break;
    default:
        // Handles both center and no given position; in the same example the icon starts at 84 *
        // 0.5 = 42.
        ax = std::trunc((std::trunc(r.width()) - size.x / s.x) * 0.5);
    }
    switch (_position & 12) {
    case 4:
        break;
    case 8:
        ay = std::trunc(std::trunc(r.height()) - size.y / s.y);
        signY = -1;
        break;
    default:
        ay = std::trunc((std::trunc(r.height()) - size.y / s.y) * 0.5);
    }
    // Rounds the corner to the nearest whole unit, halves upward: 10.5 becomes 11 and -10.5
    // becomes -10.
    const GuiVec2 b(std::floor(r.xmin() + 0.5), std::floor(r.ymin() + 0.5));
    // With the corner at 10, right alignment and offset 5, x is 10 - 5 + 84 = 89.
    GuiVec2 p(b.x + signX * _offset.x + ax, b.y + signY * _offset.y + ay);
    if (frame.active()) {
        // Whole units need not be whole device pixels: 89 at scale 1.5 is 133.5 and is cut to 133,
        // so an exact picture starts on a pixel boundary.
        p = frame.map(p);
        p = GuiVec2(std::trunc(p.x), std::trunc(p.y));
    }
    {
        RetinaErrorHighlight highlight(canvas, !_iconMap.count(2.0));
        canvas.drawImageTiles(image, GuiRect(p, GuiVec2(p.x + size.x, p.y + size.y)), false, allCorners(kWhite), 1);
    }
    frame.release();
    canvas.popColorFactor();
}

GuiVec2 IconDrawer::sizeHint(const GuiVec2&, const FastString&) const
{
    ORU_ASSERT(_iconMap.size());
    const auto iconIt = _iconMap.find(1.0);
    ORU_ASSERT(iconIt != _iconMap.end());
    // Layout works in canvas units, so the hint relies on the factor 1 picture whatever the
    // current scale. Without that entry it throws.
    if (iconIt == _iconMap.end())
        throw StyleException("Icon drawer does not have Icon Image");
    const math::Vec2i size = iconIt->second ? iconIt->second->size() : math::Vec2i(0, 0);
    // Includes the offset: a 16 x 16 icon moved by (5, 3) asks for 21 x 19. A null picture counts
    // as 0 x 0.
    return GuiVec2(size.x + _offset.x, size.y + _offset.y);
}

// --- pattern ---------------------------------------------------------------------------------------

DrawerPtr PatternDrawer::parse(const XmlNode& element, const FastString& folder, XmlStyle& style)
{
    util::SharedPtr<PatternDrawer> drawer(new PatternDrawer());
    forEachVariant(element, [&](const XmlNode& v) {
        FastString file;
        FastString iconName;
        bool hasIcon = false;
        math::Recti subrect;
        double factor = 1.0;
        for (xml::AttributeIterator a = v.firstAttribute(); a.valid(); ++a) {
            const FastString key = a.name();
            if (key == "img") {
                file = a.value();
            } else if (key == "subrect") {
                subrect = XmlStyle::toPixelRect(XmlStyle::parseRect(a.value()));
            } else if (key == "icon") {
                iconName = a.value();
                hasIcon = true;
            } else if (key == "factor") {
                factor = text::toDouble(a.value(), 0);
            } else {
                throw StyleException("Invalid attribute in xrect.");
            }
        }
        ImagePtr img;
        // An icon name takes precedence over img, and any subrect is then ignored.
        if (hasIcon) {
            img = style.icon(iconName);
            // A missing icon leaves the variant empty: it draws nothing.
            ORU_ASSERT(img);
        } else {
            img = style.loadImage(folder + file, subrect);
        }
        // As with the other drawers, the first variant of a factor is kept.
        if (!drawer->_patternMap.count(factor))
            drawer->_patternMap[factor] = img;
    });
    return drawer;
}

void PatternDrawer::draw(Canvas& canvas, const DrawParams& params) const
{
    const ScaleChoice<ImagePtr> choice = selectForScale(_patternMap, canvas.resolutionScale());
    const ImagePtr& image = *choice.resource;
    if (!image)
        return;
    const GuiVec2 s = choice.exact ? DevicePixelFrame::canvasScale(canvas) : GuiVec2(1.0, 1.0);
    const math::Vec2i size = image->size();
    // The step is one tile in canvas units: 8 pixels at scale 2 advance by 4. The negated
    // comparisons below also reject NaN, which a plain test for zero or less would let through.
    const double stepX = size.x / s.x, stepY = size.y / s.y;
    // An empty picture (or a collapsed transform) would never advance.
    if (!(stepX > 0.0) || !(stepY > 0.0) || !std::isfinite(stepX) || !std::isfinite(stepY))
        return;
    const GuiRect& r = params.rect;
    const bool missingDoubleDensity = !_patternMap.count(2.0);
    // Tiling starts at the top-left corner, and a tile is drawn as long as its own corner lies
    // before the far edge. A rectangle from 0 to 10 with step 4 gets tiles at 0, 4 and 8, the last
    // at full size.
    for (double y = r.ymin(); y < r.ymax(); y += stepY) {
        for (double x = r.xmin(); x < r.xmax(); x += stepX) {
            // Opened anew for each tile, since x and y advance in canvas units and only the mapped
            // corner is in device pixels.
            DevicePixelFrame frame(canvas, choice.exact);
            const GuiVec2 p = frame.map(GuiVec2(x, y));
            RetinaErrorHighlight highlight(canvas, missingDoubleDensity);
            canvas.drawImageTiles(image, GuiRect(p, GuiVec2(p.x + size.x, p.y + size.y)), false, allCorners(kWhite), 1);
        }
    }
}

} // namespace oru::gui
