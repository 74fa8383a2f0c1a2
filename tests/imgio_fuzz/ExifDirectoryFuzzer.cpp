// Feeds arbitrary bytes to the EXIF and TIFF directory walk: as a PNG's eXIf block (behind its
// "Exif\0\0"), and, when they start like a TIFF file, as a TIFF file; then reads a few entries back
// through the directories. Inputs of a few MB reach directories of thousands of entries and large
// values that many entries share. Colour profiles are left to the loader targets: opening one
// costs far more than the walk.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "debug/Log.h"
#include "metadata/MetaDataParser.h"

namespace {

void readBack(const oru::metadata::TiffDirectory& dir)
{
    const std::vector<std::uint32_t>& tags = dir.tagOrder();
    // A few entries: reading every value of every entry would cost the walk's own square.
    for (std::size_t i = 0; i < tags.size() && i < 16; ++i) {
        std::vector<std::uint8_t> bytes;
        std::string text;
        std::vector<std::uint32_t> values;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> rationals;
        std::vector<std::pair<std::int32_t, std::int32_t>> signedRationals;
        dir.bytesOf(tags[i], bytes);
        dir.textOf(tags[i], text);
        dir.unsignedValues(tags[i], values);
        dir.unsignedRationals(tags[i], rationals);
        dir.signedRationals(tags[i], signedRationals);
    }
}

void walk(const std::uint8_t* data, std::size_t size)
{
    oru::metadata::MetaDataParser parser;
    parser.parseMemory(data, size);
    for (const oru::metadata::TiffDirectory& dir : parser.mainDirectories())
        readBack(dir);
    readBack(parser.exifDirectory());
    parser.iccProfile();
    parser.makerNote();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    oru::debug::setMinimumLogLevel(oru::debug::LogCritical + 1);
    // Kept running, so that each input does not start and stop the XMP toolkit.
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), data, data + size);
    walk(block.data(), block.size());
    if (size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0))
        walk(data, size);
    return 0;
}
