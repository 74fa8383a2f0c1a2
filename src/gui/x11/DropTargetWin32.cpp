#include "gui/x11/DropTargetWin32.h"

#include "assert/Assert.h"
#include "gui/Application.h"
#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/x11/DataObjectWin32.h"
#include "gui/x11/DragContextWin32.h"
#include "gui/x11/OleInstanceHelper.h"

namespace oru::gui {

DropTargetWin32::DropTargetWin32(GenericViewport* viewport, ToClient toClient)
    : ComObject(0), _viewport(viewport), _toClient(std::move(toClient))
{
}

DropTargetWin32::~DropTargetWin32()
{
    releaseData();
    x11::releaseOle();
}

HResult DropTargetWin32::queryInterface(const Guid& iid, void** out)
{
    if (iid == IID_IUnknown || iid == IID_IDropTarget) {
        *out = this;
        addRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

void DropTargetWin32::releaseData()
{
    if (_data) {
        _data->release();
        _data = nullptr;
    }
}

std::uint32_t DropTargetWin32::dispatch(bool enter, std::uint32_t keyState, int x, int y, std::uint32_t offered)
{
    int p[2] = {x, y};
    if (_toClient)
        _toClient(p);
    DragContextWin32 context(_data, allowedDragOperations(offered, keyState));
    DragEvent e(&context, GuiVec2(p[0], p[1]));
    const std::uint32_t answer = enter ? _viewport->handleDragEnter(e) : _viewport->handleDragOver(e);
    return toDropEffect(DragOperation(std::int32_t(answer)));
}

HResult DropTargetWin32::dragEnter(IDataObject* data, std::uint32_t keyState, int x, int y, std::uint32_t* effect)
{
    releaseData();
    if (data) {
        data->addRef();
        _data = data;
    }
    *effect = dispatch(true, keyState, x, y, *effect);
    return S_OK;
}

HResult DropTargetWin32::dragOver(std::uint32_t keyState, int x, int y, std::uint32_t* effect)
{
    ORU_ASSERT(_data);
    *effect = dispatch(false, keyState, x, y, *effect);
    // The window repaints while the drag holds the thread.
    if (hasApplication())
        application()->processPendingWork();
    return S_OK;
}

HResult DropTargetWin32::dragLeave()
{
    _viewport->handleDragLeave();
    releaseData();
    return S_OK;
}

HResult DropTargetWin32::drop(IDataObject* data, std::uint32_t keyState, int x, int y, std::uint32_t* effect)
{
    // A drop without an enter before it still has its own data to offer.
    if (!_data && data) {
        data->addRef();
        _data = data;
    }
    int p[2] = {x, y};
    if (_toClient)
        _toClient(p);
    std::uint32_t answer = 0;
    {
        DragContextWin32 context(_data, allowedDragOperations(*effect, keyState));
        DragEvent e(&context, GuiVec2(p[0], p[1]));
        answer = _viewport->handleDrop(e);
    }
    _viewport->handleDragCancel();
    *effect = toDropEffect(DragOperation(std::int32_t(answer)));
    releaseData();
    return S_OK;
}

} // namespace oru::gui
