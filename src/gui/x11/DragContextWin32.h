#pragma once
// The data of a drag over a viewport window, read from the dropped data object: text as the UTF-8
// bytes of CF_TEXT, files as file URLs made from the CF_HDROP block's names.

#include "gui/DragContext.h"

namespace oru::gui {

class IDataObject;

class DragContextWin32 : public DragContext
{
public:
    // Holds a reference to the data object while it lives.
    DragContextWin32(IDataObject* data, DragOperation allowed);
    ~DragContextWin32() override;
    DragContextWin32(const DragContextWin32&) = delete;
    DragContextWin32& operator=(const DragContextWin32&) = delete;

    bool hasFormat(const text::FastString& mimetype) override;
    bool getData(const text::FastString& mimetype, std::vector<text::FastString>& data) override;
    bool getData(const text::FastString& mimetype, text::FastString& data) override;
    DragOperation allowedOperations() override { return _allowed; }
    bool acceptOperation(DragOperation operation) override;

private:
    // The block of a clipboard format, false when the data object does not give it.
    bool block(std::uint16_t format, std::vector<std::uint8_t>& bytes);

    IDataObject* _data = nullptr;
    DragOperation _allowed;
};

} // namespace oru::gui
