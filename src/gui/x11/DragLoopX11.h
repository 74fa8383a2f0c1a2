#pragma once
// The drag loop of a drag the program starts. The toolkit runs it itself: the pointer and keyboard
// are grabbed, the program's own viewport windows under the pointer get the drag as drops, windows of
// other programs get it over XDND, Escape cancels and releasing the button drops.

#include "gui/x11/ComObject.h"
#include "util/Function.h"

#include <cstdint>

namespace oru::gui {

class DragData;
class DropSourceWin32;
class DropTargetWin32;
class GenericViewport;
class IDataObject;

// The drag's course, independent of where its input comes from.
class DragLoop
{
public:
    // The drop target under a screen point (null for none).
    using TargetAt = util::Function1<DropTargetWin32*, const int*>;

    DragLoop(IDataObject* data, DropSourceWin32* source, std::uint32_t allowedEffects, TargetAt targetAt);
    ~DragLoop();
    DragLoop(const DragLoop&) = delete;
    DragLoop& operator=(const DragLoop&) = delete;

    // The pointer moved (or the keys changed) with this key state.
    void move(int x, int y, std::uint32_t keyState);
    // Asks the source whether the drag goes on; when it ends, drops or leaves and gives
    // DRAGDROP_S_DROP or DRAGDROP_S_CANCEL; S_OK while it goes on.
    HResult step(bool escapePressed, std::uint32_t keyState);
    std::uint32_t effect() const { return _effect; }

private:
    void leave();

    IDataObject* _data;
    DropSourceWin32* _source;
    std::uint32_t _allowed;
    TargetAt _targetAt;
    DropTargetWin32* _target = nullptr;
    int _x = 0;
    int _y = 0;
    std::uint32_t _effect = 0;
};

// Runs the drag modally on the window's display; the result as the system's drag loop gives it.
HResult doDragDrop(IDataObject* data, DropSourceWin32* source, std::uint32_t allowedEffects, unsigned long window,
                   std::uint32_t* effect);

// The viewport window's drag loop: data object, drop source and drag cursor for the drag data, the
// modal loop, the drag cancel for a drag that did not drop, and the viewport's cursor afterwards.
bool runDragLoop(GenericViewport* viewport, unsigned long window, const DragData& data);

} // namespace oru::gui
