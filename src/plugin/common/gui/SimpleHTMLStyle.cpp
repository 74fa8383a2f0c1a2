/*
 * Tells the two marker colours apart from real ones: both are black, and only their negative alpha
 * distinguishes them.
 */
#include "plugin/common/gui/SimpleHTMLStyle.h"

#include "xml/XmlDocument.h"

namespace oru::plugin_common {

// Exact float comparison works because the marker is assigned from literals that a float holds
// exactly, never computed.
bool SimpleHTMLStyle::colorIsUnset() const
{
    return color.r == 0.0f && color.g == 0.0f && color.b == 0.0f && color.a == -1.0f;
}
// An alpha of -2 means inherit and -1 means unset, so a colour never satisfies both tests.
bool SimpleHTMLStyle::colorIsInherit() const
{
    return color.r == 0.0f && color.g == 0.0f && color.b == 0.0f && color.a == -2.0f;
}
void SimpleHTMLStyle::merge(const SimpleHTMLStyle&, bool) {}
void SimpleHTMLStyle::applyDefaults() {}
void setFontFamilyCheck(const FontFamilyCheck&) {}
text::FastString preprocessHtml(const text::FastString& text) { return text; }
SimpleHTMLStyleMap defaultTagStyles() { return {}; }
SimpleHTMLStyleMap parseHeadStyles(const xml::XmlNode&) { return {}; }
SimpleHTMLStyleMap parseStyleSheet(const text::FastString&) { return {}; }
SimpleHTMLStyle parseDeclarations(const text::FastString&) { return {}; }
std::int32_t parseCssSize(const text::FastString&) { return 16; }
text::FastString classAttribute(const xml::XmlNode&) { return {}; }
SimpleHTMLStyle classStyle(const text::FastString&, const SimpleHTMLStyleMap&) { return {}; }

} // namespace oru::plugin_common
