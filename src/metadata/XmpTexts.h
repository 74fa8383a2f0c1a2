#pragma once

// What XMP can carry of a text, and the texts that say nothing of a picture.

#include <string>

namespace oru::metadata {

// XML, and so XMP, holds no control character but tab, line feed and carriage return. It holds
// DEL (0x7F), but the XMP toolkit makes every DEL it is given a space: a text goes without it, named.
inline bool xmpCannotCarry(unsigned char c)
{
    return (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F;
}
bool holdsBytesXmpCannotCarry(const std::string& text);
// The text without those bytes, as XMP takes it.
std::string withoutBytesXmpCannotCarry(const std::string& text);
// Whether an EXIF or IPTC text is `xmpText` but for the bytes XMP cannot carry and the form of its
// line breaks: XML reads each as a line feed, and the XMP toolkit writes one into IPTC as a
// carriage return.
bool sameButForBytesXmpCannotCarry(const std::string& blockText, const std::string& xmpText);

// A text that says nothing of the picture: blank, or the description a camera writes into every
// photograph ("OLYMPUS DIGITAL CAMERA" and the like).
bool isPlaceholderText(const std::string& text);

} // namespace oru::metadata
