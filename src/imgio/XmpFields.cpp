/*
 * Pulls a fixed set of properties out of an XMP packet with a streaming expat parse, and
 * separately judges by name whether a property falls in a wider set. The parser callbacks form a
 * state machine: outside a field they look for wanted names on or directly under an
 * rdf:Description, inside one they gather its text or list items, and the closing tag turns these
 * into an XmpField. The first occurrence of a property wins. Element texts and lists are gathered
 * within kMaxPropertyBytes and kMaxArrayItems. A malformed packet still gives the fields completed
 * before the error.
 */
#include "imgio/XmpFields.h"

#include <expat.h>

#include <cstring>
#include <set>
#include <string_view>

namespace oru::metadata {

namespace {

// Decides how a field is read: only Text is also taken from an attribute of rdf:Description, and
// only Alt is reduced from several items to one. A List written as plain text still comes out, as
// a single item.
enum class Kind
{
    Text,
    Alt,
    List
};

// Matching goes by namespace URI and local name. The prefix a packet binds plays no part; the
// reported name takes the one given here.
struct Wanted
{
    const char* uri;
    const char* local; // a local name ending in '*' stands for all that begin so
    const char* prefix;
    Kind kind;
};

constexpr const char* kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr const char* kDc = "http://purl.org/dc/elements/1.1/";
constexpr const char* kXmp = "http://ns.adobe.com/xap/1.0/";

const Wanted kWanted[] = {
    {kDc, "title", "dc", Kind::Alt},
    {kDc, "description", "dc", Kind::Alt},
    {kDc, "rights", "dc", Kind::Alt},
    {kDc, "creator", "dc", Kind::List},
    {kDc, "subject", "dc", Kind::List},
    {"http://ns.adobe.com/lightroom/1.0/", "hierarchicalSubject", "lr", Kind::List},
    {kXmp, "Rating", "xmp", Kind::Text},
    {kXmp, "Label", "xmp", Kind::Text},
    {"http://ns.adobe.com/exif/1.0/", "GPS*", "exif", Kind::Text},
    {"http://ns.adobe.com/photoshop/1.0/", "City", "photoshop", Kind::Text},
    {"http://ns.adobe.com/photoshop/1.0/", "State", "photoshop", Kind::Text},
    {"http://ns.adobe.com/photoshop/1.0/", "Country", "photoshop", Kind::Text},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "Location", "Iptc4xmpCore", Kind::Text},
    {"http://iptc.org/std/Iptc4xmpCore/1.0/xmlns/", "CountryCode", "Iptc4xmpCore", Kind::Text},
};

// Names come from the parser as "URI local".
const Wanted* wanted(std::string_view name, std::string& property)
{
    // A local name cannot hold a space, so the last one is the separator. A name in no namespace
    // has none and is refused.
    const std::size_t space = name.rfind(' ');
    if (space == std::string_view::npos)
        return nullptr;
    const std::string_view uri = name.substr(0, space), local = name.substr(space + 1);
    for (const Wanted& w : kWanted) {
        // For GPS* the first three characters are compared, so GPSLatitude matches and is reported
        // as exif:GPSLatitude.
        const std::string_view l = w.local;
        const bool matches =
            l.back() == '*' ? local.substr(0, l.size() - 1) == l.substr(0, l.size() - 1) : local == l;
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
    // The length is compared first, which keeps name[n] inside the name.
    return name.size() == n + 1 + std::strlen(local) && name.substr(0, n) == kRdf && name[n] == ' ' &&
           name.substr(n + 1) == local;
}

// Good for one packet: read moves the gathered fields out, and the depth, the stack and the seen
// names are not reset.
class FieldReader
{
public:
    std::vector<XmpField> read(const std::string& packet)
    {
        XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
        if (!parser)
            return {};
        // Kept for the doctype handler, which is given only this object.
        _parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &FieldReader::start, &FieldReader::end);
        XML_SetCharacterDataHandler(parser, &FieldReader::text);
        // No packet declares a document type: its entities are never expanded.
        XML_SetStartDoctypeDeclHandler(
            parser, [](void* self, const XML_Char*, const XML_Char*, const XML_Char*, int) {
                // Stopped for good, not suspended: XML_Parse then reports an error and the loop in
                // read ends.
                XML_StopParser(static_cast<FieldReader*>(self)->_parser, XML_FALSE);
            });
        // Fed in pieces, so that a packet's bytes are never copied whole once more.
        constexpr std::size_t kPiece = std::size_t(1) << 16;
        // A packet of 150000 bytes goes in as 65536, 65536 and 18928 bytes, the last flagged as
        // final. An empty packet makes no call and gives no fields.
        for (std::size_t at = 0; at < packet.size(); at += kPiece) {
            const std::size_t n = std::min(kPiece, packet.size() - at);
            if (XML_Parse(parser, packet.data() + at, int(n), at + n == packet.size()) != XML_STATUS_OK)
                break;
        }
        XML_ParserFree(parser);
        return std::move(_fields);
    }

private:
    static void start(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<FieldReader*>(self)->onStart(name, attributes);
    }
    static void end(void* self, const XML_Char*) { static_cast<FieldReader*>(self)->onEnd(); }
    static void text(void* self, const XML_Char* s, int n)
    {
        static_cast<FieldReader*>(self)->onText(std::string_view(s, std::size_t(n)));
    }

    // The depth is raised before anything looks at it and lowered last in onEnd, so both see the
    // same number for one element. A field's own element is pushed on _stack and popped when the
    // field closes; elements inside the field never touch the stack.
    void onStart(std::string_view name, const XML_Char** attributes)
    {
        ++_depth;
        if (_field) {
            // Only the exact nesting of field, container and rdf:li counts: with the field at
            // depth 4, the container must be at 5 and its items at 6. Another element inside an
            // item spoils that item; anywhere else in the field it spoils the whole field.
            if (_depth == _fieldDepth + 1 && (isRdf(name, "Bag") || isRdf(name, "Seq") || isRdf(name, "Alt")))
                _container = true;
            else if (_container && !_inItem && _depth == _fieldDepth + 2 && isRdf(name, "li")) {
                _inItem = true;
                _itemDepth = _depth;
                _itemText.clear();
                _itemLang.clear();
                _itemStructured = false;
                for (const XML_Char** a = attributes; a[0]; a += 2)
                    if (std::string_view(a[0]) == "http://www.w3.org/XML/1998/namespace lang")
                        _itemLang = a[1];
            } else if (_inItem)
                _itemStructured = true;
            else
                _structured = true;
            return;
        }
        // Read before the push, since it is the parent that must be an rdf:Description.
        const bool inDescription = !_stack.empty() && _stack.back();
        _stack.push_back(isRdf(name, "Description"));
        if (isRdf(name, "Description")) {
            for (const XML_Char** a = attributes; a[0]; a += 2) {
                std::string property;
                const Wanted* w = wanted(a[0], property);
                // The name enters _seen even when the value is empty, so a later element of that
                // name is ignored too.
                if (w && w->kind == Kind::Text && _seen.insert(property).second && a[1][0] != 0)
                    add(property, {std::string(a[1])});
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
        _text.clear();
        _items.clear();
        _langs.clear();
        _cut = PropertyCut();
        _listBytes = 0;
    }

    // The parser may deliver one text in several calls, so pieces are appended. Whitespace between
    // the items of a container is dropped here; what stands before the container lands in _text,
    // which onEnd disregards once it has seen a container.
    void onText(std::string_view s)
    {
        if (!_field || _structured)
            return;
        std::string& into = _inItem ? _itemText : _text;
        if (_inItem && _itemStructured)
            return;
        if (!_inItem && _container)
            return;
        // Past the bound a text is not kept: its length is still counted for the note.
        if (into.size() + s.size() > kMaxPropertyBytes) {
            _overlong += s.size();
            into.clear();
            _tooLong = true;
            return;
        }
        // The buffer was emptied when the bound was passed; without the flag the tail of the text
        // would be taken for the whole.
        if (!_tooLong)
            into.append(s);
    }

    void onEnd()
    {
        if (_inItem && _depth == _itemDepth) {
            _inItem = false;
            if (!_itemStructured && !_tooLong && !_itemText.empty()) {
                ++_cut.items;
                // Lengths are reckoned as if the items were joined by one-byte separators: "ab"
                // and "cde" make 2 + 1 + 3 = 6. An item that does not fit is left out, but a
                // shorter one after it may still be kept.
                const std::uint64_t next = _listBytes + (_cut.kept ? 1 : 0) + _itemText.size();
                _cut.bytes += (_cut.items > 1 ? 1 : 0) + _itemText.size();
                if (_cut.kept < kMaxArrayItems && next <= kMaxPropertyBytes) {
                    ++_cut.kept;
                    _listBytes = next;
                    // Both lists must grow together: the choice of the default language finds an
                    // index in _langs and uses it on _items.
                    _items.push_back(_itemText);
                    _langs.push_back(_itemLang);
                }
            }
            _tooLong = false;
            _overlong = 0;
        } else if (_field && _depth == _fieldDepth) {
            if (!_structured) {
                if (!_container && !_tooLong && !_text.empty())
                    add(_property, {_text});
                else if (!_container && _tooLong)
                    addCut(_property, PropertyCut{0, 1, _overlong});
                else if (_container && _field->kind == Kind::Alt && !_items.empty()) {
                    // The default language's text, else the first.
                    std::size_t pick = 0;
                    for (std::size_t i = 0; i < _items.size(); ++i)
                        if (_langs[i] == "x-default") {
                            pick = i;
                            break;
                        }
                    add(_property, {_items[pick]});
                } else if (_container && !_items.empty()) {
                    // The cut goes along only when fewer items were kept than counted.
                    add(_property, _items, _cut.kept < _cut.items ? _cut : PropertyCut());
                }
            }
            // Marked even when nothing was added, so an empty or structured first occurrence also
            // shuts out later ones.
            _seen.insert(_property);
            _field = nullptr;
            _tooLong = false;
            _overlong = 0;
            _stack.pop_back();
        } else if (!_field && !_stack.empty())
            _stack.pop_back();
        --_depth;
    }

    void add(const std::string& name, std::vector<std::string> items, PropertyCut cut = PropertyCut())
    {
        _fields.push_back(XmpField{name, std::move(items), cut});
    }
    void addCut(const std::string& name, PropertyCut cut) { _fields.push_back(XmpField{name, {}, cut}); }

    XML_Parser _parser = nullptr;
    int _depth = 0;
    // Whether each open element outside a field is an rdf:Description.
    std::vector<bool> _stack;
    std::set<std::string> _seen;
    // Points into kWanted while the parser is inside a wanted element, and is null otherwise; the
    // callbacks choose their branch by it.
    const Wanted* _field = nullptr;
    std::string _property;
    int _fieldDepth = 0;
    bool _container = false;
    bool _structured = false;
    std::string _text;
    bool _inItem = false;
    int _itemDepth = 0;
    bool _itemStructured = false;
    std::string _itemText;
    std::string _itemLang;
    bool _tooLong = false;
    std::uint64_t _overlong = 0;
    std::vector<std::string> _items;
    std::vector<std::string> _langs;
    PropertyCut _cut;
    // Joined length of the kept items alone, whereas _cut.bytes also grows for those left out by
    // the bounds on the list.
    std::uint64_t _listBytes = 0;
    std::vector<XmpField> _fields;
};

} // namespace

std::vector<XmpField> readPhotographersFields(const std::string& packet)
{
    return FieldReader().read(packet);
}

// Judges by the top-level property alone, so a node deep inside a structure shares the answer of
// its root. A name without a colon is refused.
bool isPhotographersProperty(const std::string& name)
{
    const std::size_t colon = name.find(':');
    if (colon == std::string::npos)
        return false;
    const std::string prefix = name.substr(0, colon);
    // Cuts off an index or a path step: in "dc:subject[3]" the colon is at 2 and the bracket at
    // 10, which leaves the 7 characters of "subject".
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
