/*
 * Answers questions about dragged data by asking the held data object afresh on each call; nothing
 * is cached here. Text passes through unchanged, while file paths become URLs through fileUrlOf.
 * Callers check hasFormat first, since both getData overloads assert it, and a false return leaves
 * the caller's output untouched.
 */
#include "gui/x11/DragContextWin32.h"

#include "assert/Assert.h"
#include "gui/x11/DataObject.h"
#include "gui/x11/DropFiles.h"

namespace oru::gui {

DragContextWin32::DragContextWin32(std::shared_ptr<DataObject> data, DragOperation allowed)
    : _data(std::move(data)), _allowed(allowed)
{
}

bool DragContextWin32::hasFormat(const text::FastString& mimetype)
{
    ORU_ASSERT(_data);
    return _data && _data->hasFormat(mimetype);
}

bool DragContextWin32::getData(const text::FastString& mimetype, text::FastString& data)
{
    ORU_ASSERT(hasFormat(mimetype));
    if (!_data)
        return false;
    if (mimetype == "text/plain") {
        const std::optional<std::string> text = _data->text();
        if (!text)
            return false;
        data = text::FastString(*text);
        return true;
    }
    if (mimetype == "text/uri-list") {
        const std::optional<std::vector<text::FastString>> files = _data->files();
        if (!files)
            return false;
        // One string holds just the first file; an empty list still succeeds, with an empty
        // string.
        data = files->empty() ? text::FastString() : fileUrlOf(files->front());
        return true;
    }
    return false;
}

bool DragContextWin32::getData(const text::FastString& mimetype, std::vector<text::FastString>& data)
{
    ORU_ASSERT(hasFormat(mimetype));
    if (!_data || mimetype != "text/uri-list")
        return false;
    const std::optional<std::vector<text::FastString>> files = _data->files();
    if (!files)
        return false;
    // Appends to whatever the caller's vector already holds, one URL per file in order.
    for (const text::FastString& path : *files)
        data.push_back(fileUrlOf(path));
    return true;
}

bool DragContextWin32::acceptOperation(DragOperation)
{
    ORU_ASSERT(!"not supported by this platform's drops");
    return true;
}

} // namespace oru::gui
