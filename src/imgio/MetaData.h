#pragma once

// Property store of the metadata parser: assembles TIFF/EXIF/IPTC/XMP values into XMP-named texts.

#include "imgio/ByteArrayCursor.h"
#include "imgio/XmpFrames.h"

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

class MetaData;

class StringConverter
{
public:
    virtual ~StringConverter() = default;
    int toString(binary_parse::ByteArrayCursor& c, int type, int& count, bool bigEndian, const std::string& name,
                 std::string& out);
    int decodeFlash(binary_parse::ByteArrayCursor& c, MetaData& owner, bool bigEndian);
    int decodeCfaPattern(binary_parse::ByteArrayCursor& c, int count, MetaData& owner, bool bigEndian);
    static int normalizeDate(std::string& text);
};

class MetaData
{
public:
    virtual ~MetaData() = default;

    int addValue(const std::string& name, const std::string& value, int index, int count, bool bigEndian);
    // A property read as a tree, stored as it came unless the name holds a value.
    void addTree(const std::string& name, std::vector<XmpNode> nodes);
    // A list gathered whole (a record's repeated datasets), stored unless the name holds a value:
    // one item is a text.
    void addList(const std::string& name, std::vector<std::string> items);
    int addTagValue(const std::string& name, const binary_parse::ByteArrayCursor& cursor, int type, int count,
                    bool bigEndian, int index);
    // The value as one text (PropertyValue::joined).
    uint64_t getValue(const std::string& name, std::string& out) const;
    const PropertyValue* find(const std::string& name) const;
    bool hasValue(const std::string& name) const { return _properties.count(name) != 0; }
    // A text already in the store's form (a GPS coordinate as XMP writes it), kept as it is.
    void addText(const std::string& name, const std::string& value)
    {
        if (name == "exif:GPSLatitude" || name == "exif:GPSLongitude") {
            addValue(name, value, 0, 1, true);
            return;
        }
        _bytesStored += value.size();
        _properties.emplace(name, value);
    }
    // Puts the GPS position together from one place: the EXIF block's, where it gives any part of
    // one, else an XMP packet's (its coordinates in either form), and both coordinates, each with
    // its own reference, or neither. Called once a read is done, and again after more is read.
    void finishGpsPosition();
    // A GPS time whose directory was damaged before its date was read goes, named: alone it would
    // be written on a day of nothing.
    void dropGpsTimeWithoutDate();
    // What finishGpsPosition left out, as a phrase; empty when nothing.
    const std::string& gpsLost() const { return _gpsLost; }
    void removeValue(const std::string& name)
    {
        _properties.erase(name);
        _cuts.erase(name);
    }
    const PropertyMap& properties() const { return _properties; }
    void setProperties(const PropertyMap& map);
    static int kindOf(const std::string& name);
    // Bytes of all values stored so far, replaced ones included: the work a reader made the store do.
    uint64_t bytesStored() const { return _bytesStored; }
    // The stored properties that were cut to the bounds on their way in.
    const PropertyCuts& cuts() const { return _cuts; }
    void noteCut(const std::string& name, const PropertyCut& cut) { _cuts[name] = cut; }
    void setCuts(const PropertyCuts& cuts) { _cuts = cuts; }

    // A finished value, as it is, stored unless the name holds one; cut to the bounds.
    int store(const std::string& name, PropertyValue value);

private:
    // The `count` values of one tag at `c`, each a component of `name`.
    int addComponents(StringConverter& conv, binary_parse::ByteArrayCursor& c, const std::string& name, int type,
                      int count, bool bigEndian);

    std::vector<std::string> _pending;
    PropertyMap _properties;
    struct GpsAxis
    {
        std::string coordinate;
        std::string reference;
        // The EXIF block gave its degrees, minutes and seconds.
        bool whole = false;
    };
    // Latitude and longitude, as the EXIF block gives them and as an XMP packet does.
    GpsAxis _exifGps[2];
    GpsAxis _xmpGps[2];
    bool _exifGpsSeen = false;
    bool _gpsDateRead = false;
    std::string _gpsLost;
    // A group of the EXIF block that went whole, as part of it could not be read.
    std::string _groupsLost;
    std::string _gpsVersion;
    // Name of the property whose components are pending, so leftovers never join another one.
    std::string _pendingName;
    uint64_t _bytesStored = 0;
    PropertyCuts _cuts;
};

// XML, and so XMP, holds no control character but tab, line feed and carriage return. It holds
// DEL (0x7F), but the XMP toolkit makes every DEL it is given a space: a text goes without it, named.
inline bool xmpCannotCarry(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}
bool holdsBytesXmpCannotCarry(const std::string& text);

// A text that says nothing of the picture: blank, or the description a camera writes into every
// photograph ("OLYMPUS DIGITAL CAMERA" and the like).
bool isPlaceholderText(const std::string& text);

std::string decodeUserComment(const std::string& bytes, bool bigEndian);
std::string joinValues(std::list<std::string>& list, const std::string& separator);
std::list<std::string> splitValue(const std::string& text, char separator);
int tiffTypeSize(int type);

} // namespace oru::metadata
