#pragma once

// How the bytes of an EXIF or TIFF tag become the texts the property store keeps.

#include "binary_parse/ByteArrayCursor.h"

#include <optional>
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

// The text of an EXIF user comment, whose first eight bytes name its character code: ASCII,
// UNICODE (UTF-16, in the file's byte order or else the other), JIS (JIS X 0208) or undefined (no
// text). None when its bytes are no text in the code they name.
std::optional<std::string> decodeUserComment(const std::string& bytes, bool bigEndian);
// The text of a Windows title, comment, author, keywords or subject: UTF-16, little-endian whatever
// the file's byte order, up to its zero unit. None when its bytes are no such text.
std::optional<std::string> decodeWindowsText(const std::string& bytes);
// A comment that says nothing: blanks and padding, or a language tag where its text belongs (as a
// photo manager writes an empty comment into XMP).
bool isBlankComment(const std::string& text);

} // namespace oru::metadata
