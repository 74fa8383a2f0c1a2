/*
 * Reads clipboard text through getData and cuts it to a byte limit without splitting a UTF-8
 * character.
 */
#include "gui/Clipboard.h"

namespace oru::gui {

std::size_t utf8PrefixLength(const std::string& text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text.size();
    std::size_t n = maxBytes;
    // text[n] is the first byte left out; a continuation byte there means a split character. "a€"
    // has 4 bytes: limit 3 steps back to 1.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return n;
}

Clipboard::TextRead Clipboard::readText(text::FastString& text, std::size_t maxBytes)
{
    text::FastString whole;
    if (!getData("text/plain", whole))
        return TextRead::NoText;
    const std::string bytes = whole.toStdString();
    const std::size_t n = utf8PrefixLength(bytes, maxBytes);
    text = text::FastString(bytes.substr(0, n));
    return n < bytes.size() ? TextRead::Cut : TextRead::Whole;
}

} // namespace oru::gui
