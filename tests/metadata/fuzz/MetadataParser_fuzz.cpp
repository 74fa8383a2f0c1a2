// libFuzzer entry: every byte block must parse to a result code without a crash.

#include "metadata/MetaDataParser.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    oru::metadata::MetaDataParser parser;
    parser.parseMemory(size ? data : reinterpret_cast<const uint8_t*>(""), size);
    return 0;
}
