#include "metadata/XmpTexts.h"

#include <algorithm>
#include <cctype>

namespace oru::metadata {

bool holdsBytesXmpCannotCarry(const std::string& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return xmpCannotCarry(static_cast<unsigned char>(c)); });
}

bool isPlaceholderText(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return true;
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Longer than any camera's text: no need to copy a long list to know.
    if (last - first + 1 > 32)
        return false;
    std::string t;
    for (size_t i = first; i <= last; ++i)
        t += char(std::toupper(static_cast<unsigned char>(text[i])));
    static const char* const kCameraTexts[] = {
        "OLYMPUS DIGITAL CAMERA", "SONY DSC", "DIGITAL CAMERA", "KODAK DIGITAL STILL CAMERA",
        "MINOLTA DIGITAL CAMERA", "KONICA MINOLTA DIGITAL CAMERA", "PENTAX DIGITAL CAMERA",
        "SAMSUNG DIGITAL CAMERA", "SAMSUNG CAMERA PICTURES", "SANYO DIGITAL CAMERA", "DIGITAL STILL CAMERA",
        "NIKON DIGITAL CAMERA", "CASIO DIGITAL CAMERA", "DCIM", "DEFAULT"};
    for (const char* c : kCameraTexts)
        if (t == c)
            return true;
    return false;
}

std::string withoutBytesXmpCannotCarry(const std::string& text)
{
    std::string kept;
    for (unsigned char c : text)
        if (!xmpCannotCarry(c))
            kept += char(c);
    return kept;
}

} // namespace oru::metadata
