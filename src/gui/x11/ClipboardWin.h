#pragma once
// The clipboard of this platform: text as CF_TEXT and CF_UNICODETEXT, file lists as CF_HDROP blocks,
// kept in the system clipboard of the platform layer (the X CLIPBOARD selection).

#include "gui/Clipboard.h"

namespace oru::gui {

class ClipboardWin : public Clipboard
{
public:
    ClipboardWin();

    bool hasFormat(const text::FastString& mimetype) override;
    bool getData(const text::FastString& mimetype, std::vector<text::FastString>& data) override;
    bool getData(const text::FastString& mimetype, text::FastString& data) override;
    bool setData(const text::FastString& mimetype, const std::vector<text::FastString>& data) override;
    bool setData(const text::FastString& mimetype, const text::FastString& data) override;
    TextRead readText(text::FastString& text, std::size_t maxBytes) override;
};

} // namespace oru::gui
