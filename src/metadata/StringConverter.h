#pragma once

// How the bytes of an EXIF or TIFF tag become the texts the property store keeps.

#include "binary_parse/ByteArrayCursor.h"

#include <string>

namespace oru::metadata {

class MetaData;

class StringConverter
{
public:
    virtual ~StringConverter() = default;
    int toString(binary_parse::ByteArrayCursor& c, int type, int& count, bool bigEndian, const std::string& name,
                 std::string& out);
    int decodeFlash(binary_parse::ByteArrayCursor& c, MetaData& owner, bool bigEndian);
    int decodeCfaPattern(binary_parse::ByteArrayCursor& c, int count, MetaData& owner, bool bigEndian);
    static int normalizeDate(std::string& text);
};

// The text of an EXIF user comment, whose first eight bytes name its character code.
std::string decodeUserComment(const std::string& bytes, bool bigEndian);

} // namespace oru::metadata
