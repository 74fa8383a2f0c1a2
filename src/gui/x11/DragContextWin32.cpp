#include "gui/x11/DragContextWin32.h"

#include "assert/Assert.h"
#include "gui/x11/DataObjectWin32.h"
#include "gui/x11/DropFiles.h"

#include <cstring>

namespace oru::gui {

DragContextWin32::DragContextWin32(IDataObject* data, DragOperation allowed) : _allowed(allowed)
{
    if (data) {
        void* p = nullptr;
        if (data->queryInterface(IID_IDataObject, &p) == S_OK)
            _data = static_cast<IDataObject*>(p);
    }
}

DragContextWin32::~DragContextWin32()
{
    if (_data)
        _data->release();
}

bool DragContextWin32::hasFormat(const text::FastString& mimetype)
{
    ORU_ASSERT(_data);
    if (!_data)
        return false;
    if (mimetype == "text/plain")
        return _data->queryGetData(hglobalFormat(CF_TEXT)) == S_OK;
    if (mimetype == "text/uri-list")
        return _data->queryGetData(hglobalFormat(CF_HDROP)) == S_OK;
    return false;
}

bool DragContextWin32::block(std::uint16_t format, std::vector<std::uint8_t>& bytes)
{
    const FormatEtc f = hglobalFormat(format);
    StgMedium medium;
    if (_data->queryGetData(f) != S_OK || _data->getData(f, medium) != S_OK)
        return false;
    bytes = std::move(medium.hGlobal);
    return true;
}

bool DragContextWin32::getData(const text::FastString& mimetype, text::FastString& data)
{
    ORU_ASSERT(hasFormat(mimetype));
    if (!_data)
        return false;
    std::vector<std::uint8_t> bytes;
    if (mimetype == "text/plain") {
        if (!block(CF_TEXT, bytes))
            return false;
        // The program's text blocks hold UTF-8 (what X hands over is converted on arrival).
        const char* s = reinterpret_cast<const char*>(bytes.data());
        data = text::FastString(std::string(s, strnlen(s, bytes.size())));
        return true;
    }
    if (mimetype == "text/uri-list") {
        if (!block(CF_HDROP, bytes))
            return false;
        const std::vector<text::FastString> names = parseDropFiles(bytes.data(), bytes.size());
        data = names.empty() ? text::FastString() : fileUrlOf(names.front());
        return true;
    }
    return false;
}

bool DragContextWin32::getData(const text::FastString& mimetype, std::vector<text::FastString>& data)
{
    ORU_ASSERT(hasFormat(mimetype));
    std::vector<std::uint8_t> bytes;
    if (!_data || mimetype != "text/uri-list" || !block(CF_HDROP, bytes))
        return false;
    for (const text::FastString& name : parseDropFiles(bytes.data(), bytes.size()))
        data.push_back(fileUrlOf(name));
    return true;
}

bool DragContextWin32::acceptOperation(DragOperation)
{
    ORU_ASSERT(!"not supported by this platform's drops");
    return true;
}

} // namespace oru::gui
