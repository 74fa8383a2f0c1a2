#include "imgio/XmpPacketCheck.h"

#include "text/Utf.h"

#include <expat.h>

#include <algorithm>
#include <limits>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace oru::metadata {

namespace {

constexpr const char* RdfSyntaxNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Expat joins a name's namespace, local part and prefix with this; XML text can never hold it.
constexpr char Separator = '\x01';

bool forbiddenControl(std::uint32_t c)
{
    return c < 0x20 && c != '\t' && c != '\n' && c != '\r';
}

// Windows-1252 for the bytes 0x80 to 0x9F; 0 where it defines none.
constexpr std::uint16_t Windows1252[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                           0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// "&#x" with one or two hexadecimal digits and ";": its value, or -1.
int shortHexReference(std::string_view t, size_t at, size_t& length)
{
    if (t.compare(at, 3, "&#x") != 0)
        return -1;
    int value = 0;
    size_t i = at + 3;
    for (; i < t.size() && i < at + 5; ++i) {
        const char c = t[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            break;
        value = value * 16 + digit;
    }
    if (i == at + 3 || i >= t.size() || t[i] != ';')
        return -1;
    length = i + 1 - at;
    return value;
}

// The packet as UTF-8 that XML allows, each byte it forbids taken as the toolkit takes it.
std::string cleaned(std::string_view in)
{
    std::string out;
    out.reserve(in.size());
    const char* const end = in.data() + in.size();
    for (size_t i = 0; i < in.size();) {
        const unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) {
            if (c == '&') {
                size_t length = 0;
                const int value = shortHexReference(in, i, length);
                if (value >= 0 && forbiddenControl(std::uint32_t(value))) {
                    out += ' ';
                    i += length;
                    continue;
                }
            }
            out += forbiddenControl(c) || c == 0x7F ? ' ' : char(c);
            ++i;
            continue;
        }
        std::uint32_t codepoint = 0;
        const char* next = text::decodeUtf8Replacing(in.data() + i, end, codepoint);
        const size_t taken = size_t(next - (in.data() + i));
        if (codepoint != 0xFFFD || in.compare(i, taken, "\xEF\xBF\xBD") == 0) {
            out.append(in.data() + i, taken);
            i += taken;
            continue;
        }
        // A byte that begins no well-formed sequence stands for itself in Windows-1252.
        const std::uint32_t mapped = c < 0xA0 ? Windows1252[c - 0x80] : c;
        if (mapped == 0)
            out += ' ';
        else
            text::appendUtf8(out, mapped);
        ++i;
    }
    return out;
}

void appendEscaped(std::string& out, const char* s, size_t n, bool attribute)
{
    for (size_t i = 0; i < n; ++i) {
        const char c = s[i];
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        // A line end read back raw would be normalised: written as a reference it stays as read.
        case '\r':
            out += "&#xD;";
            break;
        case '"':
            attribute ? out += "&quot;" : out += c;
            break;
        case '\t':
            attribute ? out += "&#x9;" : out += c;
            break;
        case '\n':
            attribute ? out += "&#xA;" : out += c;
            break;
        default:
            out += c;
        }
    }
}

struct Name
{
    std::string_view uri; // empty: in no namespace
    std::string_view local;
    std::string_view prefix;
    bool inNamespace = false;
};

// "uri SEP local SEP prefix", "uri SEP local" or "local", as Expat gives names with triplets on.
Name split(const char* s)
{
    const std::string_view all(s);
    Name n;
    const size_t first = all.find(Separator);
    if (first == std::string_view::npos) {
        n.local = all;
        return n;
    }
    n.inNamespace = true;
    n.uri = all.substr(0, first);
    const size_t second = all.find(Separator, first + 1);
    n.local =
        all.substr(first + 1, second == std::string_view::npos ? std::string_view::npos : second - first - 1);
    if (second != std::string_view::npos)
        n.prefix = all.substr(second + 1);
    return n;
}

size_t qualifiedLength(const Name& n)
{
    return n.prefix.empty() ? n.local.size() : n.prefix.size() + 1 + n.local.size();
}

void appendQualified(std::string& out, const Name& n)
{
    if (!n.prefix.empty()) {
        out += n.prefix;
        out += ':';
    }
    out += n.local;
}

// Reads the packet, measures the toolkit's work on what it reads, and writes it back out.
class Check
{
public:
    Check() : _parser(XML_ParserCreateNS("UTF-8", Separator))
    {
        if (!_parser)
            return;
        XML_SetReturnNSTriplet(_parser, 1);
        XML_SetUserData(_parser, this);
        XML_SetElementHandler(_parser, &Check::onStart, &Check::onEnd);
        XML_SetCharacterDataHandler(_parser, &Check::onText);
        XML_SetStartNamespaceDeclHandler(_parser, &Check::onNamespace);
        // The toolkit refuses a document type, and with none no entity can grow the text.
        XML_SetStartDoctypeDeclHandler(_parser, &Check::onDoctype);
    }
    ~Check()
    {
        if (_parser)
            XML_ParserFree(_parser);
    }
    Check(const Check&) = delete;
    Check& operator=(const Check&) = delete;

    CheckedXmpPacket run(const std::string& text)
    {
        CheckedXmpPacket result;
        if (!_parser) {
            result.unreadable = "no memory for the XML parser";
            return result;
        }
        _out.reserve(text.size() + text.size() / 8);
        // Fed in pieces: the parser counts a piece's length in an int.
        constexpr size_t Piece = size_t(1) << 20;
        bool ok = true;
        for (size_t at = 0; ok;) {
            const size_t n = std::min(Piece, text.size() - at);
            const bool last = at + n == text.size();
            ok = XML_Parse(_parser, text.data() + at, int(n), last) == XML_STATUS_OK;
            if (last)
                break;
            at += n;
        }
        if (!_beyond.empty())
            result.beyond = _beyond;
        else if (!_unreadable.empty())
            result.unreadable = _unreadable;
        else if (!ok) {
            result.unreadable = std::string(XML_ErrorString(XML_GetErrorCode(_parser))) + " at line " +
                                std::to_string(XML_GetCurrentLineNumber(_parser)) + ", column " +
                                std::to_string(XML_GetCurrentColumnNumber(_parser));
        } else {
            for (const auto& [uri, group] : _groups) {
                addProduct(group.properties, group.nodes);
                addProduct(group.order + 1, group.nodes);
            }
            if (_steps > kMaxXmpSearchSteps)
                result.beyond = tooManySteps();
            else
                result.text = std::move(_out);
        }
        return result;
    }

private:
    enum Role
    {
        Above,
        Description,
        Property
    };
    struct Open
    {
        Role role;
        std::uint64_t chain;       // bytes of the names from the top down to this element
        std::uint64_t nodesBefore; // nodes counted before it
        std::uint64_t namedChildren = 0;
        std::uint64_t items =
            0; // array items, which the toolkit's parse also handles in growing time, if far more cheaply
        std::string group; // a top-level property's namespace
        std::string name;  // as written, for its end tag
    };
    // Top-level properties by namespace: the toolkit keeps one node per namespace and searches it.
    struct Group
    {
        std::uint64_t order = 0; // namespaces are searched in the order they first appear
        std::uint64_t properties = 0;
        std::uint64_t nodes = 0;
    };

    static std::string tooManySteps()
    {
        return "it holds more properties side by side than can be read in reasonable time";
    }

    // Events that the parser still hands over after the stop are not looked at.
    void stop(std::string& reason, std::string why)
    {
        if (!_stopped)
            reason = std::move(why);
        _stopped = true;
        XML_StopParser(_parser, XML_FALSE);
    }

    Group& groupOf(const std::string& uri)
    {
        const auto [it, added] = _groups.try_emplace(uri);
        if (added)
            it->second.order = _groups.size() - 1;
        return it->second;
    }

    // A name's namespace as the walk groups it; a name in none stays apart from every namespace.
    static std::string groupKey(const Name& n)
    {
        return n.inNamespace ? std::string(n.uri) : std::string("?");
    }

    void addProduct(std::uint64_t a, std::uint64_t b)
    {
        const std::uint64_t most = std::numeric_limits<std::uint64_t>::max();
        _steps = b != 0 && a > (most - _steps) / b ? most : _steps + a * b;
    }

    void closeStartTag()
    {
        if (_startOpen) {
            _out += '>';
            _startOpen = false;
        }
    }

    void start(const char* element, const char** attributes)
    {
        if (_stopped)
            return;
        if (_open.size() >= size_t(kMaxXmpNesting))
            return stop(_beyond,
                        "its elements nest deeper than " + std::to_string(kMaxXmpNesting) + " levels");
        closeStartTag();
        const Name name = split(element);
        Open* parent = _open.empty() ? nullptr : &_open.back();
        Open o{Above,
               (parent ? parent->chain : 0) + qualifiedLength(name) + 1,
               _nodes,
               0,
               0,
               std::string(),
               std::string()};
        const bool isDescription =
            name.inNamespace && name.uri == RdfSyntaxNamespace && name.local == "Description";
        if (!parent || parent->role == Above)
            o.role = isDescription ? Description : Above;
        else
            o.role = Property;
        if (parent && parent->role == Description) {
            o.group = groupKey(name);
            ++groupOf(o.group).properties;
        } else if (parent && parent->role == Property) {
            const bool item = name.inNamespace && name.uri == RdfSyntaxNamespace && name.local == "li";
            ++(item ? parent->items : parent->namedChildren);
        }

        _out += '<';
        appendQualified(o.name, name);
        _out += o.name;
        for (const auto& [prefix, uri] : _declared) {
            _out += prefix.empty() ? " xmlns" : " xmlns:";
            _out += prefix;
            _out += "=\"";
            appendEscaped(_out, uri.data(), uri.size(), true);
            _out += '"';
        }
        _declared.clear();
        std::uint64_t count = 0;
        std::uint64_t names = 0;
        for (const char** a = attributes; *a; a += 2) {
            const Name attribute = split(a[0]);
            ++count;
            names += qualifiedLength(attribute);
            if (o.role == Description) {
                Group& g = groupOf(groupKey(attribute));
                ++g.properties;
                ++g.nodes;
            }
            _out += ' ';
            appendQualified(_out, attribute);
            _out += "=\"";
            appendEscaped(_out, a[1], std::char_traits<char>::length(a[1]), true);
            _out += '"';
        }
        if (o.role == Property)
            o.namedChildren = count;
        _nodes += 1 + count;
        _pathBytes += o.chain * (1 + count) + names;
        if (_pathBytes > kMaxXmpPathBytes)
            return stop(_beyond, "its property paths would take more than " +
                                     std::to_string(kMaxXmpPathBytes >> 20) + " MB");
        _open.push_back(std::move(o));
        _startOpen = true;
    }

    void end()
    {
        if (_stopped || _open.empty())
            return;
        const Open& o = _open.back();
        if (_startOpen) {
            _out += "/>";
            _startOpen = false;
        } else {
            _out += "</";
            _out += o.name;
            _out += '>';
        }
        const std::uint64_t inside = _nodes - o.nodesBefore;
        // Every node below finds its way down through this element's named children.
        addProduct(o.namedChildren, inside);
        addProduct(o.items, o.items / 512);
        if (!o.group.empty())
            groupOf(o.group).nodes += inside;
        _open.pop_back();
        if (_steps > kMaxXmpSearchSteps)
            stop(_beyond, tooManySteps());
    }

    static void XMLCALL onStart(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Check*>(self)->start(name, attributes);
    }
    static void XMLCALL onEnd(void* self, const XML_Char*) { static_cast<Check*>(self)->end(); }
    static void XMLCALL onText(void* self, const XML_Char* s, int n)
    {
        auto* c = static_cast<Check*>(self);
        if (c->_stopped)
            return;
        c->closeStartTag();
        appendEscaped(c->_out, s, size_t(n), false);
    }
    static void XMLCALL onNamespace(void* self, const XML_Char* prefix, const XML_Char* uri)
    {
        static_cast<Check*>(self)->_declared.emplace_back(prefix ? prefix : "", uri ? uri : "");
    }
    static void XMLCALL onDoctype(void* self, const XML_Char*, const XML_Char*, const XML_Char*, int)
    {
        auto* c = static_cast<Check*>(self);
        c->stop(c->_unreadable, "it declares a document type");
    }

    XML_Parser _parser;
    std::string _out;
    bool _startOpen = false;
    bool _stopped = false;
    std::vector<std::pair<std::string, std::string>> _declared; // for the element about to start
    std::vector<Open> _open;
    std::unordered_map<std::string, Group> _groups;
    std::uint64_t _nodes = 0;
    std::uint64_t _pathBytes = 0;
    std::uint64_t _steps = 0;
    std::string _beyond;
    std::string _unreadable;
};

} // namespace

CheckedXmpPacket checkXmpPacket(const std::string& packet)
{
    // The toolkit reads an empty packet as one without properties.
    if (packet.empty())
        return {};
    Check check;
    return check.run(cleaned(packet));
}

} // namespace oru::metadata
