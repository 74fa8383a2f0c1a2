#pragma once
// The system clipboard as an exchange context: text ("text/plain") and file lists ("text/uri-list").

#include "gui/IExchangeContext.h"
#include "util/SharedPtr.h"

#include <cstddef>

namespace oru::gui {

class Clipboard : public IExchangeContext
{
public:
    // An empty list gives false and leaves the clipboard as it was.
    virtual bool setData(const text::FastString& mimetype, const std::vector<text::FastString>& data) = 0;
    virtual bool setData(const text::FastString& mimetype, const text::FastString& data) = 0;

    // How a read of text for a field ended.
    enum class TextRead
    {
        Whole,
        // Only its first maxBytes (ended at a character).
        Cut,
        // No text on the clipboard.
        NoText,
        // The clipboard's owner did not hand the text over (in time, or in a readable form).
        Failed,
    };
    // The text to paste into a field: at most maxBytes of UTF-8, read once and within one wait, so
    // that neither a huge clipboard nor a hostile owner holds the field up.
    virtual TextRead readText(text::FastString& text, std::size_t maxBytes);

    // The platform's clipboard.
    static util::SharedPtr<Clipboard> create();
};

// The longest prefix of a UTF-8 text that ends at a character and has at most maxBytes.
std::size_t utf8PrefixLength(const std::string& text, std::size_t maxBytes);

} // namespace oru::gui
