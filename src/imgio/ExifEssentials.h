#pragma once

// The EXIF tags that a saved photograph must carry to be valid EXIF and that the XMP toolkit does not
// write from the XMP packet: the versions, the colour space, the pixel size and the time zones of the
// dates. The savers write them natively before the toolkit adds the rest; it keeps what it does not
// manage.

#include <cstdint>
#include <string>
#include <vector>

namespace oru::imgio {

class Metadata;

struct ExifEssentials
{
    std::string exifVersion;     // four digits, "0231" at least, for the time zone tags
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
};

ExifEssentials exifEssentials(const Metadata& metadata, std::uint32_t width, std::uint32_t height);

// The payload of a JPEG's APP1 segment: "Exif\0\0" and a TIFF structure with IFD0 and the Exif IFD.
std::vector<unsigned char> jpegExifSegment(const ExifEssentials& essentials);

} // namespace oru::imgio
