#pragma once

// What the metadata reader's files share beside the class: byte decoding, JPEG markers and the
// kinds of directory the TIFF walk tells apart. For the reader's own files only.

#include "binary_parse/ByteArrayCursor.h"
#include "metadata/TiffTags.h"

#include <cstdint>

namespace oru::metadata::parser_internal {

inline uint32_t decodeU16(const uint8_t* b, bool bigEndian) { return bigEndian ? b[0] << 8 | b[1] : b[1] << 8 | b[0]; }

inline uint32_t decodeU32(const uint8_t* b, bool bigEndian)
{
    return bigEndian ? uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3]
                     : uint32_t(b[3]) << 24 | uint32_t(b[2]) << 16 | uint32_t(b[1]) << 8 | b[0];
}

inline bool matches(binary_parse::ByteArrayCursor c, const char* text) { return c.compareText(text) == 0; }

// JPEG markers.
inline constexpr uint16_t kMarkerStartOfImage = 0xFFD8;
inline constexpr uint16_t kMarkerStartOfScan = 0xFFDA;
inline constexpr uint16_t kMarkerQuantisationTable = 0xFFDB;
inline constexpr uint16_t kMarkerExifOrXmp = 0xFFE1; // APP1
inline constexpr uint16_t kMarkerIccProfile = 0xFFE2; // APP2
inline constexpr uint16_t kMarkerImageResources = 0xFFED; // APP13

// A directory's kind picks the image slot its image fields fill and how its tags are read. The main
// chain's directories count up from 0; these are the pointed-to ones.
inline constexpr int kKindExif = 10;
inline constexpr int kKindGps = 11;
inline constexpr int kKindInteroperability = 17;
inline constexpr int kKindJpegThumbnail = 18; // an EXIF segment's directory that holds a thumbnail
inline constexpr int kKindBeyondChain = 19; // every directory past the chain's end or nesting limit

// A damaged entry whose own bytes lie past the data: no tag of a directory.
inline constexpr uint32_t kTagOfAnEntryPastTheEnd = 0xFFFFFFFF;

// How a note names the directory a GPS position and time come from.
inline constexpr char kGpsDirectoryName[] = "GPS directory";

} // namespace oru::metadata::parser_internal
