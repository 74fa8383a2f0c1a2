#include "metadata/MetaDataParser.h"

// Image resource blocks (a JPEG's APP13 segment, a TIFF tag) and the IPTC record inside them.

#include "metadata/MetadataFormat.h"

#include <algorithm>
#include <map>
#include <set>

namespace oru::metadata {

using binary_parse::ByteArrayCursor;

namespace {

// Resource numbers of the IPTC record and of the thumbnail.
constexpr uint16_t kResourceIptc = 1028;
constexpr uint16_t kResourceThumbnail = 1036;

// IPTC datasets that a record may repeat, each repetition one more item of the list.
bool isRepeatableDataset(const std::string& name)
{
    return name == "dc:subject" || name == "dc:creator" || name == "photoshop:SupplementalCategories" ||
           name == "Iptc4xmpCore:SubjectCode";
}

// The record's date and time created, which XMP holds as one date.
constexpr uint16_t kDatasetDateCreated = 2 << 8 | 55;
constexpr uint16_t kDatasetTimeCreated = 2 << 8 | 60;

bool allDigits(const std::string& text, size_t from, size_t n)
{
    return text.size() >= from + n &&
           std::all_of(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(from + n),
                       [](unsigned char c) { return c >= '0' && c <= '9'; });
}

// "20240506" and "102030+0200" as XMP writes a date, "2024-05-06T10:20:30+02:00": a month or day
// of 00 (unknown) ends the date there, and a time goes only with a whole date. A date in no form
// of the record's stays as it was read.
std::string xmpDateOfRecord(const std::string& date, const std::string& time)
{
    if (date.size() != 8 || !allDigits(date, 0, 8))
        return date;
    std::string out = date.substr(0, 4);
    if (date.compare(4, 2, "00") != 0) {
        out += "-" + date.substr(4, 2);
        if (date.compare(6, 2, "00") != 0)
            out += "-" + date.substr(6, 2);
    }
    if (out.size() != 10 || !allDigits(time, 0, 6))
        return out;
    out += "T" + time.substr(0, 2) + ":" + time.substr(2, 2) + ":" + time.substr(4, 2);
    if (time.size() == 11 && (time[6] == '+' || time[6] == '-') && allDigits(time, 7, 4))
        out += time.substr(6, 3) + ":" + time.substr(9, 2);
    return out;
}

} // namespace

int MetaDataParser::readResourceBlocks(const ByteArrayCursor& data, uint64_t offset, uint64_t blockSize)
{
    const uint64_t end =
        blockSize == kToTheEnd || offset + blockSize < offset ? kToTheEnd : offset + blockSize;
    uint64_t a = offset;
    for (;;)
    {
        // A block with its bounds ends with them: what is left is too short for a resource's head
        // (the fill byte after an odd resource, padding).
        if (end != kToTheEnd && (a >= end || end - a < 12))
            return 0;
        ByteArrayCursor sig = data + a;
        if (sig.compareText("8BIM") != 0)
        {
            if (sig.bytesLeft() < 4)
                return ParseTruncated;
            a += 1;
            ByteArrayCursor sig2 = data + a;
            if (sig2.compareText("8BIM") != 0)
                return sig2.bytesLeft() < 4 ? ParseTruncated : 0;
        }
        int r = 0;
        uint16_t id = parseU16(data + (a + 4), _bigEndian, &r);
        uint32_t size = parseU32(data + (a + 8), _bigEndian, &r);
        if (r)
            return ParseTruncated;
        if (size > 65535)
            return 0;
        if (id == kResourceIptc)
        {
            // The record is its resource's data, and no more of the block than it holds.
            const uint64_t left = end == kToTheEnd ? kToTheEnd : end > a + 12 ? end - (a + 12) : 0;
            readIptcRecord(data, a + 12, std::min<uint64_t>(size, left));
        }
        else if (id == kResourceThumbnail)
        {
            uint64_t n = findJpegStart(data, a + 12);
            _properties.addValue("exif:ThumbnailOffset", formatInteger(int32_t(n)), 0, 1, true);
            _properties.addValue("exif:ThumbnailLength", formatInteger(int32_t(a + 12 + size - n)), 0, 1, true);
        }
        // Counted against the directory walk's budget, which cannot know how far a run of blocks goes.
        _valueBytesRead += 12 + uint64_t(size);
        a = a + 12 + size;
    }
}

int MetaDataParser::readIptcRecord(const ByteArrayCursor& data, uint64_t offset, uint64_t size)
{
    _iptcDamage.clear();
    const int r = readIptcDatasets(data, offset, size);
    if (r == 0)
        return 0;
    // A damaged record costs the datasets from the damage on, never the file's other blocks.
    if (_iptcDamage.empty())
        _iptcDamage = parseResultInWords(r);
    _lost.push_back(_iptcDamage == kIptcPastTheEnd
                        ? "its IPTC record, as it lies past the end of the file"
                        : "what its IPTC record holds from where it is damaged on (" + _iptcDamage + ")");
    _iptcDamage.clear();
    return 0;
}

int MetaDataParser::readIptcDatasets(const ByteArrayCursor& data, uint64_t o, uint64_t size)
{
    ByteArrayCursor base = data + o;
    if (!base.ok()) {
        _iptcDamage = kIptcPastTheEnd;
        return ParseTruncated;
    }
    // Nothing is read past the record, whatever a dataset's length says.
    if (size != kToTheEnd)
        base = base.subCursor(0, std::min(size, base.bytesLeft()));
    uint64_t p = 0;
    // Names this record has set: a repeated keyword, by-line or category adds to the list, while a
    // name set earlier by EXIF or XMP keeps that value.
    std::set<std::string> own;
    // The lists grow here and go to the store once the record ends: rebuilding the stored text for
    // every item made a long run of keywords cost the square of its length. Items past the bounds
    // are counted, not kept.
    struct List
    {
        std::vector<std::string> items;
        uint64_t bytes = 0;
        PropertyCut cut;
    };
    std::map<std::string, List> lists;
    // Every text of the record as read, whether stored or not: one that holds bytes XMP cannot
    // carry stands over a packet's value that is it without them (MetaData::noteBlockText).
    std::map<std::string, std::vector<std::string>> asRead;
    std::string dateCreated, timeCreated;
    auto storeLists = [&]() {
        for (auto& [name, items] : asRead)
            _properties.noteBlockText(name, std::move(items));
        asRead.clear();
        // As every text of the record: a date set earlier by XMP keeps that value.
        const PropertyMap& stored = _properties.properties();
        const std::string dateName = _datasetTable[kDatasetDateCreated].name;
        const auto date = stored.find(dateName);
        if (date == stored.end() || date->second.joined().empty()) {
            const std::string joined =
                dateCreated.empty() ? std::string() : xmpDateOfRecord(dateCreated, timeCreated);
            if (!joined.empty()) {
                _properties.removeValue(dateName);
                _properties.store(dateName, joined);
            }
            // XMP holds a time on a whole date only, and the saved record is written from XMP.
            if (!timeCreated.empty() && joined.find('T') == std::string::npos)
                _lost.push_back(
                    "its IPTC time created (" + timeCreated + "), as its date created " +
                    (dateCreated.empty() ? "is missing" : "is no whole date (" + dateCreated + ")"));
        }
        dateCreated.clear();
        timeCreated.clear();
        for (auto& [name, list] : lists) {
            _properties.removeValue(name);
            _properties.addList(name, std::move(list.items));
            if (list.cut.kept < list.cut.items)
                _properties.noteCut(name, list.cut);
        }
        lists.clear();
    };
    for (;;)
    {
        ByteArrayCursor c(base);
        uint8_t marker = c.byteAt(p);
        uint8_t record = c.byteAt(p + 1);
        if (!c.ok() || marker != 0x1C || record == 0) {
            storeLists();
            return 0;
        }
        int r = 0;
        uint16_t key = parseU16(base + (p + 1), true, &r);
        uint16_t length = parseU16(base + (p + 3), true, &r);
        if (r) {
            storeLists();
            _iptcDamage = "it ends inside the head of a dataset";
            return ParseTruncated;
        }
        const std::string name = _datasetTable[key].name;
        auto at = [&name, key]() {
            return "at " +
                   (name.empty() ? "dataset " + std::to_string(key >> 8) + ":" + std::to_string(key & 0xFF)
                                 : name) +
                   ": ";
        };
        // A value cut by the record's end would be a wrong text, and where the next dataset begins is
        // lost with it.
        const ByteArrayCursor value = base + (p + 5);
        if (!value.ok() || value.bytesLeft() < length) {
            storeLists();
            _iptcDamage = at() + "its value runs past the end of the record";
            return ParseTruncated;
        }
        if (key != kDatasetDateCreated && key != kDatasetTimeCreated && !name.empty()) {
            ByteArrayCursor bytes(value);
            std::string text = bytes.substring(0, length);
            text.resize(std::min(text.size(), text.find('\0')));
            if (text.find_first_not_of(" \t\r\n") != std::string::npos)
                asRead[name].push_back(std::move(text));
        }
        if (key == kDatasetDateCreated || key == kDatasetTimeCreated) {
            // Joined into one date once the record ends, whichever comes first.
            std::string& field = key == kDatasetDateCreated ? dateCreated : timeCreated;
            ByteArrayCursor text(value);
            if (field.empty())
                field = text.substring(0, length);
        } else if (own.count(name) && isRepeatableDataset(name)) {
            // One more item of a list this record began: converted on its own, then appended.
            MetaData item;
            if (int x = item.addTagValue(name, value, 2, length, true, 0)) {
                storeLists();
                _iptcDamage = at() + parseResultInWords(x);
                return x;
            }
            std::string added;
            item.getValue(name, added);
            List& list = lists[name];
            if (!added.empty()) {
                PropertyCut& cut = list.cut;
                ++cut.items;
                cut.bytes += 1 + added.size();
                if (cut.kept + 1 == cut.items && cut.kept < kMaxArrayItems &&
                    list.bytes + 1 + added.size() <= kMaxPropertyBytes) {
                    list.bytes += 1 + added.size();
                    list.items.push_back(added);
                    ++cut.kept;
                } else if (cut.kept + 1 == cut.items)
                    cut.bound = cut.kept < kMaxArrayItems ? CutBound::Bytes : CutBound::Items;
            }
        } else {
            const PropertyMap& stored = _properties.properties();
            const auto it = stored.find(name);
            // A camera's placeholder caption or a blank text read before yields to the user's text.
            const std::string text = it == stored.end() ? std::string() : it->second.joined();
            if (it == stored.end() || text.empty() || isPlaceholderText(text)) {
                const bool had = it != stored.end();
                const PropertyValue before = had ? it->second : PropertyValue();
                _properties.removeValue(name);
                if (int x = _properties.addTagValue(name, value, 2, length, true, 0)) {
                    if (had)
                        _properties.store(name, before);
                    storeLists();
                    _iptcDamage = at() + parseResultInWords(x);
                    return x;
                }
                std::string added;
                _properties.getValue(name, added);
                if (added.empty() && !text.empty())
                    _properties.store(name, before);
                else if (!added.empty()) {
                    own.insert(name);
                    if (isRepeatableDataset(name))
                        lists[name] = List{{added}, added.size(), PropertyCut{1, 1, added.size()}};
                }
            }
        }
        _valueBytesRead += 5 + uint64_t(length);
        p = p + 5 + length;
    }
}

} // namespace oru::metadata
