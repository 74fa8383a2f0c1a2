#include "gui/XmlStyle.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "filesystem/FSOperations.h"
#include "filesystem/RandomAccessFile.h"
#include "gui/Canvas.h"
#include "gui/StyleDrawers.h"
#include "gui/FontManager.h"
#include "gui/ImageVariantAttributes.h"
#include "imaging/Image.h"
#include "imgio/PngLoader.h"
#include "text/Parse.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>

namespace oru::gui {

using text::FastString;

namespace {

FastString s_languageCode;
bool s_drawRetinaError = false;

std::vector<double> numberList(const FastString& text)
{
    std::vector<double> out;
    for (const FastString& piece : text::split(text, ";"))
        out.push_back(text::toDouble(piece, 0));
    return out;
}

// Reads like atoi; the XML layer's rule that 0 needs the text "0" is kept.
int intAttribute(const xml::AttributeIterator& a) { return a.toInt(); }

// A path that names a file however it is spelt, so that an include cycle is seen.
FastString canonicalPath(const FastString& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::weakly_canonical(path.toStdString(), ec);
    return ec ? path : FastString(p.string());
}

StyleNameList keysOf(const auto& table)
{
    StyleNameList names(new std::vector<FastString>());
    names->reserve(table.size());
    for (const auto& [key, value] : table)
        names->push_back(key);
    return names;
}

} // namespace

XmlStyle::XmlStyle(const FastString& path)
{
    _drawerParsers["xrect"] = &XRectDrawer::parse;
    _drawerParsers["pattern"] = &PatternDrawer::parse;
    _drawerParsers["text"] = &TextDrawer::parse;
    _drawerParsers["colorrect"] = &ColorDrawer::parse;
    _drawerParsers["icon"] = &IconDrawer::parse;

    ORU_LOG(debug::LogDebug, "Loading XML style %*") % path;
    ORU_LOG(debug::LogDebug, "parsing file... ");
    parseFile(path);
    ORU_LOG(debug::LogDebug, "parsing done.");
}

XmlStyle::~XmlStyle() = default;

void XmlStyle::setLanguage(const FastString& languageCode) { s_languageCode = languageCode; }
const FastString& XmlStyle::language() { return s_languageCode; }
void XmlStyle::setDrawRetinaError(bool on) { s_drawRetinaError = on; }
bool XmlStyle::drawRetinaError() { return s_drawRetinaError; }

// --- loading ---------------------------------------------------------------------------------------

void XmlStyle::parseFile(const FastString& path)
{
    const FastString canonical = canonicalPath(path);
    if (std::find(_fileStack.begin(), _fileStack.end(), canonical) != _fileStack.end())
        throw StyleException("Style file includes itself: " + path.toStdString());
    _fileStack.push_back(canonical);

    const FastString folder = filesystem::parentPath(path) + "/";
    const xml::XmlDocument doc = xml::XmlDocument::load(path, true);
    if (doc.empty())
        throw StyleException("Cannot open XmlDocument: " + path.toStdString());
    try {
        for (XmlNode child = doc.root().firstChild(); child != XmlNode(); ++child) {
            const FastString name = child.name();
            if (name == "font")
                parseFont(child);
            else if (name == "widget")
                parseWidget(child);
            else if (name == "template")
                parseTemplate(child, folder);
            else if (name == "part")
                parsePart(child, folder);
            else if (name == "icon")
                parseIcon(child, folder);
            else if (name == "color")
                parseColor(child);
            else if (name == "include")
                parseInclude(child, folder);
            else
                throw StyleException("unknown tag in the skin file");
        }
    } catch (const xml::XmlException&) {
        throw StyleException("XmlStyle failed to parse file");
    }
    _fileStack.pop_back();
}

void XmlStyle::parseFont(const XmlNode& element)
{
    const FastString name = element.attribute("name").value();
    parseFontDefinition(element, StyleFont(), name);
}

void XmlStyle::parseFontDefinition(const XmlNode& element, StyleFont font, const FastString& givenName)
{
    FastString name = givenName;
    const xml::AttributeIterator inherits = element.attribute("inherits");
    if (inherits.valid() && inherits.value().length()) {
        const auto it = _fonts.find(inherits.value());
        if (it == _fonts.end())
            throw StyleException("Font '" + name.toStdString() + "' inherits from '" + inherits.value().toStdString() +
                                 "' which does not exist at this " + "point. Please check the initialization order.");
        font = it->second;
        font.font = util::SharedPtr<Font>();
    }

    const auto setFlag = [&font](const xml::AttributeIterator& a, unsigned flag) {
        if (intAttribute(a) != 0)
            font.flags |= flag;
        else
            font.flags &= ~flag;
    };
    for (xml::AttributeIterator a = element.firstAttribute(); a.valid(); ++a) {
        const FastString key = a.name();
        if (key == "name")
            name = a.value();
        else if (key == "family")
            font.family = a.value();
        else if (key == "size")
            font.size = intAttribute(a);
        else if (key == "underline")
            setFlag(a, FontUnderline);
        else if (key == "bold")
            setFlag(a, FontBold);
        else if (key == "italic")
            setFlag(a, FontItalic);
        else if (key == "blurred")
            setFlag(a, FontBlurred);
        else if (key == "no_subpix")
            setFlag(a, FontNoSubpixel);
        else if (key == "leadingOffset")
            font.leadingOffset = intAttribute(a);
    }
    if (font.size == 0)
        throw StyleException("Font '" + name.toStdString() + "' does not have a size");

    for (XmlNode child = element.firstChild(); child != XmlNode(); ++child) {
        if (child.name() != "lang")
            throw StyleException("Font '" + name.toStdString() + "' has an invalid subnode.");
        if (!child.firstAttribute().valid())
            continue;
        for (const FastString& code : text::split(child.attribute("code").value(), ";")) {
            if (code == s_languageCode) {
                parseFontDefinition(child, font, name);
                return;
            }
        }
    }

    if (_fonts.count(name) && !hasAction(element, "replace"))
        throw StyleException("Trying to redefine font '" + name.toStdString() + "' without 'action=\"replace\"'");

    FontManager* manager = fontManager();
    for (const FastString& family : text::split(font.family, ";")) {
        font.font = manager->getFont(family, font.size, font.flags, font.leadingOffset, 0.0f, font.family);
        if (font.font)
            break;
    }
    if (!font.font)
        throw StyleException("cannot load font " + font.family.toStdString());
    _fonts[name] = font;
}

void XmlStyle::parseWidget(const XmlNode& element)
{
    try {
        const FastString name = element.attribute("name").value();
        WidgetStyle widget;
        const auto existing = _widgets.find(name);
        if (existing != _widgets.end()) {
            if (!hasAction(element, "modify"))
                throw StyleException("Trying to redefine widget '" + name.toStdString() +
                                     "' without 'action=\"modify\"'");
            widget = existing->second;
        }
        widget.name = name;
        for (XmlNode child = element.firstChild(); child != XmlNode(); ++child) {
            const FastString tag = child.name();
            if (tag != "metric" && tag != "string" && tag != "margins")
                throw StyleException("Unknown tag in widgets: " + tag.toStdString());
            FastString key;
            xml::AttributeIterator value;
            for (xml::AttributeIterator a = child.firstAttribute(); a.valid(); ++a) {
                if (a.name() == "name")
                    key = a.value();
                else if (a.name() == "value")
                    value = a;
                else
                    throw StyleException("Unknown attribute in metrics: " + a.name().toStdString());
            }
            if (tag == "metric")
                widget.metrics[key] = value.valid() ? value.toDouble() : 0.0;
            else if (tag == "string")
                widget.strings[key] = value.valid() ? value.value() : FastString();
            else
                widget.margins[key] = parseMargins(value.valid() ? value.value() : FastString("0"));
        }
        _widgets[name] = widget;
    } catch (const xml::XmlException&) {
        throw StyleException("Invalid format of widget.");
    }
}

void XmlStyle::parseTemplate(const XmlNode& element, const FastString& folder)
{
    const FastString name = element.attribute("name").value();
    _templates[name] = StyleTemplate{folder, element};
}

void XmlStyle::parsePart(const XmlNode& element, const FastString& folder)
{
    try {
        StylePart part;
        part.name = element.attribute("name").value();
        for (XmlNode child = element.firstChild(); child != XmlNode(); ++child) {
            if (child.name() == "state") {
                StyleState state;
                state.tint = ColorPtr(new ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
                const FastString stateName = child.attribute("name").value();
                parseStateContent(child, folder, part, state);
                part.states[stateName] = state;
                continue;
            }
            // A state group: each of its states combines with every state defined before it.
            const std::map<FastString, StyleState> snapshot = part.states;
            for (XmlNode sub = child.firstChild(); sub != XmlNode(); ++sub) {
                if (sub.name() != "state")
                    throw StyleException("Invalid format of part.");
                const FastString subName = sub.attribute("name").value();
                StyleState state;
                state.tint = ColorPtr(new ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
                parseStateContent(sub, folder, part, state);
                if (snapshot.empty()) {
                    part.states[subName] = state;
                    continue;
                }
                for (const auto& [baseName, base] : snapshot) {
                    StyleState combined;
                    combined.tint = base.tint;
                    combined.drawers = base.drawers;
                    combined.drawers.insert(combined.drawers.end(), state.drawers.begin(), state.drawers.end());
                    part.states[baseName + "." + subName] = combined;
                }
            }
        }
        if (_parts.count(part.name) && !hasAction(element, "replace"))
            throw StyleException("Trying to redefine part '" + part.name.toStdString() + "' without 'action=\"replace\"'");
        _parts[part.name] = part;
    } catch (const xml::XmlException&) {
        throw StyleException("Invalid format of part.");
    }
}

void XmlStyle::parseStateContent(const XmlNode& element, const FastString& folder, const StylePart& part,
                                 StyleState& state)
{
    try {
        const xml::AttributeIterator tinting = element.attribute("tinting");
        if (tinting.valid())
            state.tint = resolveColor(tinting.value());
        for (XmlNode child = element.firstChild(); child != XmlNode(); ++child) {
            const FastString tag = child.name();
            if (tag == "use") {
                const xml::AttributeIterator attr = child.firstAttribute();
                ORU_ASSERT(attr.valid());
                const FastString kind = attr.name();
                const FastString value = attr.value();
                if (kind == "template") {
                    const auto found = _templates.find(value);
                    const bool templateValid = found != _templates.end();
                    ORU_ASSERT(templateValid);
                    if (!templateValid) {
                        ORU_LOG(debug::LogWarning, "template not found: %*") % value;
                        continue;
                    }
                    if (std::find(_templateStack.begin(), _templateStack.end(), value) != _templateStack.end())
                        throw StyleException("Template '" + value.toStdString() + "' uses itself");
                    // Copied: a template redefined while it is expanded must not pull the element away.
                    const StyleTemplate t = found->second;
                    _templateStack.push_back(value);
                    parseStateContent(t.element, t.folder, part, state);
                    _templateStack.pop_back();
                } else if (kind == "state") {
                    const auto found = part.states.find(value);
                    ORU_ASSERT(found != part.states.end());
                    if (found != part.states.end())
                        state.drawers.insert(state.drawers.end(), found->second.drawers.begin(),
                                             found->second.drawers.end());
                } else {
                    throw StyleException("Cannot 'use' " + kind.toStdString() + "=" + value.toStdString());
                }
                continue;
            }
            const auto parser = _drawerParsers.find(tag);
            if (parser == _drawerParsers.end())
                throw StyleException("Unknown drawer: " + tag.toStdString());
            state.drawers.push_back(parser->second(child, folder, *this));
        }
    } catch (const xml::XmlException& e) {
        throw StyleException(std::string("Cannot parse state: ") + e.what());
    }
}

bool ImageVariantAttributes::take(const FastString& key, const FastString& value)
{
    if (key == "img") {
        img = value;
        hasImg = true;
    } else if (key == "subrect") {
        subrect = XmlStyle::toPixelRect(XmlStyle::parseRect(value));
    } else if (key == "factor") {
        factor = text::toDouble(value, 0);
    } else {
        return false;
    }
    return true;
}

void XmlStyle::parseIcon(const XmlNode& element, const FastString& folder)
{
    ResourceMap<ImagePtr> variants;
    const auto readVariant = [&](const XmlNode& v) {
        try {
            ImageVariantAttributes variant;
            for (xml::AttributeIterator a = v.firstAttribute(); a.valid(); ++a) {
                const FastString key = a.name();
                if (!variant.take(key, a.value()) && key != "name")
                    throw StyleException("Invalid attribute in icon. " + key.toStdString());
            }
            if (!variant.hasImg && variant.subrect == math::Recti())
                throw StyleException("Invalid icon format.");
            if (variants.count(variant.factor))
                return;
            variants[variant.factor] = loadImage(folder + variant.img, variant.subrect);
        } catch (const xml::XmlException& e) {
            throw StyleException(e.what());
        }
    };
    XmlNode child = element.firstChild();
    if (child == XmlNode())
        readVariant(element);
    for (; child != XmlNode(); ++child)
        readVariant(child);

    const FastString name = element.attribute("name").value();
    const auto existing = _icons.find(name);
    if (existing == _icons.end() || variants.size() > existing->second.size())
        _icons[name] = variants;
}

void XmlStyle::parseColor(const XmlNode& element)
{
    FastString name;
    FastString value;
    try {
        name = element.attribute("name").value();
        value = element.attribute("value").value();
    } catch (const xml::XmlException&) {
        throw StyleException("Cannot parse color.");
    }
    const ColorRGBAf c = parseColorValue(value);
    const auto existing = _colors.find(name);
    if (existing != _colors.end()) {
        if (!hasAction(element, "replace"))
            throw StyleException("Trying to redefine color '" + name.toStdString() + "' without 'action=\"replace\"'");
        *existing->second = c;
        return;
    }
    _colors[name] = ColorPtr(new ColorRGBAf(c));
}

void XmlStyle::parseInclude(const XmlNode& element, const FastString& folder)
{
    FastString href;
    try {
        href = element.attribute("href").value();
    } catch (const xml::XmlException&) {
        throw StyleException("Invalid include format.");
    }
    parseFile(filesystem::join(folder, href));
}

// --- helpers shared with the drawers ---------------------------------------------------------------

ImagePtr XmlStyle::loadImage(const FastString& path, const math::Recti& subrect)
{
    const FastString key = path.length() ? filesystem::toForwardSlashes(path) : path;
    ImagePtr image;
    const auto cached = _images.find(key);
    if (cached != _images.end()) {
        image = cached->second;
    } else {
        // A missing file is a broken style like any other: it must not escape as a file error.
        std::unique_ptr<filesystem::RandomAccessFileStd> file;
        try {
            file.reset(new filesystem::RandomAccessFileStd(path, 0));
        } catch (const filesystem::RAFException&) {
            throw StyleException("cannot load image " + path.toStdString());
        }
        imgio::PngLoader loader(file.get());
        if (!loader.readHeader())
            throw StyleException("Cannot create/init image loader for " + path.toStdString());
        const imaging::ImageSource::Ptr source = loader.load();
        if (!source)
            throw StyleException("cannot load image " + path.toStdString());
        image = imaging::Image::create(source);
        // Decoded and tiled now, so that drawing never waits for image data.
        const imaging::ImageTile::Params params(0, 1, 1);
        const imaging::TileLayout layout = image->tileLayout();
        for (int row = 0; row < layout.tileCount.y; ++row) {
            for (int col = 0; col < layout.tileCount.x; ++col) {
                const imaging::ImageTile::Ptr tile = image->getTile(col, row, false, nullptr, {});
                if (!tile)
                    throw StyleException("cannot load image " + path.toStdString());
                tile->setParams(params);
            }
        }
        _images[key] = image;
    }
    if (subrect == math::Recti())
        return ImagePtr();
    const math::Vec2i size = image->size();
    if (subrect.xmin() < 0 || subrect.ymin() < 0 || subrect.xmax() > size.x || subrect.ymax() > size.y ||
        subrect.empty())
        throw StyleException("invalid subrect for image " + path.toStdString());
    return image->subImage(subrect);
}

ColorPtr XmlStyle::resolveColor(const FastString& text) const
{
    const auto found = _colors.find(text);
    if (found != _colors.end())
        return found->second;
    return ColorPtr(new ColorRGBAf(parseColorValue(text)));
}

bool XmlStyle::hasAction(const XmlNode& element, const FastString& value)
{
    const xml::AttributeIterator a = element.attribute("action");
    return a.valid() && a.value() == value;
}

GuiRect XmlStyle::parseRect(const FastString& text)
{
    const std::vector<double> v = numberList(text);
    if (v.size() != 4)
        throw StyleException("invalid rect format");
    return GuiRect(GuiVec2(v[0], v[1]), GuiVec2(v[2], v[3]));
}

Margins XmlStyle::parseMargins(const FastString& text)
{
    const std::vector<double> v = numberList(text);
    if (v.size() == 1)
        return Margins{v[0], v[0], v[0], v[0]};
    if (v.size() == 2)
        return Margins{v[0], v[1], v[0], v[1]};
    if (v.size() == 4)
        return Margins{v[0], v[1], v[2], v[3]};
    throw StyleException("invalid margins format");
}

ColorRGBAf XmlStyle::parseColorValue(const FastString& text)
{
    const std::vector<double> v = numberList(text);
    if (v.size() != 4)
        throw StyleException("invalid color format.");
    return ColorRGBAf(float(v[0]), float(v[1]), float(v[2]), float(v[3]));
}

int XmlStyle::toPixel(double v)
{
    // Truncated toward zero; out-of-range values of a broken file are clamped instead of overflowing.
    if (!(v == v))
        return 0;
    const double limit = double(std::numeric_limits<int>::max());
    return int(std::clamp(v, -limit, limit));
}

math::Recti XmlStyle::toPixelRect(const GuiRect& r)
{
    return math::Recti(math::Vec2i(toPixel(r.xmin()), toPixel(r.ymin())), math::Vec2i(toPixel(r.xmax()), toPixel(r.ymax())));
}

// --- lookups ---------------------------------------------------------------------------------------

double XmlStyle::metric(const FastString& widget, const FastString& key, double defaultValue) const
{
    const auto w = _widgets.find(widget);
    if (w == _widgets.end())
        return defaultValue;
    const auto m = w->second.metrics.find(key);
    return m == w->second.metrics.end() ? defaultValue : m->second;
}

Margins XmlStyle::margins(const FastString& widget, const FastString& key, const Margins& defaultValue) const
{
    const auto w = _widgets.find(widget);
    if (w == _widgets.end())
        return defaultValue;
    const auto m = w->second.margins.find(key);
    return m == w->second.margins.end() ? defaultValue : m->second;
}

FastString XmlStyle::string(const FastString& widget, const FastString& key) const
{
    const auto w = _widgets.find(widget);
    if (w == _widgets.end())
        return FastString();
    const auto s = w->second.strings.find(key);
    return s == w->second.strings.end() ? FastString() : s->second;
}

util::SharedPtr<Font> XmlStyle::font(const FastString& name) const
{
    const auto f = _fonts.find(name);
    return f == _fonts.end() ? util::SharedPtr<Font>() : f->second.font;
}

ColorRGBAf XmlStyle::color(const FastString& name) const
{
    const auto c = _colors.find(name);
    return c == _colors.end() ? ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f) : *c->second;
}

ImagePtr XmlStyle::icon(const FastString& name) const { return iconForScale(name, 1.0); }

ImagePtr XmlStyle::iconForScale(const FastString& name, double factor) const
{
    const auto found = _icons.find(name);
    if (found == _icons.end()) {
        ORU_LOG(debug::LogWarning, "Icon resource %* not found.") % name;
        return ImagePtr();
    }
    return *selectForScale(found->second, factor).resource;
}

ResourceMap<ImagePtr> XmlStyle::iconVariants(const FastString& name) const
{
    const auto found = _icons.find(name);
    return found == _icons.end() ? ResourceMap<ImagePtr>() : found->second;
}

math::Vec2i XmlStyle::iconSize(const FastString& name) const
{
    const auto found = _icons.find(name);
    if (found == _icons.end())
        return math::Vec2i(0, 0);
    const auto v = found->second.find(1.0);
    if (v == found->second.end() || !v->second)
        return math::Vec2i(0, 0);
    return v->second->size();
}

void XmlStyle::setResolutionScale(double scale)
{
    if (scale != 0.0 && !std::isnan(scale))
        _resolutionScale = scale;
}

StyleNameList XmlStyle::widgetNames() const { return keysOf(_widgets); }
StyleNameList XmlStyle::fontNames() const { return keysOf(_fonts); }
StyleNameList XmlStyle::partNames() const { return keysOf(_parts); }
StyleNameList XmlStyle::imageNames() const { return keysOf(_images); }
StyleNameList XmlStyle::iconNames() const { return keysOf(_icons); }
StyleNameList XmlStyle::colorNames() const { return keysOf(_colors); }

// --- drawing ---------------------------------------------------------------------------------------

void XmlStyle::drawPart(Canvas& canvas, const GuiRect& rect, const FastString& partName, const FastString& stateName,
                        const FastString& text)
{
    const auto part = _parts.find(partName);
    if (part == _parts.end()) {
        ORU_LOG(debug::LogError, "Missing Stylepart %*") % partName;
        drawMissingPart(canvas, rect);
        return;
    }
    const auto state = part->second.states.find(stateName);
    if (state == part->second.states.end()) {
        ORU_LOG(debug::LogDebug, "Warning: xml style state %* not found for part %*") % stateName % partName;
        drawMissingPart(canvas, rect);
        return;
    }
    DrawParams params;
    params.tint = *state->second.tint;
    params.rect = rect;
    params.text = text;
    for (const DrawerPtr& drawer : state->second.drawers)
        drawer->draw(canvas, params);
}

GuiVec2 XmlStyle::partSize(const FastString& partName, const GuiVec2& available, const FastString& text) const
{
    const auto part = _parts.find(partName);
    if (part == _parts.end())
        return available;
    GuiVec2 size(0.0, 0.0);
    for (const auto& [name, state] : part->second.states) {
        for (const DrawerPtr& drawer : state.drawers) {
            const GuiVec2 s = drawer->sizeHint(available, text);
            size.x = std::max(size.x, s.x);
            size.y = std::max(size.y, s.y);
        }
    }
    return size;
}

void XmlStyle::drawIcon(Canvas& canvas, const GuiVec2& position, const FastString& name)
{
    const auto found = _icons.find(name);
    if (found == _icons.end()) {
        ORU_LOG(debug::LogWarning, "Icon resource %* not found.") % name;
        return;
    }
    const ScaleChoice<ImagePtr> choice = selectForScale(found->second, canvas.resolutionScale());
    const ImagePtr& image = *choice.resource;
    if (!image)
        throw StyleException("could not found icon to draw. name = " + name.toStdString());
    GuiVec2 p(std::trunc(position.x), std::trunc(position.y));
    DevicePixelFrame frame(canvas, choice.exact);
    if (frame.active()) {
        p = frame.map(p);
        p = GuiVec2(std::trunc(p.x), std::trunc(p.y));
    }
    const math::Vec2i size = image->size();
    canvas.drawImageTiles(image, GuiRect(p, GuiVec2(p.x + size.x, p.y + size.y)), false, CornerColors(ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)), 1);
}

} // namespace oru::gui
