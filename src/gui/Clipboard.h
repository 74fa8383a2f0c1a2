#pragma once
// The system clipboard as an exchange context: text ("text/plain") and file lists ("text/uri-list").

#include "gui/IExchangeContext.h"
#include "util/SharedPtr.h"

namespace oru::gui {

class Clipboard : public IExchangeContext
{
public:
    // An empty list gives false and leaves the clipboard as it was.
    virtual bool setData(const text::FastString& mimetype, const std::vector<text::FastString>& data) = 0;
    virtual bool setData(const text::FastString& mimetype, const text::FastString& data) = 0;

    // The platform's clipboard.
    static util::SharedPtr<Clipboard> create();
};

} // namespace oru::gui
