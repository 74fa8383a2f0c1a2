#pragma once

// Fixed tables: TIFF/EXIF/GPS tag and IPTC dataset -> XMP property name (and the name's kind).

#include <cstdint>
#include <map>
#include <string>

namespace oru::metadata {

enum PropertyKind : int32_t
{
    KindPlain = 0,
    KindSingle = 1,
    KindLangAlt = 2,
    KindBag = 3,
    KindSeq = 4,
    KindFlash = 5,
    KindDate = 6,
    KindCfaPattern = 7,
    // A structure in bytes of its own (ExifStructures.h), read into its XMP fields.
    KindStructure = 8,
};

struct TagRow
{
    int32_t key = 0;
    int32_t kind = 0;
    std::string name;
};

using TagTable = std::map<uint32_t, TagRow>;

const TagTable& exifTagTable();
const TagTable& iptcTagTable();
// The texts Windows writes into the first directory (title, comment, author, keywords, subject):
// UTF-16 in BYTE tags, which XMP has no names for; the savers write them where an output holds EXIF.
struct WindowsText
{
    std::uint16_t tag;
    const char* name;
};
inline constexpr WindowsText kWindowsTexts[] = {{40091, "exif:XPTitle"},
                                                {40092, "exif:XPComment"},
                                                {40093, "exif:XPAuthor"},
                                                {40094, "exif:XPKeywords"},
                                                {40095, "exif:XPSubject"}};
bool isWindowsText(const std::string& name);

// Kind of an XMP name from the EXIF/GPS table; names outside it are single values.
int32_t kindOfName(const std::string& name);

} // namespace oru::metadata
