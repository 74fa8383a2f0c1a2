/*
 * Turns the enter, over, leave and drop calls of a drag into viewport events and the viewport's
 * answers back into drop effects. An enter stores the data object, the following overs and the
 * drop offer that same object, and a leave or drop releases it. Enter, over and drop share
 * dispatch(), which converts the point and narrows the offered effects by the key state.
 */
#include "gui/x11/DropTargetWin32.h"

#include "assert/Assert.h"
#include "gui/Application.h"
#include "gui/Event.h"
#include "gui/GenericViewport.h"
#include "gui/x11/DataObject.h"
#include "gui/x11/DragContextWin32.h"
#include "gui/x11/OleInstanceHelper.h"

namespace oru::gui {

DropTargetWin32::DropTargetWin32(GenericViewport* viewport, ToClient toClient)
    : _viewport(viewport), _toClient(std::move(toClient))
{
    x11::acquireOle();
}

DropTargetWin32::~DropTargetWin32()
{
    x11::releaseOle();
}

std::uint32_t DropTargetWin32::dispatch(Dispatch kind, std::uint32_t keyState, int x, int y,
                                        std::uint32_t offered)
{
    // The converter rewrites the pair in place; without one the screen point goes on unchanged.
    int p[2] = {x, y};
    if (_toClient)
        _toClient(p);
    // Context and event live on this stack frame, so a handler must not keep a pointer to them
    // after it returns.
    DragContextWin32 context(_data, allowedDragOperations(offered, keyState));
    DragEvent e(&context, GuiVec2(p[0], p[1]));
    const std::uint32_t answer = kind == Dispatch::Enter  ? _viewport->handleDragEnter(e)
                                 : kind == Dispatch::Over ? _viewport->handleDragOver(e)
                                                          : _viewport->handleDrop(e);
    return toDropEffect(DragOperation(std::int32_t(answer)));
}

std::uint32_t DropTargetWin32::dragEnter(std::shared_ptr<DataObject> data, std::uint32_t keyState, int x,
                                         int y, std::uint32_t offered)
{
    _data = std::move(data);
    return dispatch(Dispatch::Enter, keyState, x, y, offered);
}

std::uint32_t DropTargetWin32::dragOver(std::uint32_t keyState, int x, int y, std::uint32_t offered)
{
    // An over needs an enter before it, which supplied the data.
    ORU_ASSERT(_data);
    const std::uint32_t effect = dispatch(Dispatch::Over, keyState, x, y, offered);
    // The window repaints while the drag holds the thread.
    if (hasApplication())
        application()->processPendingWork();
    return effect;
}

void DropTargetWin32::dragLeave()
{
    _viewport->handleDragLeave();
    _data.reset();
}

std::uint32_t DropTargetWin32::drop(std::shared_ptr<DataObject> data, std::uint32_t keyState, int x, int y,
                                    std::uint32_t offered)
{
    // A drop without an enter before it still has its own data to offer.
    if (!_data)
        _data = std::move(data);
    // When an enter came first, its object is the one offered and the argument is ignored. The
    // data is released after both viewport calls, so it is still held while they run.
    const std::uint32_t effect = dispatch(Dispatch::Drop, keyState, x, y, offered);
    _viewport->handleDragCancel();
    _data.reset();
    return effect;
}

} // namespace oru::gui
