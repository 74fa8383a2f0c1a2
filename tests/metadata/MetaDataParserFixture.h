#pragma once

// The parser over a block in memory, and its values by name, for the parser's tests.

#include "metadata/MetaDataParser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace oru::test {

class MetaDataParserTest : public ::testing::Test
{
protected:
    int parse(const std::vector<uint8_t>& bytes) { return parser.parseMemory(bytes.data(), bytes.size()); }
    std::string value(const std::string& name)
    {
        std::string v;
        parser.value(name, v);
        return v;
    }

    metadata::MetaDataParser parser;
};

} // namespace oru::test
