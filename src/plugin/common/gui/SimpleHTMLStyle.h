#pragma once
// The text rules of the simple HTML view: the normalisation that makes a small HTML text acceptable
// to the XML layer (line ends, "<br>", "<hr>", named character entities, runs of blanks), the style
// record of a text run with its unset and inherit markers, the built-in tag styles, and a subset of
// CSS read from HEAD/STYLE and from declaration lists. Names are compared upper-cased.

#include "gui/GuiGeometry.h"
#include "text/FastString.h"
#include "util/Function.h"

#include <cstdint>
#include <map>

namespace oru::xml {
class XmlNode;
}

namespace oru::plugin_common {

struct SimpleHTMLStyle
{
    static constexpr std::int32_t Unset = -1;
    static constexpr std::int32_t InheritFlags = 8;
    enum FontFlags : std::int32_t
    {
        Bold = 1,
        Italic = 2,
        Underline = 4,
    };

    text::FastString fontFamily;
    std::int32_t fontSize = Unset;
    std::int32_t fontFlags = Unset;
    gui::ColorRGBAf color{0.0f, 0.0f, 0.0f, -1.0f};
    std::int32_t paddingTop = Unset;
    std::int32_t paddingBottom = Unset;
    std::int32_t paddingLeft = Unset;
    std::int32_t paddingRight = Unset;
    std::int32_t height = Unset;

    static gui::ColorRGBAf unsetColor() { return {0.0f, 0.0f, 0.0f, -1.0f}; }
    static gui::ColorRGBAf inheritColor() { return {0.0f, 0.0f, 0.0f, -2.0f}; }
    bool colorIsUnset() const;
    bool colorIsInherit() const;

    // Copies the set fields of other into this record.
    void merge(const SimpleHTMLStyle& other, bool replaceFlags);
    void applyDefaults();
};

using SimpleHTMLStyleMap = std::map<text::FastString, SimpleHTMLStyle>;

// Asks whether a font family exists (the view passes the font manager's query; tests a fake).
using FontFamilyCheck = util::Function1<bool, text::FastString>;
void setFontFamilyCheck(const FontFamilyCheck& check);

text::FastString preprocessHtml(const text::FastString& text);
SimpleHTMLStyleMap defaultTagStyles();
SimpleHTMLStyleMap parseHeadStyles(const xml::XmlNode& root);
SimpleHTMLStyleMap parseStyleSheet(const text::FastString& text);
SimpleHTMLStyle parseDeclarations(const text::FastString& text);
std::int32_t parseCssSize(const text::FastString& value);
text::FastString classAttribute(const xml::XmlNode& element);
SimpleHTMLStyle classStyle(const text::FastString& classes, const SimpleHTMLStyleMap& map);

} // namespace oru::plugin_common
