// Feeds arbitrary bytes to the XMP packet reader as a packet handed over beside an image: the
// packet search, the bounds check, the toolkit's parse and walk, and the repair of what it refuses.

#include <cstddef>
#include <cstdint>
#include <string>

#include "debug/Log.h"
#include "imgio/MetaDataParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    oru::debug::setMinimumLogLevel(oru::debug::LogCritical + 1);
    oru::metadata::MetaDataParser::startToolkit();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    oru::metadata::MetaDataParser parser;
    parser.loadXMPData(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
