#pragma once

// A stored metadata value with its kind, and the bounds a value is kept within.

#include "metadata/XmpFrames.h"

#include <cstdint>
#include <iosfwd>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace oru::metadata {

// What a stored value is. It travels beside the value, never as bytes inside it: a text may hold
// any byte, and is never taken for a list or a tree.
enum class ValueKind : std::uint8_t
{
    Text,
    List,
    Tree,
};

struct PropertyValue
{
    ValueKind kind = ValueKind::Text;
    std::string text;
    std::vector<std::string> items;
    // A tree's nodes, paths below the property (XmpFrames.h).
    std::vector<XmpNode> nodes;

    PropertyValue() = default;
    PropertyValue(std::string t) : text(std::move(t)) {}
    PropertyValue(const char* t) : text(t) {}
    static PropertyValue list(std::vector<std::string> items);
    static PropertyValue tree(std::vector<XmpNode> nodes);

    // The value as one text, for reading: a list's items with the unit separator between them, a
    // tree's values of its own nodes the same way. Never split again: the kind says what it is.
    std::string joined() const;
    // The bytes its values hold.
    std::uint64_t bytes() const;
    bool operator==(const PropertyValue& other) const;
    bool operator!=(const PropertyValue& other) const { return !(*this == other); }
};

// Its text as joined() gives it, the kind before a list or a tree.
std::ostream& operator<<(std::ostream& out, const PropertyValue& value);

// Memcmp order of names, a prefix first.
using PropertyMap = std::map<std::string, PropertyValue>;

// Between the items of a list read as one text (PropertyValue::joined).
constexpr char UnitSeparator = '\x1F';
// The values one EXIF or TIFF tag may give that is no text.
constexpr std::uint64_t kMaxTagValues = 99999;

// The items that fit the bounds, from the first on; false when some were left out, which `cut` counts.
bool keepWithinBounds(std::vector<std::string>& items, PropertyCut& cut);
// The same for a tree (XmpFrames.h): its list keeps its first items whole.
bool keepTreeWithinBounds(std::vector<XmpNode>& nodes, PropertyCut& cut);
// One phrase for a warning naming every property cut ("dc:subject: 10000 of 128000 items kept; ...")
// and the bounds, with `unnamed` more cut properties counted; empty when nothing was cut.
std::string describeCuts(const PropertyCuts& cuts, std::uint64_t unnamed = 0);

// The list's texts with `separator` between them; the list is emptied.
std::string joinValues(std::list<std::string>& list, const std::string& separator);
std::list<std::string> splitValue(const std::string& text, char separator);

} // namespace oru::metadata
