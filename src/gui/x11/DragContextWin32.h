#pragma once
// The data of a drag over a viewport window, read from the dropped data object: text as its UTF-8
// bytes, files as file URLs made from their paths.

#include "gui/DragContext.h"

#include <memory>

namespace oru::gui {

class DataObject;

class DragContextWin32 : public DragContext
{
public:
    // Keeps the data object alive while the context lives.
    DragContextWin32(std::shared_ptr<DataObject> data, DragOperation allowed);

    bool hasFormat(const text::FastString& mimetype) override;
    bool getData(const text::FastString& mimetype, std::vector<text::FastString>& data) override;
    bool getData(const text::FastString& mimetype, text::FastString& data) override;
    DragOperation allowedOperations() override { return _allowed; }
    bool acceptOperation(DragOperation operation) override;

private:
    std::shared_ptr<DataObject> _data;
    DragOperation _allowed;
};

} // namespace oru::gui
