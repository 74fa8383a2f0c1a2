// Feeds arbitrary bytes to the EXIF and TIFF directory walk: as a PNG's eXIf block (behind its
// "Exif\0\0"), which the walk reads from memory, and, when they start like a TIFF file, as a TIFF
// file read page by page from its stream. Inputs of a few MB reach directories of thousands of
// entries and large values that many entries share.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "MemoryFile.h"
#include "debug/Log.h"
#include "imgio/ByteArrayCursor.h"
#include "imgio/MetaDataParser.h"
#include "imgio/Metadata.h"
#include "text/FastString.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    oru::debug::setMinimumLogLevel(oru::debug::LogCritical + 1);
    // Kept running, so that each input does not start and stop the XMP toolkit.
    oru::metadata::MetaDataParser::startToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> block = {'E', 'x', 'i', 'f', 0, 0};
    block.insert(block.end(), data, data + size);
    oru::binary_parse::ByteArrayCursor cursor(block.data(), block.size());
    oru::imgio::Metadata fromBlock;
    oru::imgio::readMetadataFromByteArray(fromBlock, cursor, oru::text::FastString());

    if (size >= 4 && (std::memcmp(data, "II*\0", 4) == 0 || std::memcmp(data, "MM\0*", 4) == 0)) {
        oru::imgio::test::MemoryFile file(data, size);
        oru::imgio::Metadata fromFile;
        oru::imgio::readMetadataFromStream(fromFile, file);
    }
    return 0;
}
