// Feeds arbitrary bytes to the XMP packet reader as a packet handed over beside an image: the packet
// search and the hand-over to the XMP helper (which the fuzz build puts nowhere beside the target, so
// the reader takes it as missing).

#include <cstddef>
#include <cstdint>
#include <string>

#include "debug/Log.h"
#include "metadata/MetaDataParser.h"

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    oru::debug::setMinimumLogLevel(oru::debug::LogCritical + 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    oru::metadata::MetaDataParser parser;
    parser.loadXMPData(std::string(reinterpret_cast<const char*>(data), size));
    return 0;
}
