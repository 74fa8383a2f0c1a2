#pragma once

// Property store of the metadata parser: assembles TIFF/EXIF/IPTC/XMP values into XMP-named texts.

#include "binary_parse/ByteArrayCursor.h"
#include "metadata/PropertyValue.h"
#include "metadata/StringConverter.h"
#include "metadata/XmpFrames.h"
#include "metadata/XmpTexts.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace oru::metadata {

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
    // An XMP packet's date not kept over the EXIF block's: its time zone goes to the kept date of
    // the same moment that has none.
    void takeZoneOf(const std::string& name, const std::string& date);
    // Sub-seconds read apart go into their date; called once a read is done, and again after more
    // is read.
    void finishSubSeconds();
    // A GPS time whose directory was damaged before its date was read goes, named: alone it would
    // be written on a day of nothing.
    void dropGpsTimeWithoutDate();
    // What finishGpsPosition left out, as a phrase; empty when nothing.
    const std::string& gpsLost() const { return _gpsLost; }
    // Values left out as they are in no form their tag has, each named with why ("exif:FlashpixVersion,
    // as its bytes 08 09 0A 0B are no version").
    // A hostile file's many are named up to a bound and counted past it.
    const std::vector<std::string>& unreadable() const { return _unreadable; }
    std::uint64_t moreUnreadable() const { return _moreUnreadable; }
    void noteUnreadable(std::string what)
    {
        if (_unreadable.size() < kNamedUnreadable)
            _unreadable.push_back(std::move(what));
        else
            ++_moreUnreadable;
    }
    // A text of the EXIF block or an IPTC record as it was read (a list's items), where it holds
    // bytes XMP cannot carry: finishBlockTexts puts it in the place of a packet's value that is the
    // same text without them, whichever was read first.
    void noteBlockText(const std::string& name, std::vector<std::string> items);
    // Called once a read is done, and again after more is read.
    void finishBlockTexts();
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
    // An EXIF user comment of `count` bytes at `cursor`, read by its character code.
    int addUserComment(const binary_parse::ByteArrayCursor& cursor, int count, bool bigEndian);
    // The `count` values of one tag at `c`, each a component of `name`.
    int addComponents(StringConverter& conv, binary_parse::ByteArrayCursor& c, const std::string& name, int type,
                      int count, bool bigEndian);
    // A tag whose bytes hold a value of their own making: a version's digits, a text after its
    // character code, a structure (ExifStructures.h). kNotUndefinedValue for any other tag.
    static constexpr int kNotUndefinedValue = -1;
    int addUndefinedValue(const std::string& name, const binary_parse::ByteArrayCursor& cursor, int type, int count,
                          bool bigEndian);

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
    // Sub-seconds the EXIF block gave without their date.
    std::set<std::string> _blockSubSeconds;
    // The EXIF block's dates that took their zone from a packet read before them.
    std::set<std::string> _lentZones;
    // A GPS date read before its time, in the store's form ("2008-05-08").
    std::string _gpsDateAlone;
    std::string _gpsLost;
    static constexpr std::size_t kNamedUnreadable = 16;
    std::vector<std::string> _unreadable;
    std::uint64_t _moreUnreadable = 0;
    // A group of the EXIF block that went whole, as part of it could not be read.
    std::string _groupsLost;
    std::string _gpsVersion;
    // Name of the property whose components are pending, so leftovers never join another one.
    std::string _pendingName;
    uint64_t _bytesStored = 0;
    PropertyCuts _cuts;
    // By name, each text noteBlockText was given for it.
    std::map<std::string, std::vector<std::vector<std::string>>> _blockTexts;
};

} // namespace oru::metadata
