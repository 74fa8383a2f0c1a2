#include "plugin/common/gui/SimpleHTMLStyle.h"

#include "assert/Assert.h"
#include "debug/Log.h"
#include "gui/FontManager.h"
#include "text/Parse.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace oru::plugin_common {

using text::FastString;

namespace {

const std::pair<const char*, const char*> EntityTable[] = {
// The HTML 4 character entities the XML layer does not know, as numeric references.
    {"&quot;", "&#34;"}, {"&apos;", "&#39;"}, {"&amp;", "&#38;"}, {"&lt;", "&#60;"},
    {"&gt;", "&#62;"}, {"&nbsp;", "&#160;"}, {"&iexcl;", "&#161;"}, {"&cent;", "&#162;"},
    {"&pound;", "&#163;"}, {"&curren;", "&#164;"}, {"&yen;", "&#165;"}, {"&brvbar;", "&#166;"},
    {"&sect;", "&#167;"}, {"&uml;", "&#168;"}, {"&copy;", "&#169;"}, {"&ordf;", "&#170;"},
    {"&laquo;", "&#171;"}, {"&not;", "&#172;"}, {"&shy;", "&#173;"}, {"&reg;", "&#174;"},
    {"&macr;", "&#175;"}, {"&deg;", "&#176;"}, {"&plusmn;", "&#177;"}, {"&sup2;", "&#178;"},
    {"&sup3;", "&#179;"}, {"&acute;", "&#180;"}, {"&micro;", "&#181;"}, {"&para;", "&#182;"},
    {"&middot;", "&#183;"}, {"&cedil;", "&#184;"}, {"&sup1;", "&#185;"}, {"&ordm;", "&#186;"},
    {"&raquo;", "&#187;"}, {"&frac14;", "&#188;"}, {"&frac12;", "&#189;"}, {"&frac34;", "&#190;"},
    {"&iquest;", "&#191;"}, {"&Agrave;", "&#192;"}, {"&Aacute;", "&#193;"}, {"&Acirc;", "&#194;"},
    {"&Atilde;", "&#195;"}, {"&Auml;", "&#196;"}, {"&Aring;", "&#197;"}, {"&AElig;", "&#198;"},
    {"&Ccedil;", "&#199;"}, {"&Egrave;", "&#200;"}, {"&Eacute;", "&#201;"}, {"&Ecirc;", "&#202;"},
    {"&Euml;", "&#203;"}, {"&Igrave;", "&#204;"}, {"&Iacute;", "&#205;"}, {"&Icirc;", "&#206;"},
    {"&Iuml;", "&#207;"}, {"&ETH;", "&#208;"}, {"&Ntilde;", "&#209;"}, {"&Ograve;", "&#210;"},
    {"&Oacute;", "&#211;"}, {"&Ocirc;", "&#212;"}, {"&Otilde;", "&#213;"}, {"&Ouml;", "&#214;"},
    {"&times;", "&#215;"}, {"&Oslash;", "&#216;"}, {"&Ugrave;", "&#217;"}, {"&Uacute;", "&#218;"},
    {"&Ucirc;", "&#219;"}, {"&Uuml;", "&#220;"}, {"&Yacute;", "&#221;"}, {"&THORN;", "&#222;"},
    {"&szlig;", "&#223;"}, {"&agrave;", "&#224;"}, {"&aacute;", "&#225;"}, {"&acirc;", "&#226;"},
    {"&atilde;", "&#227;"}, {"&auml;", "&#228;"}, {"&aring;", "&#229;"}, {"&aelig;", "&#230;"},
    {"&ccedil;", "&#231;"}, {"&egrave;", "&#232;"}, {"&eacute;", "&#233;"}, {"&ecirc;", "&#234;"},
    {"&euml;", "&#235;"}, {"&igrave;", "&#236;"}, {"&iacute;", "&#237;"}, {"&icirc;", "&#238;"},
    {"&iuml;", "&#239;"}, {"&eth;", "&#240;"}, {"&ntilde;", "&#241;"}, {"&ograve;", "&#242;"},
    {"&oacute;", "&#243;"}, {"&ocirc;", "&#244;"}, {"&otilde;", "&#245;"}, {"&ouml;", "&#246;"},
    {"&divide;", "&#247;"}, {"&oslash;", "&#248;"}, {"&ugrave;", "&#249;"}, {"&uacute;", "&#250;"},
    {"&ucirc;", "&#251;"}, {"&uuml;", "&#252;"}, {"&yacute;", "&#253;"}, {"&thorn;", "&#254;"},
    {"&yuml;", "&#255;"}, {"&OElig;", "&#338;"}, {"&oelig;", "&#339;"}, {"&Scaron;", "&#352;"},
    {"&scaron;", "&#353;"}, {"&Yuml;", "&#376;"}, {"&fnof;", "&#402;"}, {"&circ;", "&#710;"},
    {"&tilde;", "&#732;"}, {"&Alpha;", "&#913;"}, {"&Beta;", "&#914;"}, {"&Gamma;", "&#915;"},
    {"&Delta;", "&#916;"}, {"&Epsilon;", "&#917;"}, {"&Zeta;", "&#918;"}, {"&Eta;", "&#919;"},
    {"&Theta;", "&#920;"}, {"&Iota;", "&#921;"}, {"&Kappa;", "&#922;"}, {"&Lambda;", "&#923;"},
    {"&Mu;", "&#924;"}, {"&Nu;", "&#925;"}, {"&Xi;", "&#926;"}, {"&Omicron;", "&#927;"},
    {"&Pi;", "&#928;"}, {"&Rho;", "&#929;"}, {"&Sigma;", "&#931;"}, {"&Tau;", "&#932;"},
    {"&Upsilon;", "&#933;"}, {"&Phi;", "&#934;"}, {"&Chi;", "&#935;"}, {"&Psi;", "&#936;"},
    {"&Omega;", "&#937;"}, {"&alpha;", "&#945;"}, {"&beta;", "&#946;"}, {"&gamma;", "&#947;"},
    {"&delta;", "&#948;"}, {"&epsilon;", "&#949;"}, {"&zeta;", "&#950;"}, {"&eta;", "&#951;"},
    {"&theta;", "&#952;"}, {"&iota;", "&#953;"}, {"&kappa;", "&#954;"}, {"&lambda;", "&#955;"},
    {"&mu;", "&#956;"}, {"&nu;", "&#957;"}, {"&xi;", "&#958;"}, {"&omicron;", "&#959;"},
    {"&pi;", "&#960;"}, {"&rho;", "&#961;"}, {"&sigmaf;", "&#962;"}, {"&sigma;", "&#963;"},
    {"&tau;", "&#964;"}, {"&upsilon;", "&#965;"}, {"&phi;", "&#966;"}, {"&chi;", "&#967;"},
    {"&psi;", "&#968;"}, {"&omega;", "&#969;"}, {"&thetasym;", "&#977;"}, {"&upsih;", "&#978;"},
    {"&piv;", "&#982;"}, {"&ensp;", "&#8194;"}, {"&emsp;", "&#8195;"}, {"&thinsp;", "&#8201;"},
    {"&zwnj;", "&#8204;"}, {"&zwj;", "&#8205;"}, {"&lrm;", "&#8206;"}, {"&rlm;", "&#8207;"},
    {"&ndash;", "&#8211;"}, {"&mdash;", "&#8212;"}, {"&lsquo;", "&#8216;"}, {"&rsquo;", "&#8217;"},
    {"&sbquo;", "&#8218;"}, {"&ldquo;", "&#8220;"}, {"&rdquo;", "&#8221;"}, {"&bdquo;", "&#8222;"},
    {"&dagger;", "&#8224;"}, {"&Dagger;", "&#8225;"}, {"&bull;", "&#8226;"}, {"&hellip;", "&#8230;"},
    {"&permil;", "&#8240;"}, {"&prime;", "&#8242;"}, {"&Prime;", "&#8243;"}, {"&lsaquo;", "&#8249;"},
    {"&rsaquo;", "&#8250;"}, {"&oline;", "&#8254;"}, {"&euro;", "&#8364;"}, {"&trade;", "&#8482;"},
    {"&larr;", "&#8592;"}, {"&uarr;", "&#8593;"}, {"&rarr;", "&#8594;"}, {"&darr;", "&#8595;"},
    {"&harr;", "&#8596;"}, {"&crarr;", "&#8629;"}, {"&forall;", "&#8704;"}, {"&part;", "&#8706;"},
    {"&exist;", "&#8707;"}, {"&empty;", "&#8709;"}, {"&nabla;", "&#8711;"}, {"&isin;", "&#8712;"},
    {"&notin;", "&#8713;"}, {"&ni;", "&#8715;"}, {"&prod;", "&#8719;"}, {"&sum;", "&#8721;"},
    {"&minus;", "&#8722;"}, {"&lowast;", "&#8727;"}, {"&radic;", "&#8730;"}, {"&prop;", "&#8733;"},
    {"&infin;", "&#8734;"}, {"&ang;", "&#8736;"}, {"&and;", "&#8743;"}, {"&or;", "&#8744;"},
    {"&cap;", "&#8745;"}, {"&cup;", "&#8746;"}, {"&int;", "&#8747;"}, {"&there4;", "&#8756;"},
    {"&sim;", "&#8764;"}, {"&cong;", "&#8773;"}, {"&asymp;", "&#8776;"}, {"&ne;", "&#8800;"},
    {"&equiv;", "&#8801;"}, {"&le;", "&#8804;"}, {"&ge;", "&#8805;"}, {"&sub;", "&#8834;"},
    {"&sup;", "&#8835;"}, {"&nsub;", "&#8836;"}, {"&sube;", "&#8838;"}, {"&supe;", "&#8839;"},
    {"&oplus;", "&#8853;"}, {"&otimes;", "&#8855;"}, {"&perp;", "&#8869;"}, {"&sdot;", "&#8901;"},
    {"&lceil;", "&#8968;"}, {"&rceil;", "&#8969;"}, {"&lfloor;", "&#8970;"}, {"&rfloor;", "&#8971;"},
    {"&loz;", "&#9674;"}, {"&spades;", "&#9824;"}, {"&clubs;", "&#9827;"}, {"&hearts;", "&#9829;"},
    {"&diams;", "&#9830;"},
};

FontFamilyCheck& familyCheck()
{
    static FontFamilyCheck check;
    return check;
}

bool familyExists(const FastString& family)
{
    if (familyCheck())
        return familyCheck()(family);
    gui::FontManager* manager = gui::fontManager();
    return manager && bool(manager->getFont(family, 10, 0, 0, 0.0f, FastString()));
}

std::string upper(const std::string& s)
{
    return FastString(s).toUpper().toStdString();
}

std::string trimmed(const std::string& s)
{
    return text::trim(FastString(s)).toStdString();
}

void collapseRuns(std::string& s, char c)
{
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        if (ch == c && !out.empty() && out.back() == c)
            continue;
        out.push_back(ch);
    }
    s.swap(out);
}

void replaceAllPlain(std::string& s, const std::string& what, const std::string& with)
{
    if (what.empty())
        return;
    std::string out;
    size_t pos = 0;
    for (size_t hit; (hit = s.find(what, pos)) != std::string::npos; pos = hit + what.size()) {
        out.append(s, pos, hit - pos);
        out += with;
    }
    out.append(s, pos, std::string::npos);
    s.swap(out);
}

void refuse(const char* message, const std::string& value)
{
    ORU_LOG(debug::LogWarning, message) % value;
    ORU_ASSERT(false);
}

int hexPair(const std::string& s, size_t at)
{
    int v = 0;
    for (size_t i = at; i < at + 2; ++i) {
        const char c = s[i];
        if (c >= '0' && c <= '9')
            v = v * 16 + (c - '0');
        else if (c >= 'A' && c <= 'F')
            v = v * 16 + (c - 'A' + 10);
        else
            return -1;
    }
    return v;
}

// Where the C integer conversion stops: leading blanks, a sign, digits.
long cInteger(const std::string& s)
{
    return std::strtol(s.c_str(), nullptr, 10);
}

void orFlag(std::int32_t& flags, std::int32_t bit)
{
    flags = flags == SimpleHTMLStyle::Unset ? bit : (flags | bit);
}

std::vector<std::string> splitAt(const std::string& s, char separator)
{
    std::vector<std::string> parts;
    size_t pos = 0;
    for (;;) {
        const size_t hit = s.find(separator, pos);
        parts.push_back(s.substr(pos, hit == std::string::npos ? std::string::npos : hit - pos));
        if (hit == std::string::npos)
            return parts;
        pos = hit + 1;
    }
}

} // namespace

bool SimpleHTMLStyle::colorIsUnset() const
{
    return color.r == 0.0f && color.g == 0.0f && color.b == 0.0f && color.a == -1.0f;
}

bool SimpleHTMLStyle::colorIsInherit() const
{
    return color.r == 0.0f && color.g == 0.0f && color.b == 0.0f && color.a == -2.0f;
}

void SimpleHTMLStyle::merge(const SimpleHTMLStyle& other, bool replaceFlags)
{
    if (!other.fontFamily.empty())
        fontFamily = other.fontFamily;
    auto take = [](std::int32_t& mine, std::int32_t theirs) {
        if (theirs != Unset)
            mine = theirs;
    };
    take(fontSize, other.fontSize);
    take(paddingTop, other.paddingTop);
    take(paddingBottom, other.paddingBottom);
    take(paddingLeft, other.paddingLeft);
    take(paddingRight, other.paddingRight);
    take(height, other.height);
    if (other.fontFlags == InheritFlags)
        fontFlags = Unset;
    else if (other.fontFlags != Unset)
        fontFlags = replaceFlags || fontFlags == Unset ? other.fontFlags : (fontFlags | other.fontFlags);
    if (other.colorIsInherit())
        color = unsetColor();
    else if (!other.colorIsUnset())
        color = other.color;
}

void SimpleHTMLStyle::applyDefaults()
{
    if (fontFamily.empty())
        fontFamily = FastString("Arial");
    if (fontSize == Unset)
        fontSize = 12;
    if (fontFlags == Unset)
        fontFlags = 0;
    if (colorIsUnset())
        color = gui::ColorRGBAf{0.0f, 0.0f, 0.0f, 1.0f};
    for (std::int32_t* p : {&paddingTop, &paddingBottom, &paddingLeft, &paddingRight})
        if (*p == Unset)
            *p = 0;
}

void setFontFamilyCheck(const FontFamilyCheck& check)
{
    familyCheck() = check;
}

FastString preprocessHtml(const FastString& input)
{
    std::string s = input.toStdString();
    replaceAllPlain(s, "\n", " ");
    replaceAllPlain(s, "\r", "");
    replaceAllPlain(s, "<br>", "<br/>");
    replaceAllPlain(s, "<hr>", "<hr/>");
    for (const auto& [named, numeric] : EntityTable)
        replaceAllPlain(s, named, numeric);
    collapseRuns(s, '\t');
    collapseRuns(s, ' ');
    return FastString(s);
}

SimpleHTMLStyleMap defaultTagStyles()
{
    SimpleHTMLStyleMap map;
    auto paragraph = [](std::int32_t size, std::int32_t flags, std::int32_t padding) {
        SimpleHTMLStyle s;
        s.fontSize = size;
        s.fontFlags = flags;
        s.paddingTop = s.paddingBottom = padding;
        return s;
    };
    map[FastString("P")] = paragraph(SimpleHTMLStyle::Unset, SimpleHTMLStyle::Unset, 16);
    map[FastString("H1")] = paragraph(32, SimpleHTMLStyle::Bold, 21);
    map[FastString("H2")] = paragraph(24, SimpleHTMLStyle::Bold, 20);
    map[FastString("H3")] = paragraph(19, SimpleHTMLStyle::Bold, 18);
    SimpleHTMLStyle link;
    link.fontFlags = SimpleHTMLStyle::Underline;
    link.color = gui::ColorRGBAf{0.0f, 0.0f, 0.933f, 1.0f};
    map[FastString("A")] = link;
    SimpleHTMLStyle bold, italic, underline;
    bold.fontFlags = SimpleHTMLStyle::Bold;
    italic.fontFlags = SimpleHTMLStyle::Italic;
    underline.fontFlags = SimpleHTMLStyle::Underline;
    map[FastString("B")] = bold;
    map[FastString("STRONG")] = bold;
    map[FastString("I")] = italic;
    map[FastString("EM")] = italic;
    map[FastString("U")] = underline;
    return map;
}

SimpleHTMLStyleMap parseHeadStyles(const xml::XmlDocument::NodeIterator& root)
{
    for (auto child = root.firstChild(); child.valid(); ++child) {
        if (!(child.name().toUpper() == "HEAD"))
            continue;
        for (auto inner = child.firstChild(); inner.valid(); ++inner)
            if (inner.name().toUpper() == "STYLE")
                return parseStyleSheet(inner.value());
    }
    return SimpleHTMLStyleMap();
}

SimpleHTMLStyleMap parseStyleSheet(const FastString& sheet)
{
    SimpleHTMLStyleMap map;
    const std::string s = sheet.toStdString();
    size_t p = 0;
    for (;;) {
        const size_t open = s.find('{', p);
        if (open == std::string::npos)
            break;
        const std::string selector = upper(s.substr(p, open - p));
        const size_t close = s.find('}', open + 1);
        // An unterminated block runs to the end of the text and ends the sheet.
        const std::string block = s.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
        ORU_LOG(debug::LogDebug, "TagClass: %*, style: %*") % selector % block;
        map[FastString(selector)] = parseDeclarations(FastString(block));
        if (close == std::string::npos)
            break;
        p = close + 1;
    }
    return map;
}

std::int32_t parseCssSize(const FastString& input)
{
    static const std::pair<double, int> PointTable[] = {
        {6, 8},   {7, 9},   {7.5, 10}, {8, 11},   {9, 12},   {10, 13},  {10.5, 14}, {11, 15}, {12, 16},
        {13, 17}, {13.5, 18}, {14, 19}, {14.5, 20}, {15, 21}, {16, 22},  {17, 23},   {18, 24}, {20, 26},
        {22, 29}, {24, 32}, {26, 35},  {27, 36},   {28, 37},  {29, 38},  {30, 40},   {32, 42}, {34, 45},
        {36, 48},
    };
    const std::string value = upper(trimmed(input.toStdString()));
    long result = -1;
    bool supported = true;
    auto endsWith = [&](const char* unit) {
        return value.size() >= 2 && value.compare(value.size() - 2, 2, unit) == 0;
    };
    if (endsWith("PT")) {
        // Locale-independent: the point is the decimal separator whatever the process locale.
        const std::string number = trimmed(value.substr(0, value.size() - 2));
        double n = 0.0;
        const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), n);
        (void)end;
        if (ec != std::errc())
            n = 0.0;
        result = long(std::trunc(n * 4.0 / 3.0));
        for (const auto& [pt, px] : PointTable)
            if (n == pt)
                result = px;
    } else if (endsWith("PX")) {
        result = cInteger(value.substr(0, value.size() - 2));
    } else {
        bool digits = true;
        for (size_t i = 0; i < value.size(); ++i) {
            const char c = value[i];
            if (!(std::isdigit(static_cast<unsigned char>(c)) || (i == 0 && (c == '+' || c == '-'))))
                digits = false;
        }
        if (digits)
            result = value.empty() ? 0 : cInteger(value);
        else
            supported = false;
    }
    if (!supported || result < 0) {
        refuse("Unsupported CSS size unit: %*. Defaulting to 16px", input.toStdString());
        return 16;
    }
    return std::int32_t(result);
}

SimpleHTMLStyle parseDeclarations(const FastString& list)
{
    SimpleHTMLStyle style;
    const std::string s = list.toStdString();
    size_t p = 0;
    while (p < s.size()) {
        const size_t colon = s.find(':', p);
        if (colon == std::string::npos)
            break;
        const std::string name = upper(trimmed(s.substr(p, colon - p)));
        const size_t semicolon = s.find(';', colon + 1);
        const std::string value =
            upper(trimmed(s.substr(colon + 1, semicolon == std::string::npos ? std::string::npos : semicolon - colon - 1)));

        if (name == "FONT-SIZE") {
            style.fontSize = parseCssSize(FastString(value));
        } else if (name == "FONT-FAMILY") {
            std::string family;
            for (char c : value)
                if (c != '"')
                    family.push_back(c);
            style.fontFamily = FastString(family).toUpper();
            if (!familyExists(style.fontFamily)) {
                ORU_LOG(debug::LogWarning, "Unsupported CSS font family: %*. Falling back to Arial") % family;
                ORU_ASSERT_MSG(false, "font");
                style.fontFamily = FastString("Arial");
            }
        } else if (name == "TEXT-DECORATION") {
            if (value == "UNDERLINE")
                orFlag(style.fontFlags, SimpleHTMLStyle::Underline);
            else if (value == "INHERIT")
                style.fontFlags = SimpleHTMLStyle::InheritFlags;
            else
                refuse("Unsupported CSS text decoration: %*", value);
        } else if (name == "FONT-STYLE") {
            if (value == "ITALIC")
                orFlag(style.fontFlags, SimpleHTMLStyle::Italic);
            else
                refuse("Unsupported CSS font style: %*", value);
        } else if (name == "FONT-WEIGHT") {
            if (value == "BOLD")
                orFlag(style.fontFlags, SimpleHTMLStyle::Bold);
            else
                refuse("Unsupported CSS font weight: %*", value);
        } else if (name == "COLOR") {
            const int r = value.size() == 7 && value[0] == '#' ? hexPair(value, 1) : -1;
            const int g = value.size() == 7 && value[0] == '#' ? hexPair(value, 3) : -1;
            const int b = value.size() == 7 && value[0] == '#' ? hexPair(value, 5) : -1;
            if (value == "INHERIT")
                style.color = SimpleHTMLStyle::inheritColor();
            else if (r >= 0 && g >= 0 && b >= 0)
                style.color = gui::ColorRGBAf{float(r) / 255.0f, float(g) / 255.0f, float(b) / 255.0f, 1.0f};
            else
                // Non-hexadecimal digits are refused like any other unsupported colour.
                refuse("Unsupported CSS color value: %*", value);
        } else if (name == "DIRECTION") {
            if (value != "LTR" && value != "RTL")
                refuse("Unsupported CSS direction value: %*", value);
        } else if (name == "PADDING-TOP") {
            style.paddingTop = parseCssSize(FastString(value));
        } else if (name == "PADDING-BOTTOM") {
            style.paddingBottom = parseCssSize(FastString(value));
        } else if (name == "PADDING-LEFT") {
            style.paddingLeft = parseCssSize(FastString(value));
        } else if (name == "PADDING-RIGHT") {
            style.paddingRight = parseCssSize(FastString(value));
        } else if (name == "PADDING" || name == "MARGIN") {
            std::vector<std::int32_t> sizes;
            for (const std::string& part : splitAt(value, ' '))
                sizes.push_back(parseCssSize(FastString(part)));
            switch (sizes.size()) {
            case 1:
                style.paddingTop = style.paddingRight = style.paddingBottom = style.paddingLeft = sizes[0];
                break;
            case 2:
                style.paddingTop = style.paddingBottom = sizes[0];
                style.paddingLeft = style.paddingRight = sizes[1];
                break;
            case 3:
                style.paddingTop = sizes[0];
                style.paddingLeft = style.paddingRight = sizes[1];
                style.paddingBottom = sizes[2];
                break;
            case 4:
                style.paddingTop = sizes[0];
                style.paddingRight = sizes[1];
                style.paddingBottom = sizes[2];
                style.paddingLeft = sizes[3];
                break;
            default:
                refuse("Unsupported CSS padding/margin sizes: %*", value);
                break;
            }
        } else if (name == "HEIGHT") {
            style.height = parseCssSize(FastString(value));
        }
        ORU_LOG(debug::LogDebug, "Key: %*, value: %*") % name % value;
        p = semicolon == std::string::npos ? s.size() : semicolon + 1;
    }
    return style;
}

FastString classAttribute(const xml::XmlDocument::NodeIterator& element)
{
    const xml::AttributeIterator attribute = element.attribute(FastString("class"));
    return attribute.valid() ? attribute.value().toUpper() : FastString();
}

SimpleHTMLStyle classStyle(const FastString& classes, const SimpleHTMLStyleMap& map)
{
    SimpleHTMLStyle result;
    bool first = true;
    for (const std::string& name : splitAt(classes.toStdString(), ' ')) {
        const auto it = map.find(FastString("." + name));
        const SimpleHTMLStyle style = it == map.end() ? SimpleHTMLStyle() : it->second;
        if (first)
            result = style;
        else
            result.merge(style, false);
        first = false;
    }
    return result;
}

} // namespace oru::plugin_common
