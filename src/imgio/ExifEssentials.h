#pragma once

// The EXIF tags that a saved photograph must carry to be valid EXIF and that the XMP toolkit does not
// write from the XMP packet: the versions, the colour space, the pixel size and the time zones of the
// dates; and the photograph's own tags that it leaves out of the EXIF block it writes from XMP. The
// savers write them natively before the toolkit adds the rest; it keeps what it does not manage.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace oru::imgio {

class Metadata;

struct ExifEssentials
{
    std::string exifVersion;     // four digits, at least the version the tags written need ("0231": time zones)
    std::string flashpixVersion; // four digits
    std::uint16_t colorSpace = 1;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // "YYYY:MM:DD HH:MM:SS" or empty: the toolkit keeps the digitized date in XMP only.
    std::string dateTimeDigitized;
    // "+02:00" or empty, for the modification, original and digitized dates.
    std::string offsetTime;
    std::string offsetTimeOriginal;
    std::string offsetTimeDigitized;
    // The resolution as the photograph gave it, else 72 pixels per inch.
    std::uint32_t xResolution[2] = {72, 1};
    std::uint32_t yResolution[2] = {72, 1};
    std::uint16_t resolutionUnit = 2;
    // The texts that XMP cannot carry whole (a control character a camera or a tool left in them),
    // as the photograph gave them: the toolkit keeps an EXIF tag it finds, so these keep their bytes.
    struct Text
    {
        std::uint16_t tag = 0;
        bool exifDirectory = false;
        std::string name;
        std::string bytes;
    };
    std::vector<Text> texts;
    // The tags of the Exif directory that the toolkit leaves out of the block it writes from XMP (a
    // subject's area, a composite image, the ambient conditions, the structures of bytes such as the
    // device settings), and sub-seconds whose date the photograph lacks, as the photograph gave them.
    struct Tag
    {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        // A SHORT or RATIONAL tag's values as texts ("43/2"), an ASCII tag's text.
        std::vector<std::string> values;
        // An UNDEFINED tag's bytes, its numbers in either byte order.
        std::string bigEndianBytes;
        std::string littleEndianBytes;
    };
    std::vector<Tag> tags;
    // The Windows texts of the first directory (title, comment, author...): UTF-16 bytes,
    // little-endian, with their zero unit. XMP has no place for them.
    struct WindowsText
    {
        std::uint16_t tag = 0;
        std::string name;
        std::string bytes;
    };
    std::vector<WindowsText> windowsTexts;
    // Those of them whose value is in no form their tag has: (name, why), for a note.
    std::vector<std::pair<std::string, std::string>> leftOut;
};

ExifEssentials exifEssentials(const Metadata& metadata, std::uint32_t width, std::uint32_t height);

// Sub-seconds whose date the photograph lacks (a digitized time beside an original date alone):
// XMP holds sub-seconds only within their date, an EXIF block as a tag of their own.
struct SubSeconds
{
    std::uint16_t tag = 0;
    std::string name;
    std::string value;
};
std::vector<SubSeconds> subSecondsWithoutTheirDate(const Metadata& metadata);

// The payload of a JPEG's APP1 segment: "Exif\0\0" and a big-endian TIFF structure with IFD0 and the
// Exif IFD.
std::vector<unsigned char> jpegExifSegment(const ExifEssentials& essentials);

} // namespace oru::imgio
