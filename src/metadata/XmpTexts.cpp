/*
 * Strips from a text the bytes XMP cannot hold, compares texts across that loss, and spots texts
 * that describe no picture. The byte rule is xmpCannotCarry() alone, so the test, the stripping
 * and the comparison agree. Nothing here keeps state.
 */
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
    // A character other than blank was found above, so this search succeeds and last >= first.
    const size_t last = text.find_last_not_of(" \t\r\n");
    // Longer than any camera's text: no need to copy a long list to know.
    if (last - first + 1 > 32)
        return false;
    // Upper-casing makes the match ignore case, and only the whole trimmed text counts: "sony dsc"
    // is a placeholder, "Sony DSC at dawn" is not.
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

namespace {

// Each line break (CR LF, CR or LF) as a line feed.
std::string withLineFeeds(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            out += text[i];
            continue;
        }
        out += '\n';
        if (i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
    }
    return out;
}

} // namespace

bool sameButForBytesXmpCannotCarry(const std::string& blockText, const std::string& xmpText)
{
    if (blockText == xmpText)
        return true;
    const std::string carried = withoutBytesXmpCannotCarry(blockText);
    // Only the block's text is stripped: "a\x01\r\nb" becomes "a\r\nb", equal to "a\nb" once both
    // have line feeds, while a control character in xmpText still makes the two differ here.
    return carried == xmpText || withLineFeeds(carried) == withLineFeeds(xmpText);
}

} // namespace oru::metadata
