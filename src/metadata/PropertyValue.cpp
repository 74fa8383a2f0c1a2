/*
 * Gives a property's value its three forms, a text, a list of items or a tree of XMP nodes, and
 * keeps its size within fixed bounds. The two bounding functions drop items from the end and
 * record in a PropertyCut what was lost, and describeCuts turns the collected records into one
 * message. Sizes are reckoned on the joined form, in which a one-byte separator stands between
 * items.
 */
#include "metadata/PropertyValue.h"

#include "metadata/MetadataFormat.h"

#include <ostream>

namespace oru::metadata {

std::string joinValues(std::list<std::string>& list, const std::string& separator)
{
    std::string r;
    bool first = true;
    for (const std::string& s : list)
    {
        if (!first)
            r += separator;
        r += s;
        first = false;
    }
    // The caller's list is left empty, so it can collect the next value at once.
    list.clear();
    return r;
}

// Empty pieces inside the text are kept, but a separator at the end adds none: "a,,b," gives "a",
// "" and "b". An empty text gives an empty list.
std::list<std::string> splitValue(const std::string& text, char separator)
{
    std::list<std::string> pieces;
    size_t start = 0;
    while (start < text.size())
    {
        size_t p = text.find(separator, start);
        if (p == std::string::npos)
        {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, p - start));
        start = p + 1;
    }
    return pieces;
}

bool keepTreeWithinBounds(std::vector<XmpNode>& nodes, PropertyCut& cut)
{
    // Each entry is the index at which an item's nodes begin, and the item runs up to the next
    // entry. Nodes before the first item belong to no item: they count towards the size and always
    // stay. A tree without items is not cut.
    const std::vector<std::size_t> items = xmpTreeItems(nodes);
    uint64_t bytes = 0;
    for (std::size_t i = 0; i < (items.empty() ? nodes.size() : items.front()); ++i)
        bytes += nodes[i].value.size();
    uint64_t kept = 0;
    std::size_t end = nodes.size();
    for (std::size_t k = 0; k < items.size(); ++k) {
        const std::size_t last = k + 1 < items.size() ? items[k + 1] : nodes.size();
        uint64_t itemBytes = 0;
        for (std::size_t i = items[k]; i < last; ++i)
            itemBytes += nodes[i].value.size();
        const uint64_t next = bytes + (kept ? 1 : 0) + itemBytes;
        // The first item that does not fit ends the search, and later ones go with it even if they
        // are small enough. Whole items are dropped, so no item loses only some of its nodes.
        if (kept == kMaxArrayItems || next > kMaxPropertyBytes) {
            end = items[k];
            cut.items = items.size();
            cut.kept = kept;
            cut.bytes = bytes;
            cut.bound = kept == kMaxArrayItems ? CutBound::Items : CutBound::Bytes;
            // Adds the values of the dropped nodes to those of the kept part, so the record tells
            // the size before the cut.
            for (std::size_t i = end; i < nodes.size(); ++i)
                cut.bytes += nodes[i].value.size();
            break;
        }
        bytes = next;
        ++kept;
    }
    if (end == nodes.size())
        return true;
    nodes.erase(nodes.begin() + std::ptrdiff_t(end), nodes.end());
    return false;
}

PropertyValue PropertyValue::list(std::vector<std::string> items)
{
    PropertyValue v;
    v.kind = ValueKind::List;
    v.items = std::move(items);
    return v;
}

PropertyValue PropertyValue::tree(std::vector<XmpNode> nodes)
{
    PropertyValue v;
    v.kind = ValueKind::Tree;
    v.nodes = std::move(nodes);
    return v;
}

std::string PropertyValue::joined() const
{
    std::string r;
    switch (kind) {
    case ValueKind::Text:
        return text;
    case ValueKind::List:
        for (std::size_t i = 0; i < items.size(); ++i)
            (r += i ? std::string(1, UnitSeparator) : std::string()) += items[i];
        return r;
    // Nodes without a value are passed over, as are those with "/?" in their path, which marks a
    // qualifier such as a language in XMP paths. Only the remaining values are joined.
    case ValueKind::Tree:
        for (const XmpNode& node : nodes)
            if (!node.value.empty() && node.path.find("/?") == std::string::npos)
                (r += r.empty() ? std::string() : std::string(1, UnitSeparator)) += node.value;
        return r;
    }
    return r;
}

// Counts what is stored, node paths included and separators not, so it can differ from the length
// of joined().
std::uint64_t PropertyValue::bytes() const
{
    std::uint64_t n = text.size();
    for (const std::string& item : items)
        n += item.size();
    for (const XmpNode& node : nodes)
        n += node.path.size() + node.value.size();
    return n;
}

bool PropertyValue::operator==(const PropertyValue& other) const
{
    if (kind != other.kind || text != other.text || items != other.items ||
        nodes.size() != other.nodes.size())
        return false;
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].path != other.nodes[i].path || nodes[i].form != other.nodes[i].form ||
            nodes[i].value != other.nodes[i].value)
            return false;
    return true;
}

std::ostream& operator<<(std::ostream& out, const PropertyValue& value)
{
    return out << (value.kind == ValueKind::List   ? "list "
                   : value.kind == ValueKind::Tree ? "tree "
                                                   : "")
               << '"' << value.joined() << '"';
}

bool keepWithinBounds(std::vector<std::string>& items, PropertyCut& cut)
{
    uint64_t bytes = 0;
    uint64_t kept = 0;
    auto it = items.begin();
    for (; it != items.end(); ++it) {
        // The extra byte is the separator before every item but the first: items of 3 and 4 bytes
        // count as 3, then as 3 + 1 + 4 = 8.
        const uint64_t next = bytes + (kept ? 1 : 0) + it->size();
        if (kept == kMaxArrayItems || next > kMaxPropertyBytes)
            break;
        bytes = next;
        ++kept;
    }
    // When everything fits, `cut` is not touched, so it has meaning only after a false result.
    if (it == items.end())
        return true;
    cut.kept = kept;
    cut.items = items.size();
    cut.bytes = bytes;
    cut.bound = kept == kMaxArrayItems ? CutBound::Items : CutBound::Bytes;
    for (auto rest = it; rest != items.end(); ++rest)
        cut.bytes += 1 + rest->size();
    items.erase(it, items.end());
    return false;
}

std::string describeCuts(const PropertyCuts& cuts, std::uint64_t unnamed)
{
    // A hostile file may cut many properties: the first few name what it is.
    constexpr size_t kNamed = 8;
    std::string text;
    size_t named = 0;
    for (const auto& [name, cut] : cuts) {
        if (named == kNamed)
            break;
        text += (named++ ? "; " : "") + name + ": ";
        // A lone value that was dropped is described by its size, rounded up to whole KB: 1025
        // bytes read as 2 KB.
        if (cut.items <= 1 && cut.kept == 0)
            text += "a text of " + std::to_string((cut.bytes + 1023) >> 10) + " KB left out";
        else
            text += std::to_string(cut.kept) + " of " + std::to_string(cut.items) + " items kept";
    }
    // Joins the cuts past the eighth with those the caller only counted: 10 cuts and 3 unnamed
    // give 10 - 8 + 3 = 5 more.
    const std::uint64_t more = cuts.size() - named + unnamed;
    if (more != 0)
        text += text.empty() ? std::to_string(more) + " properties cut"
                             : "; and " + std::to_string(more) + " more";
    if (text.empty())
        return text;
    // The bounds that made the cuts named; those only counted may have been made by either bound a
    // property has.
    bool used[kLastCutBound + 1] = {};
    // Counts again from the start so that the bounds come from the same properties that the text
    // names.
    named = 0;
    for (const auto& [name, cut] : cuts)
        if (named++ < kNamed)
            used[unsigned(cut.bound)] = true;
    if (more != 0)
        used[unsigned(CutBound::Items)] = used[unsigned(CutBound::Bytes)] = true;
    // The order must follow the values of CutBound, as the loop below uses one index for both
    // `used` and `phrases`.
    const std::string phrases[kLastCutBound + 1] = {
        std::to_string(kMaxArrayItems) + " items", std::to_string(kMaxPropertyBytes >> 10) + " KB a property",
        std::to_string(kMaxXmpListNodes) + " nodes a list", std::to_string(kMaxXmpProperties) + " nodes a packet",
        std::to_string(kMaxTagValues) + " values a tag"};
    std::string bounds;
    int count = 0;
    for (unsigned b = 0; b <= kLastCutBound; ++b)
        if (used[b]) {
            bounds += (count++ ? ", " : "") + phrases[b];
        }
    return text + (count == 1 ? " (the bound: " : " (the bounds: ") + bounds + ")";
}

} // namespace oru::metadata
