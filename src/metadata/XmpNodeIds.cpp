/*
 * Moves nodes given at the top of an RDF packet into the properties that name them, working on the
 * packet's text by byte offsets instead of writing out a tree. Resolver::run() first has expat
 * record the elements' offsets and roles. It then copies the text piece by piece: append() finds
 * the references in a range, resolve() decides on one, and node() writes the node in its place,
 * calling append() again for what the node holds. The ids of the nodes being written travel along
 * as a stack, which stops cycles and bounds the depth.
 */
#include "metadata/XmpNodeIds.h"

// Debian's expat is built with document types; its guard against entities that grow a packet is
// declared only so.
#ifndef XML_DTD
#define XML_DTD 1
#endif
#include <expat.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

namespace oru::metadata {

namespace {

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// As many elements as the toolkit's tree may hold properties: the packet's map stays within bounds.
constexpr std::size_t kMaxElements = 100000;

// What an element is follows from the one above it: nodes and properties alternate below rdf:RDF.
// In an rdf:RDF holding rdf:Description, dc:subject, rdf:Bag and rdf:li, each inside the last,
// these are Rdf, Node, Property, Node, Property.
enum class Role
{
    Outside,
    Rdf,
    Node,
    Property,
    Literal
};

struct Element
{
    // Byte offsets into the packet: begin is at the start tag's "<", tagEnd just past its ">",
    // closeBegin at the end tag's "<" and end past that tag. An empty element has tagEnd,
    // closeBegin and end equal, which the code uses as its test for one.
    std::size_t begin = 0, tagEnd = 0, closeBegin = 0, end = 0;
    Role role = Role::Outside;
    int parent = -1;
    std::vector<int> children;
    // The name as the packet writes it, prefix included; expat hands over the URI instead.
    std::string qname;
    std::string nodeId;
    // rdf:Description, rdf:type with its rdf:resource, an item (rdf:li 0, rdf:_n n).
    bool description = false;
    bool type = false;
    std::string resource;
    int item = -1;
    // Attributes besides rdf:nodeID and declarations, on a node.
    bool otherAttributes = false;
    std::set<std::string> declares;
};

bool isRdf(std::string_view name, std::string_view local)
{
    // The parser is made with a blank as separator, so a name arrives as the URI, a blank and the
    // local part. The size is compared first, which keeps the index of the blank in range.
    return name.size() == kRdf.size() + 1 + local.size() && name.compare(0, kRdf.size(), kRdf) == 0 &&
           name[kRdf.size()] == ' ' && name.substr(kRdf.size() + 1) == local;
}

// The n of "rdf:_n" (names given as "URI local"), -1 for any other name.
int itemNumber(std::string_view name)
{
    if (isRdf(name, "li"))
        return 0;
    if (name.size() < kRdf.size() + 3 || name.compare(0, kRdf.size(), kRdf) != 0 ||
        name[kRdf.size() + 1] != '_')
        return -1;
    const std::string_view digits = name.substr(kRdf.size() + 2);
    // Six digits at most keep the number well within an int: "_12" gives 12, "_1234567" gives -1.
    if (digits.empty() || digits.size() > 6 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return -1;
    return std::atoi(std::string(digits).c_str());
}

// Whether the text has a nodeID attribute, as far as a text that is no XML can tell.
bool holdsReference(const std::string& text)
{
    // The 6 steps over the word itself; blanks may stand before the "=". The word in plain text,
    // with no "=" after it, does not count.
    for (std::size_t at = text.find("nodeID"); at != std::string::npos; at = text.find("nodeID", at + 1))
        if (const std::size_t next = text.find_first_not_of(" \t\r\n", at + 6);
            next != std::string::npos && text[next] == '=')
            return true;
    return false;
}

// For a value put between double quotes: expat gives URIs with their entities already decoded, so
// these characters must be encoded again.
std::string escaped(std::string_view value)
{
    std::string out;
    for (char c : value)
        out += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '"' ? "&quot;" : std::string(1, c);
    return out;
}

// Serves one packet and one call of run(). It keeps a reference to the packet, not a copy, so the
// string must outlive it and stay unchanged while offsets into it are in use.
class Resolver
{
public:
    explicit Resolver(const std::string& packet) : _text(packet) {}

    NodeIdsResolved run()
    {
        NodeIdsResolved result;
        if (!parse()) {
            // A packet that can't be parsed is reported only if it seems to hold references;
            // otherwise nothing is lost by leaving it alone. Too many elements are reported in
            // either case.
            if (!_tooMany && !holdsReference(_text))
                return result;
            result.unresolved.push_back(_tooMany
                                            ? "its rdf:nodeID references (the packet has more than " +
                                                  std::to_string(kMaxElements) + " elements)"
                                            : "its rdf:nodeID references (the packet is no well-formed XML)");
            return result;
        }
        // Only nodes directly below rdf:RDF can be taken out and placed elsewhere. emplace keeps
        // the first node of an id; a later one with the same id is no definition and stays in the
        // text. A Node has a parent, as its role comes from the element above, so the index holds.
        for (std::size_t i = 0; i < _elements.size(); ++i)
            if (_elements[i].role == Role::Node && !_elements[i].nodeId.empty() &&
                _elements[_elements[i].parent].role == Role::Rdf)
                _definitions.emplace(_elements[i].nodeId, int(i));
        // Elements are recorded in the order of their start tags, so the references come out
        // sorted by begin, as the binary search in append() needs.
        for (std::size_t i = 0; i < _elements.size(); ++i)
            if (_elements[i].role == Role::Property && !_elements[i].nodeId.empty())
                _references.push_back(int(i));
        if (_references.empty())
            return result;
        // The copies may write the packet's size and 1 MiB more: for a packet of 3 MiB that is 4
        // MiB of copies.
        _limit = _text.size() + (std::size_t(1) << 20);
        std::string out;
        std::vector<std::string> stack;
        // The top: every reference outside the definitions resolved, each definition left for later.
        std::vector<std::pair<std::size_t, int>> placed;
        std::size_t at = 0;
        // Copies what lies between the definitions and notes, for each one, the offset in the
        // output where it was cut out. Which of them are used is known only after the last
        // append().
        for (const auto& [id, index] : sortedDefinitions()) {
            const Element& d = _elements[std::size_t(index)];
            append(at, d.begin, out, stack);
            placed.emplace_back(out.size(), index);
            at = d.end;
        }
        append(at, _text.size(), out, stack);
        // A definition that nothing took in stays where it was, its references resolved.
        for (auto it = placed.rbegin(); it != placed.rend(); ++it) {
            // Going from the last place to the first, an insertion shifts none of the offsets
            // still to come.
            const Element& d = _elements[std::size_t(it->second)];
            if (_used.count(d.nodeId))
                continue;
            std::string kept;
            append(d.begin, d.end, kept, stack);
            out.insert(it->first, kept);
        }
        // The empty packet tells the caller to keep its own text; the unresolved references are
        // handed over all the same.
        if (!_changed)
            return {std::string(), std::move(_unresolved)};
        result.packet = std::move(out);
        result.unresolved = std::move(_unresolved);
        return result;
    }

private:
    // The map is ordered by id, but run() cuts the text from front to back and needs the
    // definitions by offset.
    std::vector<std::pair<std::size_t, int>> sortedDefinitions() const
    {
        std::vector<std::pair<std::size_t, int>> all;
        for (const auto& [id, index] : _definitions)
            all.emplace_back(_elements[std::size_t(index)].begin, index);
        std::sort(all.begin(), all.end());
        return all;
    }

    bool parse()
    {
        XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
        if (!parser)
            return false;
        _parser = parser;
        XML_SetUserData(parser, this);
        XML_SetElementHandler(parser, &Resolver::start, &Resolver::end);
        XML_SetStartNamespaceDeclHandler(parser, &Resolver::declaration);
        // Entities a packet declares are not expanded here, nor may they grow it.
        XML_SetDefaultHandler(parser, [](void*, const XML_Char*, int) {});
        XML_SetBillionLaughsAttackProtectionActivationThreshold(parser, 1 << 16);
        XML_SetBillionLaughsAttackProtectionMaximumAmplification(parser, 2.0f);
        // The length goes to expat as an int, hence the bound. The whole text goes in one call, so
        // the offsets expat reports index _text directly.
        const bool ok = _text.size() < std::size_t(1) << 30 &&
                        XML_Parse(parser, _text.data(), int(_text.size()), 1) == XML_STATUS_OK;
        XML_ParserFree(parser);
        // What follows the packet's element (a writer's padding) takes nothing from it.
        return !_tooMany && (ok || _rdfClosed) && _open.empty();
    }

    // Expat calls this for an element's declarations before it calls start() for the element, so
    // they wait in _pendingDeclarations until onStart() takes them. A null prefix stands for the
    // default namespace.
    static void declaration(void* self, const XML_Char* prefix, const XML_Char* uri)
    {
        Resolver& r = *static_cast<Resolver*>(self);
        const std::string p = prefix ? prefix : "";
        const std::string u = uri ? uri : "";
        r._pendingDeclarations.push_back(p);
        // The size of _open is the depth of the element about to open. With rdf:RDF at depth 1, a
        // declaration on its child comes at size 2 and is an inner one; those on rdf:RDF itself
        // come while _rdfDepth is still -1 and belong to the scope. Binding a prefix again to the
        // same URI shadows nothing.
        if (r._rdfDepth < 0 || int(r._open.size()) <= r._rdfDepth) {
            r._rdfScope[p] = u;
        } else if (const auto it = r._rdfScope.find(p); it != r._rdfScope.end() && it->second != u)
            r._shadowed.insert(p);
    }

    static void start(void* self, const XML_Char* name, const XML_Char** attributes)
    {
        static_cast<Resolver*>(self)->onStart(name, attributes);
    }
    static void end(void* self, const XML_Char*) { static_cast<Resolver*>(self)->onEnd(); }

    void onStart(std::string_view name, const XML_Char** attributes)
    {
        if (_elements.size() >= kMaxElements) {
            _tooMany = true;
            XML_StopParser(_parser, XML_FALSE);
            return;
        }
        Element e;
        e.begin = std::size_t(XML_GetCurrentByteIndex(_parser));
        e.tagEnd = e.begin + std::size_t(XML_GetCurrentByteCount(_parser));
        e.declares.insert(_pendingDeclarations.begin(), _pendingDeclarations.end());
        _pendingDeclarations.clear();
        // The name ends at a blank, at the "/" of an empty element or at ">".
        const std::size_t q = _text.find_first_of(" \t\r\n/>", e.begin + 1);
        e.qname = _text.substr(e.begin + 1, q - e.begin - 1);
        e.parent = _open.empty() ? -1 : _open.back();
        const Role above = e.parent < 0 ? Role::Outside : _elements[std::size_t(e.parent)].role;
        std::string parseType;
        for (const XML_Char** a = attributes; *a; a += 2) {
            const std::string_view attribute = a[0];
            if (isRdf(attribute, "nodeID"))
                e.nodeId = a[1];
            else if (isRdf(attribute, "parseType"))
                parseType = a[1];
            else if (isRdf(attribute, "resource"))
                e.resource = a[1];
            // Declarations don't get here, as expat reports them through their own handler.
            if (!isRdf(attribute, "nodeID"))
                e.otherAttributes = true;
        }
        if (above == Role::Outside)
            e.role = isRdf(name, "RDF") ? Role::Rdf : Role::Outside;
        else if (above == Role::Rdf)
            e.role = Role::Node;
        else if (above == Role::Node)
            e.role = Role::Property;
        else if (above == Role::Property) {
            // Below a property stands a node, unless rdf:parseType says otherwise: with "Resource"
            // the children are properties at once, with any other value the whole content is taken
            // as a literal and left as it is.
            const std::string& parentType = _parseTypes[std::size_t(e.parent)];
            e.role = parentType.empty()         ? Role::Node
                     : parentType == "Resource" ? Role::Property
                                                : Role::Literal;
        } else
            e.role = Role::Literal;
        // Set once, by the first rdf:RDF: its depth separates the declarations at the packet's top
        // from those inside.
        if (e.role == Role::Rdf && _rdfDepth < 0)
            _rdfDepth = int(_open.size());
        e.description = e.role == Role::Node && isRdf(name, "Description");
        e.type = e.role == Role::Property && isRdf(name, "type");
        e.item = e.role == Role::Property ? itemNumber(name) : -1;
        // A literal's or an outside element's nodeID is no reference.
        if (e.role != Role::Node && e.role != Role::Property)
            e.nodeId.clear();
        // Elements refer to each other by index because push_back may move them in memory.
        // _parseTypes grows in step, so one index serves both.
        const int index = int(_elements.size());
        if (e.parent >= 0)
            _elements[std::size_t(e.parent)].children.push_back(index);
        _elements.push_back(std::move(e));
        _parseTypes.push_back(parseType);
        _open.push_back(index);
    }

    void onEnd()
    {
        // After a stop expat may still report the end of an empty element. That element was never
        // pushed, so popping here would take away another one.
        if (_tooMany)
            return;
        Element& e = _elements[std::size_t(_open.back())];
        _open.pop_back();
        const std::size_t count = std::size_t(XML_GetCurrentByteCount(_parser));
        // Expat reports an empty element's end with no bytes of its own; all the end offsets then
        // fall on tagEnd.
        if (count == 0) {
            e.closeBegin = e.end = e.tagEnd;
        } else {
            e.closeBegin = std::size_t(XML_GetCurrentByteIndex(_parser));
            e.end = e.closeBegin + count;
        }
        if (e.role == Role::Rdf)
            _rdfClosed = true;
    }

    // An element's start tag without its rdf:nodeID, open (">") even where it was empty, with the
    // declarations the packet's top gives where the place it goes to may bind them otherwise.
    std::string openTag(const Element& e, const std::string& name) const
    {
        std::string tag = _text.substr(e.begin, e.tagEnd - e.begin);
        // Cuts off ">" or "/>", so that the loop below sees the name and the attributes alone.
        const bool empty = tag.size() >= 2 && tag[tag.size() - 2] == '/';
        tag.resize(tag.size() > 2 ? tag.size() - (empty ? 2 : 1) : 0);
        // Attributes as written: name, "=", a quoted value.
        std::string kept = "<" + name;
        std::size_t at = 1 + e.qname.size();
        while (at < tag.size()) {
            const std::size_t nameBegin = tag.find_first_not_of(" \t\r\n", at);
            if (nameBegin == std::string::npos)
                break;
            const std::size_t equals = tag.find('=', nameBegin);
            const std::size_t quote = tag.find_first_of("\"'", equals);
            // A value runs to the next quote of the kind that opened it, so an "=", a ">" or the
            // other quote inside it does not split it.
            const std::size_t close = quote == std::string::npos ? quote : tag.find(tag[quote], quote + 1);
            if (close == std::string::npos)
                break;
            std::string attribute = tag.substr(nameBegin, equals - nameBegin);
            // Blanks may stand between the name and the "=", and would spoil the comparison below.
            attribute.erase(attribute.find_last_not_of(" \t\r\n") + 1);
            const std::size_t colon = attribute.find(':');
            if ((colon == std::string::npos ? attribute : attribute.substr(colon + 1)) != "nodeID")
                kept += " " + tag.substr(nameBegin, close + 1 - nameBegin);
            at = close + 1;
        }
        // A shadowed prefix may mean something else where the node lands. If the top binds p to A
        // and an element around the reference binds it to B, the copy gets p bound to A again. A
        // prefix the node declares itself is left out, since the same attribute twice is not
        // well-formed.
        if (e.role == Role::Node)
            for (const std::string& prefix : _shadowed)
                if (const std::string& uri = _rdfScope.at(prefix); !e.declares.count(prefix))
                    kept += std::string(" xmlns") + (prefix.empty() ? "" : ":") + prefix + "=\"" +
                            escaped(uri) + "\"";
        return kept + ">";
    }

    // The text [from, to) with the references in it resolved.
    void append(std::size_t from, std::size_t to, std::string& out, std::vector<std::string>& stack)
    {
        // The first reference that begins at or after from.
        auto first =
            std::lower_bound(_references.begin(), _references.end(), from,
                             [this](int r, std::size_t at) { return _elements[std::size_t(r)].begin < at; });
        for (auto it = first; it != _references.end() && _elements[std::size_t(*it)].begin < to; ++it) {
            const Element& r = _elements[std::size_t(*it)];
            out.append(_text, from, r.begin - from);
            // Only text inside a copied node counts towards the bound. With an empty stack the
            // text is the packet's own, which is there anyway.
            if (!stack.empty())
                _written += r.begin - from;
            from = r.end;
            // A reference that can't be resolved is written as it stood.
            if (!resolve(r, out, stack)) {
                out.append(_text, r.begin, r.end - r.begin);
                if (!stack.empty())
                    _written += r.end - r.begin;
            }
        }
        out.append(_text, from, to - from);
        if (!stack.empty())
            _written += to - from;
    }

    bool resolve(const Element& r, std::string& out, std::vector<std::string>& stack)
    {
        const auto found = _definitions.find(r.nodeId);
        const std::string named = r.qname + " (a reference to node \"" + r.nodeId + "\" ";
        // The first reason that applies is the one reported, and any reason leaves out untouched.
        // The stack holds the nodes being written at this moment, so finding the id there means a
        // cycle; the same node in two places side by side is fine and is copied twice.
        std::string why;
        // A reference stands alone: "<p rdf:nodeID='k'/>", or with blanks alone before its end tag.
        if (!r.children.empty() || _text.find_first_not_of(" \t\r\n", r.tagEnd) < r.closeBegin)
            why = "beside a value of its own";
        else if (found == _definitions.end())
            why = "that is not in the packet";
        else if (std::find(stack.begin(), stack.end(), r.nodeId) != stack.end())
            why = "inside that node itself";
        else if (stack.size() >= kMaxNodeIdDepth)
            why = "more than " + std::to_string(kMaxNodeIdDepth) + " nodes deep";
        else if (_written > _limit)
            why = "that would grow the packet past twice its size and a megabyte";
        if (!why.empty()) {
            note(named + why + ")");
            return false;
        }
        // References and pointers into _elements stay valid from here on, as it grows only during
        // parse().
        const Element& d = _elements[std::size_t(found->second)];
        // The copy is built apart from out, so that it can be dropped whole if it proves too
        // large. For dc:subject naming a bag, it is the dc:subject start tag without rdf:nodeID,
        // the bag and the end tag.
        std::string copy = openTag(r, r.qname);
        stack.push_back(r.nodeId);
        node(d, copy, stack);
        stack.pop_back();
        copy += "</" + r.qname + ">";
        // Every copy counts, also one given up: the work stays within the bound too.
        _written += 2 * r.qname.size() + 3;
        if (_written > _limit) {
            note(named + "that would grow the packet past twice its size and a megabyte)");
            return false;
        }
        out += copy;
        _used.insert(r.nodeId);
        _changed = true;
        return true;
    }

    // A node in the place of a reference; a description of a container's type and items as that
    // container (RDF's own form of a list).
    void node(const Element& d, std::string& out, std::vector<std::string>& stack)
    {
        // The prefix with its colon: "rdf:" of "rdf:Description", and empty for a name without
        // one, as npos + 1 is 0. The container's tags are written with it.
        const std::string rdf = d.qname.substr(0, d.qname.find(':') + 1);
        const Element* type = nullptr;
        std::vector<std::pair<int, const Element*>> items;
        bool container = d.description && !d.otherAttributes && (rdf.empty() || rdf.back() == ':');
        // A container may hold one empty rdf:type element and items, nothing else; another
        // property or a second type makes the node an ordinary one.
        for (int c : d.children) {
            const Element& child = _elements[std::size_t(c)];
            if (child.type && !type && child.end == child.tagEnd)
                type = &child;
            else if (child.item >= 0)
                items.emplace_back(child.item == 0 ? int(items.size()) + 1 : child.item, &child);
            else
                container = false;
        }
        std::string kind;
        if (type)
            for (const char* k : {"Bag", "Seq", "Alt"})
                if (type->resource == std::string(kRdf) + k)
                    kind = k;
        // An ordinary node is copied with its content. append() runs to d.end and so brings the
        // end tag along; an empty node has none, and openTag() has left it open, so it is closed
        // here.
        if (!container || kind.empty()) {
            out += openTag(d, d.qname);
            if (d.end != d.tagEnd)
                append(d.tagEnd, d.end, out, stack);
            else
                out += "</" + d.qname + ">";
            return;
        }
        // Stable, so that items with the same number stay in the packet's order.
        std::stable_sort(items.begin(), items.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string open = openTag(d, rdf + kind);
        out += open;
        // Numbered items come out as rdf:li, their order now telling the number. The rdf:type
        // element is not written, as the container's name says the same.
        for (const auto& [n, item] : items) {
            out += openTag(*item, rdf + "li");
            append(item->tagEnd, item->closeBegin, out, stack);
            out += "</" + rdf + "li>";
        }
        out += "</" + rdf + kind + ">";
    }

    // Names 16 different references at most, and each text once, though copying a node several
    // times can meet the same reference again.
    void note(std::string what)
    {
        constexpr std::size_t kNamed = 16;
        if (_unresolved.size() < kNamed &&
            std::find(_unresolved.begin(), _unresolved.end(), what) == _unresolved.end())
            _unresolved.push_back(std::move(what));
    }

    const std::string& _text;
    XML_Parser _parser = nullptr;
    // In the order of the start tags, so begin rises with the index.
    std::vector<Element> _elements;
    std::vector<std::string> _parseTypes;
    std::vector<int> _open;
    std::vector<std::string> _pendingDeclarations;
    bool _tooMany = false;
    int _rdfDepth = -1;
    bool _rdfClosed = false;
    // The bindings at the packet's top. Every prefix in _shadowed has an entry here, which
    // openTag() relies on when it calls at().
    std::map<std::string, std::string> _rdfScope;
    // Prefixes bound below the packet's top to another namespace than at its top.
    std::set<std::string> _shadowed;
    std::map<std::string, int> _definitions;
    std::vector<int> _references;
    std::set<std::string> _used;
    // What the copies of nodes wrote, and its bound.
    std::size_t _written = 0;
    std::size_t _limit = 0;
    bool _changed = false;
    std::vector<std::string> _unresolved;
};

} // namespace

NodeIdsResolved resolveNodeIds(const std::string& packet)
{
    // Without the word there is nothing to resolve, and the parse is spared.
    if (packet.find("nodeID") == std::string::npos)
        return {};
    return Resolver(packet).run();
}

} // namespace oru::metadata
