#pragma once

// Property store of the metadata parser: assembles TIFF/EXIF/IPTC/XMP values into XMP-named texts.

#include "imgio/ByteArrayCursor.h"
#include "imgio/XmpFrames.h"

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace oru::metadata {

// Memcmp order of names, a prefix first.
using PropertyMap = std::map<std::string, std::string>;

constexpr char UnitSeparator = '\x1F';
// The values one EXIF or TIFF tag may give that is no text.
constexpr std::uint64_t kMaxTagValues = 99999;

// The items that fit the bounds, from the first on; false when some were left out, which `cut` counts.
bool keepWithinBounds(std::list<std::string>& items, PropertyCut& cut);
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
    // A property read as a tree (isXmpTree), stored as it came unless the name holds a value.
    void addTree(const std::string& name, const std::string& tree);
    int addTagValue(const std::string& name, const binary_parse::ByteArrayCursor& cursor, int type, int count,
                    bool bigEndian, int index);
    uint64_t getValue(const std::string& name, std::string& out) const;
    bool hasValue(const std::string& name) const { return _properties.count(name) != 0; }
    // A text already in the store's form (a GPS coordinate as XMP writes it), kept as it is.
    void addText(const std::string& name, const std::string& value)
    {
        _bytesStored += value.size();
        _properties.emplace(name, value);
    }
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

private:
    std::list<std::string> _pending;
    PropertyMap _properties;
    std::string _gpsCoordinate;
    std::string _gpsReference;
    std::string _gpsVersion;
    // Name of the property whose components are pending, so leftovers never join another one.
    std::string _pendingName;
    uint64_t _bytesStored = 0;
    PropertyCuts _cuts;
};

// A text that says nothing of the picture: blank, or the description a camera writes into every
// photograph ("OLYMPUS DIGITAL CAMERA" and the like).
bool isPlaceholderText(const std::string& text);

std::string decodeUserComment(const std::string& bytes, bool bigEndian);
std::string joinValues(std::list<std::string>& list, const std::string& separator);
std::list<std::string> splitValue(const std::string& text, char separator);
int tiffTypeSize(int type);

} // namespace oru::metadata
