#pragma once
// The drag loop of a drag the program starts. The toolkit runs it itself: the pointer and keyboard
// are grabbed, the program's own viewport windows under the pointer get the drag as drops, windows of
// other programs get it over XDND, Escape cancels and releasing the button drops.

#include "gui/x11/DropSourceWin32.h"
#include "util/Function.h"

#include <cstdint>
#include <memory>

namespace oru::gui {

class DataObject;
class DragData;
class DropTargetWin32;
class GenericViewport;

// The drag's course, independent of where its input comes from.
class DragLoop
{
public:
    // The drop target under a screen point (null for none).
    using TargetAt = util::Function1<std::shared_ptr<DropTargetWin32>, const int*>;

    // The source is not owned and outlives the loop.
    DragLoop(std::shared_ptr<DataObject> data, DropSourceWin32* source, std::uint32_t allowedEffects,
             TargetAt targetAt);
    ~DragLoop();
    DragLoop(const DragLoop&) = delete;
    DragLoop& operator=(const DragLoop&) = delete;

    // The pointer moved (or the keys changed) with this key state.
    void move(int x, int y, std::uint32_t keyState);
    // Asks the source whether the drag goes on; when it ends, drops or leaves. A release where
    // nobody takes the data is a cancel.
    DragStep step(bool escapePressed, std::uint32_t keyState);
    std::uint32_t effect() const { return _effect; }

private:
    void leave();

    std::shared_ptr<DataObject> _data;
    DropSourceWin32* _source;
    std::uint32_t _allowed;
    TargetAt _targetAt;
    std::shared_ptr<DropTargetWin32> _target;
    int _x = 0;
    int _y = 0;
    std::uint32_t _effect = 0;
};

// How a modal drag ended: dropped with an effect, cancelled (or released where nobody took the
// data), or not started at all (no display, window or data, or the pointer could not be grabbed).
struct DragResult
{
    enum class End
    {
        Dropped,
        Cancelled,
        Failed
    };
    End end = End::Failed;
    // The DROPEFFECT the drop performed; 0 unless dropped.
    std::uint32_t effect = 0;
};

// Runs the drag modally on the window's display.
DragResult doDragDrop(const std::shared_ptr<DataObject>& data, DropSourceWin32* source,
                      std::uint32_t allowedEffects, unsigned long window);

// The viewport window's drag loop: data object, drop source and drag cursor for the drag data, the
// modal loop, the drag cancel for a drag that did not drop, and the viewport's cursor afterwards.
bool runDragLoop(GenericViewport* viewport, unsigned long window, const DragData& data);

} // namespace oru::gui
