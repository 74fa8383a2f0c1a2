#pragma once
// The data of a drag over a viewport, as the drag events hand it to widgets, and the description of
// a drag that the program starts itself. A context lives for one event: read its data during it.

#include "gui/IExchangeContext.h"
#include "util/SharedPtr.h"

namespace oru::imaging {
class Image;
}

namespace oru::gui {

class Widget;

class DragContext : public IExchangeContext
{
public:
    virtual DragOperation allowedOperations() = 0;
    // Not offered by every platform (an assertion there, and true).
    virtual bool acceptOperation(DragOperation operation) = 0;
};

// A drag that a widget starts: what is dragged and how it may be dropped.
class DragData
{
public:
    text::FastString mimetype;
    // One text for "text/plain", the files (paths or file URLs) for "text/uri-list".
    std::vector<text::FastString> data;
    Widget* source = nullptr;
    // Shown under the pointer while dragging; may be empty.
    util::SharedPtr<imaging::Image> image;
    DragOperation allowedOperations = DragOperation::Copy;
};

} // namespace oru::gui
