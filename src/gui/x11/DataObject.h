#pragma once
// The data of a drag as the window binding hands it around: a text ("text/plain") or a list of local
// files ("text/uri-list"). The program's own drags offer one of the two (IDataObjectWin32); drags
// from other programs read theirs from the XDND selection when asked.

#include "text/FastString.h"

#include <optional>
#include <string>
#include <vector>

namespace oru::gui {

class DataObject
{
public:
    virtual ~DataObject();

    // Whether the data is offered as "text/plain" or "text/uri-list"; false for any other type.
    virtual bool hasFormat(const text::FastString& mimetype) const = 0;
    // The UTF-8 text; nothing when it is not offered or cannot be read.
    virtual std::optional<std::string> text() = 0;
    // The local paths of the files; nothing when they are not offered or cannot be read.
    virtual std::optional<std::vector<text::FastString>> files() = 0;
};

} // namespace oru::gui
