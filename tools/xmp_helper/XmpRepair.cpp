/*
 * Salvages the readable properties of a broken XMP packet by trial. A TagReader cuts the text into
 * tags, from which repairXmpPacket gathers the namespace declarations and one Unit for each
 * property, its source text kept as written. The callback `parses` then decides what is readable:
 * a Unit is tried alone, the survivors are tried together, and if they clash they are added again
 * in growing runs. The text that comes out is pasted from the Units, not re-encoded.
 * fixMisspeltNamespaces is a separate text substitution, which answerRead applies before the first
 * parse, so a repair starts from its result.
 */
#include "XmpRepair.h"

#include <algorithm>
#include <set>
#include <unordered_map>

namespace oru::metadata {

namespace {

constexpr const char* RdfNamespace = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// Bytes of packet the repair may hand the toolkit while it sorts out properties that clash.
constexpr uint64_t kMaxRepairTrialBytes = uint64_t(16) << 20;

// Nothing here is unescaped: an entity such as &amp; stays as written in both `raw` and `value`,
// so `raw` can be pasted into a new packet unchanged.
struct Attribute
{
    std::string name;
    std::string raw; // name="value" as written
    std::string value;
};

// One tag as read. The name keeps its prefix, and the offsets count from the start of the reader's
// text.
struct Tag
{
    std::string name;
    std::vector<Attribute> attributes;
    bool closing = false; // </name>
    bool empty = false;   // <name/>
    // Offset of the '<'; `end` is one past the '>', so end - begin is the length of the tag's
    // source text.
    size_t begin = 0;
    size_t end = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// End means no further '<' was found. Damaged means the markup at this point cannot be followed,
// and the callers stop reading there.
enum class Item { End, Damaged, Element };

// A forgiving reader of XML tags: it takes a repeated attribute or a bad character in a value
// (what the toolkit's parser refuses) and only needs tags to be closed and values quoted.
class TagReader
{
public:
    explicit TagReader(const std::string& text) : _t(text) {}

    Item next(Tag& tag)
    {
        for (;;) {
            const size_t lt = _t.find('<', _pos);
            if (lt == std::string::npos)
                return Item::End;
            // The order matters: a comment and a CDATA section also begin with "<!", so the plain
            // "<!" test must come last. Tried first, it would end the comment <!-- a > b --> at
            // its inner '>' and read what follows as markup.
            if (skipOver(lt, "<!--", "-->") || skipOver(lt, "<![CDATA[", "]]>") || skipOver(lt, "<?", "?>") ||
                skipOver(lt, "<!", ">"))
            {
                // skipOver leaves npos here when the construct is never closed, so nothing after
                // it can be told apart from its content.
                if (_pos == std::string::npos)
                    return Item::Damaged;
                continue;
            }
            return readTag(lt, tag);
        }
    }

private:
    // Returns whether `open` stands at `at`, not whether its end was found; that second answer is
    // left in _pos, as npos for none.
    bool skipOver(size_t at, const char* open, const char* close)
    {
        if (_t.compare(at, std::char_traits<char>::length(open), open) != 0)
            return false;
        const size_t end = _t.find(close, at + std::char_traits<char>::length(open));
        _pos = end == std::string::npos ? end : end + std::char_traits<char>::length(close);
        return true;
    }

    void skipBlanks(size_t& i) const
    {
        while (i < _t.size() && isBlank(_t[i]))
            ++i;
    }

    // Characters of the name are not checked, it merely stops at a blank, '>', '/' or '='. For
    // dc:title="x" it returns the offset of the '='.
    size_t nameEnd(size_t i) const
    {
        while (i < _t.size() && !isBlank(_t[i]) && _t[i] != '>' && _t[i] != '/' && _t[i] != '=')
            ++i;
        return i;
    }

    Item readTag(size_t lt, Tag& tag)
    {
        // Callers pass the same Tag again and again, so the attributes and flags of the previous
        // one must go first.
        tag = Tag();
        tag.begin = lt;
        size_t i = lt + 1;
        if (i < _t.size() && _t[i] == '/')
        {
            tag.closing = true;
            ++i;
        }
        const size_t nameBegin = i;
        i = nameEnd(i);
        tag.name = _t.substr(nameBegin, i - nameBegin);
        // Catches "<>", "</>" and a '<' followed by a blank, such as a bare less-than sign in
        // text.
        if (tag.name.empty())
            return Item::Damaged;
        for (;;)
        {
            skipBlanks(i);
            if (i >= _t.size())
                return Item::Damaged;
            if (_t[i] == '>')
            {
                ++i;
                break;
            }
            if (_t[i] == '/' && i + 1 < _t.size() && _t[i + 1] == '>')
            {
                tag.empty = true;
                i += 2;
                break;
            }
            // After its name a closing tag may hold blanks and the '>' and nothing else.
            if (tag.closing)
                return Item::Damaged;
            const size_t attributeBegin = i;
            i = nameEnd(i);
            Attribute a;
            a.name = _t.substr(attributeBegin, i - attributeBegin);
            skipBlanks(i);
            if (a.name.empty() || i >= _t.size() || _t[i] != '=')
                return Item::Damaged;
            ++i;
            skipBlanks(i);
            if (i >= _t.size() || (_t[i] != '"' && _t[i] != '\''))
                return Item::Damaged;
            // The value runs to the next quote of the kind that opened it, so a '>', a '<' or the
            // other quote inside it does not end the tag.
            const size_t valueEnd = _t.find(_t[i], i + 1);
            if (valueEnd == std::string::npos)
                return Item::Damaged;
            a.value = _t.substr(i + 1, valueEnd - i - 1);
            a.raw = _t.substr(attributeBegin, valueEnd + 1 - attributeBegin);
            tag.attributes.push_back(std::move(a));
            i = valueEnd + 1;
        }
        tag.end = i;
        // The position moves on only when the whole tag was read; a Damaged return leaves it where
        // it was, so reading again would meet the same tag.
        _pos = i;
        return Item::Element;
    }

    const std::string& _t;
    size_t _pos = 0;
};

// One property of a description: an attribute or a child element with all it holds.
struct Unit
{
    // Full name with its prefix, the key by which repeats are found. An attribute and a child
    // element of the same name count as the same property.
    std::string name;
    // Source text that the rebuilt packet receives: name="value" for an attribute, or everything
    // from the opening tag to the closing tag for an element.
    std::string text;
    bool attribute = false;
    // An attribute's value, whichever quotes it has.
    std::string value;
    // An element holding two containers or more, as some writers merge a property given twice: the
    // element with its first container only, and whether another holds other items.
    std::string firstContainer;
    bool containersDiffer = false;
};

bool isContainer(const std::string& name, const std::string& rdf)
{
    return name == rdf + ":Bag" || name == rdf + ":Seq" || name == rdf + ":Alt";
}

std::string trimmed(const std::string& s)
{
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    return s.substr(b, s.find_last_not_of(" \t\r\n") + 1 - b);
}

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

} // namespace

XmpRepair repairXmpPacket(const std::string& text, const std::function<bool(const std::string&)>& parses,
                          const std::function<std::string(const std::string&)>& knownNamespace)
{
    XmpRepair result;
    TagReader reader(text);
    std::vector<std::string> declarations;
    std::set<std::string> declared;
    // Stands until a declaration binds another prefix to the RDF namespace; the tag names compared
    // below follow that prefix.
    std::string rdf = "rdf";
    std::vector<Unit> units;
    bool damaged = false;

    auto declare = [&](const Tag& tag) {
        for (const Attribute& a : tag.attributes)
            if (startsWith(a.name, "xmlns:") && declared.insert(a.name).second)
            {
                // The first declaration of a prefix wins. Since all of them end up on one
                // Description, writing a prefix twice there would repeat an attribute.
                declarations.push_back(a.raw);
                if (a.value == RdfNamespace)
                    rdf = a.name.substr(6);
            }
    };

    Tag tag;
    for (Item item = reader.next(tag); item == Item::Element && !damaged; item = reader.next(tag))
    {
        if (tag.closing)
            continue;
        // Done before the Description test, so that declarations on the outer elements, such as
        // rdf:RDF, are collected too.
        declare(tag);
        if (tag.name != rdf + ":Description")
            continue;
        // The namespace declarations travel separately, and rdf: attributes such as rdf:about are
        // syntax, not properties; build writes its own rdf:about.
        for (const Attribute& a : tag.attributes)
            if (!startsWith(a.name, "xmlns") && !startsWith(a.name, (rdf + ":").c_str()) && a.name != "xml:lang")
                units.push_back(Unit{a.name, a.raw, true, a.value, std::string(), false});
        if (tag.empty)
            continue;
        // The description's children, each up to its own end.
        for (;;)
        {
            Tag child;
            if (reader.next(child) != Item::Element)
            {
                damaged = true;
                break;
            }
            // Children are consumed whole below, so a closing tag met at this level is the
            // description's own.
            if (child.closing)
                break;
            Unit unit{child.name, std::string(), false, std::string(), std::string(), false};
            size_t end = child.end;
            // The elements right inside the property: where each begins, where its content begins
            // and ends, and where it ends.
            struct Part
            {
                std::string name;
                size_t begin, contentBegin, contentEnd, end;
            };
            std::vector<Part> parts;
            // Counts open elements. For a dc:subject holding an rdf:Bag with one rdf:li, depth
            // goes 1, 2, 3, then 2, 1, 0. The Bag opens at depth 1, so it becomes a Part, and the
            // return to 1 marks its end. Closing tags are matched by count, not by name.
            for (int depth = child.empty ? 0 : 1; depth > 0;)
            {
                Tag inner;
                if (reader.next(inner) != Item::Element)
                {
                    damaged = true;
                    break;
                }
                if (inner.closing) {
                    if (--depth == 1 && !parts.empty()) {
                        parts.back().contentEnd = inner.begin;
                        parts.back().end = inner.end;
                    }
                } else {
                    if (depth == 1)
                        parts.push_back(Part{inner.name, inner.begin, inner.end, inner.end, inner.end});
                    if (!inner.empty)
                        ++depth;
                }
                end = inner.end;
            }
            // A property cut off by the damage is not added, while those completed before it stay
            // in `units`.
            if (damaged)
                break;
            unit.text = text.substr(child.begin, end - child.begin);
            if (parts.size() > 1 &&
                std::all_of(parts.begin(), parts.end(), [&rdf](const Part& p) { return isContainer(p.name, rdf); }))
            {
                // Cuts the text right after the first container and closes the property again,
                // which drops the later containers.
                unit.firstContainer = text.substr(child.begin, parts[0].end - child.begin) + "</" + child.name + ">";
                const std::string first =
                    trimmed(text.substr(parts[0].contentBegin, parts[0].contentEnd - parts[0].contentBegin));
                // Only the content is compared, without the blanks around it, so a Bag and a Seq
                // with the same items do not count as different.
                for (size_t k = 1; k < parts.size(); ++k)
                    unit.containersDiffer =
                        unit.containersDiffer ||
                        trimmed(text.substr(parts[k].contentBegin, parts[k].contentEnd - parts[k].contentBegin)) !=
                            first;
            }
            units.push_back(std::move(unit));
        }
    }

    // Gathers attributes and elements apart, whatever their order in `keep`, because attributes
    // must go inside the opening tag. `declaring` must be empty or begin with a blank, as it is
    // pasted right after rdf:about.
    auto build = [&](const std::vector<const Unit*>& keep, const std::string& declaring) {
        std::string attributes, elements;
        for (const Unit* u : keep)
            (u->attribute ? attributes : elements) += (u->attribute ? " " : "") + u->text;
        std::string d = "<" + rdf + ":Description " + rdf + ":about=\"\"" + declaring + attributes;
        d += elements.empty() ? "/>" : ">" + elements + "</" + rdf + ":Description>";
        return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><" + rdf + ":RDF xmlns:" + rdf + "=\"" + RdfNamespace +
               "\">" + d + "</" + rdf + ":RDF></x:xmpmeta>";
    };
    // A property alone is tried with the declarations of the prefixes it names only: with all of
    // them, trying every property would cost the square of the packet.
    std::unordered_map<std::string, const std::string*> declarationOf;
    std::unordered_map<std::string, std::string> assumedOf;
    // For xmlns:dc="..." the '=' is at 8, so substr(6, 2) gives "dc".
    for (const std::string& d : declarations)
        declarationOf.emplace(d.substr(6, d.find_first_of(" \t\r\n=") - 6), &d);
    // Collects prefixes from the unit's name and, for an element, from the tags and attributes
    // within it. A set keeps them unique, so no declaration is written twice.
    auto declarationsOf = [&](const Unit& u) {
        std::set<std::string> prefixes;
        auto note = [&prefixes](const std::string& name) {
            const size_t colon = name.find(':');
            if (colon != std::string::npos && !startsWith(name, "xmlns"))
                prefixes.insert(name.substr(0, colon));
        };
        note(u.name);
        if (!u.attribute) {
            TagReader inner(u.text);
            Tag t;
            while (inner.next(t) == Item::Element) {
                note(t.name);
                for (const Attribute& a : t.attributes)
                    note(a.name);
            }
        }
        std::string declaring;
        for (const std::string& prefix : prefixes) {
            const auto it = declarationOf.find(prefix);
            // The packet's own declaration comes first, then one assumed for an earlier property,
            // and only then is knownNamespace asked. rdf needs none because build declares it, and
            // xml is bound by XML itself. The URI goes unescaped between double quotes, hence the
            // characters refused in it. A prefix nobody knows stays undeclared, and `parses`
            // judges the result.
            if (it != declarationOf.end())
                declaring += " " + *it->second;
            else if (const auto assumed = assumedOf.find(prefix); assumed != assumedOf.end())
                declaring += " " + assumed->second;
            else if (prefix == rdf || prefix == "xml")
                continue;
            else if (const std::string uri = knownNamespace ? knownNamespace(prefix) : std::string();
                     !uri.empty() && uri.find_first_of("\"<&") == std::string::npos) {
                // A prefix the packet uses but never declares, as older writers do: read as the
                // namespace it is known under, as a lenient reader would.
                const std::string d = "xmlns:" + prefix + "=\"" + uri + "\"";
                assumedOf.emplace(prefix, d);
                result.assumed.push_back(prefix);
                declaring += " " + d;
            }
        }
        return declaring;
    };

    // Both collections point into `units`, which must not grow or be reordered from here on.
    std::unordered_map<std::string, const Unit*> kept;
    std::vector<const Unit*> keep;
    for (Unit& u : units)
    {
        const auto first = kept.find(u.name);
        if (first != kept.end()) {
            // A repeat of what is kept loses nothing.
            const Unit& k = *first->second;
            // Attributes are compared by value, so a='1' and a="1" are equal. Elements are
            // compared as written, blanks included.
            if (k.attribute != u.attribute || (u.attribute ? k.value != u.value : k.text != u.text))
                result.dropped.push_back(u.name + " (repeated)");
            continue;
        }
        const std::string declaring = declarationsOf(u);
        if (!parses(build({&u}, declaring))) {
            // Two containers in one element keep the first, as a reader that takes the packet
            // would; another with other items is a repeat, for the log.
            if (u.firstContainer.empty())
            {
                result.dropped.push_back(u.name + " (unreadable)");
                continue;
            }
            Unit first = u;
            first.text = u.firstContainer;
            if (!parses(build({&first}, declaring)))
            {
                result.dropped.push_back(u.name + " (unreadable)");
                continue;
            }
            // Changes the unit itself, so that the pointers kept to it build the shortened text;
            // it is done only after the shortened form was read.
            u.text = std::move(first.text);
            if (u.containersDiffer)
                result.dropped.push_back(u.name + " (repeated)");
        }
        // Names are entered only once readable, so when the first occurrence fails, a later one
        // still gets its own trial.
        kept.emplace(u.name, &u);
        keep.push_back(&u);
    }
    if (damaged)
        result.dropped.push_back("the rest of the packet (damaged)");
    std::string namespaces;
    for (const std::string& d : declarations)
        namespaces += " " + d;
    // The whole packet needs the assumed declarations as well, or properties that were read alone
    // with them would fail here.
    for (const std::string& prefix : result.assumed)
        namespaces += " " + assumedOf.at(prefix);
    std::string packet = build(keep, namespaces);
    if (!keep.empty() && !parses(packet))
    {
        // Properties readable alone that clash together: kept while the whole still reads, in runs
        // that double while they read and start again from one at a clash. What is tried is bounded,
        // as each try reads the whole packet so far.
        std::vector<const Unit*> together;
        uint64_t tried = 0;
        size_t run = 1;
        // With five properties where the fourth clashes with the first: run 1 takes the first, run
        // 2 the next two, then the last two fail together. The run falls back to 1, the fourth
        // fails alone and is dropped, and the fifth is taken.
        for (size_t i = 0; i < keep.size();) {
            // Checked before a trial, so the last one may pass the limit: with trials of exactly 1
            // MB, seventeen are made. Trials of single properties above are not counted. What was
            // accepted so far is still returned.
            if (tried > kMaxRepairTrialBytes) {
                for (; i < keep.size(); ++i)
                    result.dropped.push_back(keep[i]->name + " (not tried: too many clashes)");
                break;
            }
            const size_t n = std::min(run, keep.size() - i);
            std::vector<const Unit*> candidate = together;
            candidate.insert(candidate.end(), keep.begin() + std::ptrdiff_t(i),
                             keep.begin() + std::ptrdiff_t(i + n));
            const std::string trial = build(candidate, namespaces);
            tried += trial.size();
            if (parses(trial)) {
                together = std::move(candidate);
                i += n;
                run *= 2;
            } else if (n > 1)
                run = 1;
            else {
                result.dropped.push_back(keep[i]->name + " (unreadable)");
                ++i;
            }
        }
        keep = together;
        packet = build(keep, namespaces);
    }
    // With nothing kept, build would still give a well-formed but empty description; leaving
    // `packet` empty is how the caller learns that the repair failed.
    if (!keep.empty())
        result.packet = packet;
    return result;
}

std::string fixMisspeltNamespaces(const std::string& text, std::vector<std::string>* fixed)
{
    static const std::pair<std::string, std::string> misspelt[] = {
        {"http://ns.microsoft.com/photo/1.0", "http://ns.microsoft.com/photo/1.0/"},
    };
    std::string result = text;
    for (const auto& [wrong, right] : misspelt)
    {
        bool found = false;
        // Only a whole quoted attribute value is a declaration of that URI.
        for (const char quote : {'"', '\''})
        {
            const std::string from = std::string(1, quote) + wrong + quote;
            const std::string to = std::string(1, quote) + right + quote;
            // The search resumes after the replacement. As the quotes are part of the pattern, the
            // right URI with its final slash does not match, and a second pass over the text
            // changes nothing.
            for (size_t at = result.find(from); at != std::string::npos; at = result.find(from, at + to.size()))
            {
                result.replace(at, from.size(), to);
                found = true;
            }
        }
        // Reported once per URI, however many places were replaced and in whichever quotes;
        // `fixed` may be null.
        if (found && fixed)
            fixed->push_back(wrong);
    }
    return result;
}

} // namespace oru::metadata
