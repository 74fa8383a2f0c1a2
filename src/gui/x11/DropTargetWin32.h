#pragma once
// The drop target of a viewport window: drags from other programs (over XDND, see XdndReceiver) and
// from the program's own drag loop arrive here as enter, over, leave and drop with a data object,
// the key state and a screen point, and go on to the viewport as drag events. Effects are masks of
// the DROPEFFECT bits (DropSourceWin32.h): the calls take what the source offers and give what the
// drop would do.

#include "util/Function.h"

#include <cstdint>
#include <memory>

namespace oru::gui {

class DataObject;
class GenericViewport;

class DropTargetWin32
{
public:
    // Screen point to the viewport's coordinates, in place.
    using ToClient = util::Function1<void, int*>;

    // Takes a use of OLE for as long as it lives.
    DropTargetWin32(GenericViewport* viewport, ToClient toClient);
    ~DropTargetWin32();
    DropTargetWin32(const DropTargetWin32&) = delete;
    DropTargetWin32& operator=(const DropTargetWin32&) = delete;

    std::uint32_t dragEnter(std::shared_ptr<DataObject> data, std::uint32_t keyState, int x, int y,
                            std::uint32_t offered);
    std::uint32_t dragOver(std::uint32_t keyState, int x, int y, std::uint32_t offered);
    void dragLeave();
    std::uint32_t drop(std::shared_ptr<DataObject> data, std::uint32_t keyState, int x, int y,
                       std::uint32_t offered);

    GenericViewport* viewport() const { return _viewport; }

private:
    enum class Dispatch
    {
        Enter,
        Over,
        Drop
    };
    std::uint32_t dispatch(Dispatch kind, std::uint32_t keyState, int x, int y, std::uint32_t offered);

    GenericViewport* _viewport;
    ToClient _toClient;
    // The data of the drag now over the window, from its enter to its leave or drop.
    std::shared_ptr<DataObject> _data;
};

} // namespace oru::gui
