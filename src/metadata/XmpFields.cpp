#include "metadata/XmpFields.h"

// Debian's expat is built with document types; its guard against entities that grow a packet is
// declared only so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <cstring>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

namespace oru::metadata {

namespace {

enum class Kind
{
    Text,
    Alt,
    List
};

struct Wanted
{
    const char* uri;
    const char* local; // "GPS*" stands for the GPS properties of the EXIF schema
    const char* prefix;
    Kind kind;
};

constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* kXmp = "http://ns.adobe.com/xap/1.0/";
constexpr const char* kExif = "http://ns.adobe.com/exif/1.0/";
constexpr const char* kLr = "http://ns.adobe.com/lightroom/1.0/";
constexpr const char* kPhotoshop = "http://ns.adobe.com/photoshop/1.0/";
constexpr const char* kIptcCore = "http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/";
constexpr const char* kXmlLang = "http://www.w3.org/XML/1998/namespace lang";

const Wanted kWanted[] = {
    {kDc, "title", "dc", Kind::Alt},
    {kDc, "description", "dc", Kind::Alt},
    {kDc, "rights", "dc", Kind::Alt},
    {kDc, "creator", "dc", Kind::List},
    {kDc, "subject", "dc", Kind::List},
    {kLr, "hierarchicalSubject", "lr", Kind::List},
    {kXmp, "Rating", "xmp", Kind::Text},
    {kXmp, "Label", "xmp", Kind::Text},
    {kExif, "GPS*", "exif", Kind::Text},
    {kPhotoshop, "City", "photoshop", Kind::Text},
    {kPhotoshop, "State", "photoshop", Kind::Text},
    {kPhotoshop, "Country", "photoshop", Kind::Text},
    {kIptcCore, "Location", "Iptc4xmpCore", Kind::Text},
    {kIptcCore, "CountryCode", "Iptc4xmpCore", Kind::Text},
};

// The GPS properties a camera or a photo manager writes: a packet of made-up ones is no position.
bool isGpsName(std::string_view local)
{
    static const std::unordered_set<std::string_view> names = {
        "GPSVersionID",     "GPSLatitudeRef",     "GPSLatitude",         "GPSLongitudeRef",
        "GPSLongitude",     "GPSAltitudeRef",     "GPSAltitude",         "GPSTimeStamp",
        "GPSSatellites",    "GPSStatus",          "GPSMeasureMode",      "GPSDOP",
        "GPSSpeedRef",      "GPSSpeed",           "GPSTrackRef",         "GPSTrack",
        "GPSImgDirectionRef", "GPSImgDirection",  "GPSMapDatum",         "GPSDestLatitudeRef",
        "GPSDestLatitude",  "GPSDestLongitudeRef", "GPSDestLongitude",   "GPSDestBearingRef",
        "GPSDestBearing",   "GPSDestDistanceRef", "GPSDestDistance",     "GPSProcessingMethod",
        "GPSAreaInformation", "GPSDateStamp",     "GPSDifferential",     "GPSHPositioningError"};
    return names.count(local) != 0;
}

// Names come from the parser as "URI local".
const Wanted* wanted(std::string_view name, std::string& property)
{
    const std::size_t space = name.rfind(' ');
    if (space == std::string_view::npos)
        return nullptr;
    const std::string_view uri = name.substr(0, space), local = name.substr(space + 1);
    for (const Wanted& w : kWanted) {
        const std::string_view l = w.local;
        const bool matches = l == "GPS*" ? isGpsName(local) : local == l;
        if (uri == w.uri && matches) {
            property = std::string(w.prefix) + ":" + std::string(local);
            return &w;
        }
    }
    return nullptr;
}

bool isRdf(std::string_view name, const char* local)
{
    const std::size_t n = std::strlen(kRdf);
    return name.size() == n + 1 + std::strlen(local) && name.substr(0, n) == kRdf && name[n] == ' ' &&
           name.substr(n + 1) == local;
}

// The URIs of the prefixes the fields are written with, for a packet that uses one without
// declaring it (as older writers do).
const char* conventionalUri(std::string_view prefix)
{
    static const std::map<std::string_view, const char*> uris = {
        {"rdf", kRdf},     {"dc", kDc},         {"xmp", kXmp},       {"exif", kExif},
        {"lr", kLr},       {"photoshop", kPhotoshop}, {"Iptc4xmpCore", kIptcCore},
        {"xml", "http://www.w3.org/XML/1998/namespace"}};
    const auto it = uris.find(prefix);
    return it == uris.end() ? nullptr : it->second;
}

class FieldReader
{
public:
    std::vector<XmpField> read(const std::string& packet)
    {
        if (run(packet, true) == XML_ERROR_UNBOUND_PREFIX) {
            // Read again, the prefixes resolved here: a declared one by its declaration, one never
            // declared by the URI the fields are known under.
            *this = FieldReader();
            run(packet, false);
        }
        return std::move(_fields);
    }

private:
    XML_Error run(const std::string& packet, bool namespaces)
    {
        XML_Parser parser = namespaces ? XML_ParserCreateNS(nullptr, ' ') : XML_ParserCreate(nullptr);
        if (!parser)
            return XML_ERROR_NO_MEMORY;
        _parser = parser;
        XML_SetUserData(parser, this);
        if (namespaces)
            XML_SetElementHandler(parser, &FieldReader::start, &FieldReader::end);
        else
            XML_SetElementHandler(parser, &FieldReader::startPrefixed, &FieldReader::endPrefixed);
        XML_SetCharacterDataHandler(parser, &FieldReader::text);
        // A packet may declare a document type: the entities it declares are never expanded in a
        // text (a text that uses one is not kept), and an attribute may not grow by them.
        XML_SetDefaultHandler(parser, &FieldReader::other);
        XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 1 << 16);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 2.0f);
        // Fed whole, as far as one call takes: given in the final call the parser reads the bytes
        // where they are, while a tag cut between two calls is scanned again from its start at each
        // (the square of one long tag: 100,000 attributes cost twice the time in pieces of 64 KB).
        constexpr std::size_t kPiece = std::size_t(1) << 30;
        XML_Error error = XML_ERROR_NONE;
        for (std::size_t at = 0; at < packet.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, packet.size() - at);
            if (XML_Parse(parser, packet.data() + at, int(n), at + n == packet.size()) != XML_STATUS_OK) {
                error = XML_GetErrorCode(parser);
                break;
            }
        }
        XML_ParserFree(parser);
        _parser = nullptr;
        return error;
    }

    static void start(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<FieldReader*>(self)->onStart(name, attributes);
    }
    static void end(void* self, const XML_Char*) { static_cast<FieldReader*>(self)->onEnd(); }
    static void text(void* self, const XML_Char* s, int n)
    {
        static_cast<FieldReader*>(self)->onText(std::string_view(s, std::size_t(n)));
    }
    static void other(void* self, const XML_Char* s, int n)
    {
        static_cast<FieldReader*>(self)->onOther(std::string_view(s, std::size_t(n)));
    }
    static void startPrefixed(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<FieldReader*>(self)->onStartPrefixed(name, attributes);
    }
    static void endPrefixed(void* self, const XML_Char*)
    {
        FieldReader& r = *static_cast<FieldReader*>(self);
        r.onEnd();
        for (const std::string& prefix : r._declaredHere.back())
            if (auto& uris = r._declared[prefix]; !uris.empty())
                uris.pop_back();
        r._declaredHere.pop_back();
    }

    // "prefix:local" as the namespace-aware parser names it ("URI local"); an attribute without a
    // prefix has no namespace, an element takes the default one.
    std::string resolve(std::string_view name, bool element) const
    {
        const std::size_t colon = name.find(':');
        const std::string prefix(colon == std::string_view::npos ? std::string_view() : name.substr(0, colon));
        if (colon == std::string_view::npos && !element)
            return std::string(name);
        const auto it = _declared.find(prefix);
        const char* uri = it != _declared.end() && !it->second.empty() ? it->second.back().c_str()
                          : prefix.empty()                             ? nullptr
                                                                       : conventionalUri(prefix);
        if (!uri)
            return std::string(name);
        return std::string(uri) + " " + std::string(colon == std::string_view::npos ? name : name.substr(colon + 1));
    }

    void onStartPrefixed(std::string_view name, const XML_Char** attributes)
    {
        _declaredHere.emplace_back();
        for (const XML_Char** a = attributes; a[0]; a += 2) {
            const std::string_view n = a[0];
            if (n == "xmlns" || n.substr(0, 6) == "xmlns:") {
                const std::string prefix(n.size() > 5 ? n.substr(6) : std::string_view());
                _declared[prefix].emplace_back(a[1]);
                _declaredHere.back().push_back(prefix);
            }
        }
        std::vector<std::string> resolved;
        for (const XML_Char** a = attributes; a[0]; a += 2) {
            const std::string_view n = a[0];
            if (n != "xmlns" && n.substr(0, 6) != "xmlns:") {
                resolved.push_back(resolve(n, false));
                resolved.emplace_back(a[1]);
            }
        }
        std::vector<const XML_Char*> pointers;
        for (const std::string& s : resolved)
            pointers.push_back(s.c_str());
        pointers.push_back(nullptr);
        onStart(resolve(name, true), pointers.data());
    }

    // Where text goes now: the text of a field or of a list's item being read, or nowhere.
    bool takesText() const
    {
        if (!_field || _structured)
            return false;
        return _inItem ? !_itemStructured : !_container;
    }

    void onStart(std::string_view name, const XML_Char** attributes)
    {
        ++_depth;
        if (_field) {
            if (_depth == _fieldDepth + 1 && (isRdf(name, "Bag") || isRdf(name, "Seq") || isRdf(name, "Alt")))
                _container = true;
            else if (_container && !_inItem && _depth == _fieldDepth + 2 && isRdf(name, "li")) {
                _inItem = true;
                _itemDepth = _depth;
                startText();
                _itemLang.clear();
                _itemStructured = false;
                for (const XML_Char** a = attributes; a[0]; a += 2)
                    if (std::string_view(a[0]) == kXmlLang)
                        _itemLang = a[1];
            } else if (_inItem)
                _itemStructured = true;
            else
                _structured = true;
            return;
        }
        const bool inDescription = !_stack.empty() && _stack.back();
        _stack.push_back(isRdf(name, "Description"));
        if (isRdf(name, "Description")) {
            for (const XML_Char** a = attributes; a[0]; a += 2) {
                std::string property;
                const Wanted* w = wanted(a[0], property);
                if (!w || w->kind != Kind::Text || !_seen.insert(property).second || a[1][0] == 0)
                    continue;
                const std::size_t n = std::strlen(a[1]);
                if (n > kMaxPropertyBytes)
                    addCut(property, PropertyCut{0, 1, n});
                else
                    add(property, {std::string(a[1], n)});
            }
            return;
        }
        std::string property;
        const Wanted* w = inDescription ? wanted(name, property) : nullptr;
        if (!w || _seen.count(property))
            return;
        _field = w;
        _property = property;
        _fieldDepth = _depth;
        _container = false;
        _structured = false;
        startText();
        _items.clear();
        _langs.clear();
        _cut = PropertyCut();
        _listBytes = 0;
        _partial = false;
    }

    void startText()
    {
        _text.clear();
        _textBytes = 0;
        _entity = false;
    }

    void onText(std::string_view s)
    {
        if (!takesText())
            return;
        // Past the bound a text is not kept: its whole length is still counted for the note.
        _textBytes += s.size();
        if (_textBytes > kMaxPropertyBytes)
            _text = std::string();
        else if (!_entity)
            _text.append(s);
    }

    // An entity the packet declares, used in a text: the text is not what was written.
    void onOther(std::string_view s)
    {
        if (s.size() > 2 && s.front() == '&' && s.back() == ';' && takesText()) {
            _entity = true;
            _text = std::string();
        }
    }

    bool tooLong() const { return _textBytes > kMaxPropertyBytes; }

    // A list's item, or a language of an alternative: kept while the list is within its bounds, from
    // its first item on.
    void endItem()
    {
        _inItem = false;
        _partial = _partial || (_entity && !_itemStructured);
        if (_itemStructured || _entity || (!tooLong() && _text.empty()))
            return;
        ++_cut.items;
        const std::uint64_t size = tooLong() ? _textBytes : _text.size();
        const std::uint64_t next = _listBytes + (_cut.kept ? 1 : 0) + size;
        _cut.bytes += (_cut.items > 1 ? 1 : 0) + size;
        if (_cut.kept + 1 != _cut.items)
            return;
        if (_cut.kept < kMaxArrayItems && next <= kMaxPropertyBytes) {
            ++_cut.kept;
            _listBytes = next;
            _items.push_back(std::move(_text));
            _langs.push_back(_itemLang);
        } else
            _cut.bound = _cut.kept < kMaxArrayItems ? CutBound::Bytes : CutBound::Items;
    }

    void endField()
    {
        const PropertyCut cut = _cut.kept < _cut.items ? _cut : PropertyCut();
        if (_structured) {
            // A structure is no field this pass keeps.
        } else if (!_container) {
            if (tooLong())
                addCut(_property, PropertyCut{0, 1, _textBytes});
            else if (!_entity && !_text.empty())
                add(_property, {std::move(_text)});
        } else if (_items.empty()) {
            if (_cut.items != 0)
                addCut(_property, _cut);
        } else if (_field->kind == Kind::Alt) {
            // The default language first, as the toolkit puts it: it trades places with the first.
            for (std::size_t i = 1; i < _langs.size(); ++i)
                if (_langs[i] == "x-default" && _langs[0] != "x-default") {
                    std::swap(_items[0], _items[i]);
                    std::swap(_langs[0], _langs[i]);
                    break;
                }
            XmpField field{_property, std::move(_items), {}, cut, _partial};
            if (field.items.size() > 1)
                field.languages = std::move(_langs);
            _fields.push_back(std::move(field));
        } else {
            add(_property, std::move(_items), cut);
            _fields.back().partial = _partial;
        }
        _seen.insert(_property);
        _field = nullptr;
        _text = std::string();
        _items.clear();
        _langs.clear();
    }

    void onEnd()
    {
        if (_inItem && _depth == _itemDepth)
            endItem();
        else if (_field && _depth == _fieldDepth) {
            endField();
            _stack.pop_back();
        } else if (!_field && !_stack.empty())
            _stack.pop_back();
        --_depth;
    }

    void add(const std::string& name, std::vector<std::string> items, PropertyCut cut = PropertyCut())
    {
        _fields.push_back(XmpField{name, std::move(items), {}, cut, false});
    }
    void addCut(const std::string& name, PropertyCut cut) { _fields.push_back(XmpField{name, {}, {}, cut, false}); }

    XML_Parser _parser = nullptr;
    int _depth = 0;
    // Whether each open element outside a field is an rdf:Description.
    std::vector<bool> _stack;
    std::unordered_set<std::string> _seen;
    const Wanted* _field = nullptr;
    std::string _property;
    int _fieldDepth = 0;
    bool _container = false;
    bool _structured = false;
    // The text being read (a field's or an item's), all its bytes, and whether it uses an entity.
    std::string _text;
    std::uint64_t _textBytes = 0;
    bool _entity = false;
    // An item of the field being read used an entity.
    bool _partial = false;
    bool _inItem = false;
    int _itemDepth = 0;
    bool _itemStructured = false;
    std::string _itemLang;
    std::vector<std::string> _items;
    std::vector<std::string> _langs;
    PropertyCut _cut;
    std::uint64_t _listBytes = 0;
    std::vector<XmpField> _fields;
    // Read with prefixes as written: each prefix's declarations in force, innermost last, and the
    // prefixes each open element declared.
    std::unordered_map<std::string, std::vector<std::string>> _declared;
    std::vector<std::vector<std::string>> _declaredHere;
};

} // namespace

std::vector<XmpField> readPhotographersFields(const std::string& packet)
{
    return FieldReader().read(packet);
}

bool isLanguageTree(const XmpField& field)
{
    return field.languages.size() > 1 && field.languages.size() == field.items.size();
}

std::vector<XmpNode> languageTree(const XmpField& field)
{
    std::vector<XmpNode> nodes;
    nodes.push_back(XmpNode{"", kXmpArray | kXmpOrdered | kXmpAlternate | kXmpAltText, ""});
    for (std::size_t i = 0; i < field.items.size(); ++i) {
        const std::string item = "[" + std::to_string(i + 1) + "]";
        nodes.push_back(XmpNode{item, 0, field.items[i]});
        nodes.push_back(XmpNode{item + "/?xml:lang", 0,
                                i < field.languages.size() && !field.languages[i].empty() ? field.languages[i]
                                                                                          : "x-default"});
    }
    return nodes;
}

bool isPhotographersProperty(const std::string& name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string prefix = name.substr(0, colon);
    const std::size_t end = name.find_first_of("/[", colon);
    const std::string local =
        name.substr(colon + 1, end == std::string::npos ? std::string::npos : end - colon - 1);
    // The EXIF block, GPS included, and the TIFF tags beside it.
    if (prefix == "exif" || prefix == "exifEX" || prefix == "tiff" || prefix == "aux")
        return true;
    // The IPTC block: every field it takes, but the long lists that are no part of it.
    if (prefix == "photoshop")
        return local != "DocumentAncestors" && local != "TextLayers" && local != "History";
    if (prefix == "Iptc4xmpCore")
        return true;
    static const std::set<std::string> named = {"dc:title",
                                                "dc:description",
                                                "dc:rights",
                                                "dc:creator",
                                                "dc:subject",
                                                "lr:hierarchicalSubject",
                                                "xmp:Rating",
                                                "xmp:Label",
                                                "xmp:CreateDate",
                                                "xmp:ModifyDate",
                                                "xmpRights:UsageTerms",
                                                "xmpRights:Marked",
                                                "xmpRights:WebStatement",
                                                "Iptc4xmpExt:LocationCreated",
                                                "Iptc4xmpExt:LocationShown"};
    return named.count(prefix + ":" + local) != 0;
}

} // namespace oru::metadata
